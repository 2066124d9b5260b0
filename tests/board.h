// SPDX-License-Identifier: MIT
// A board made in a temporary directory that stands for drive C, and runs of the built
// fbwidth binary on it with the standard output redirected to a pipe.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fbwidth::testing {

// What one run of the binary left behind.
struct RunResult {
  std::string output;    // the redirected screen stream
  std::string errors;    // what the run wrote on its standard error
  int exit_status = -1;  // 128 + the signal when the run was killed
  long max_rss_kb = 0;   // the run's peak resident memory
};

// How a run is started besides its arguments and environment.
struct RunOptions {
  // Runs with the privileges of nobody (for files that must not be readable; the tests
  // run as root in CI).
  bool as_nobody = false;
  // Standard descriptors (0, 1, 2) closed when the binary starts.
  std::vector<int> closed_descriptors;
  // The run's file-size limit in bytes (RLIMIT_FSIZE, as `ulimit -f`), 0 for none.
  unsigned long long file_size_limit = 0;
  // The run's address-space limit in bytes (RLIMIT_AS, as `ulimit -v`), 0 for none.
  unsigned long long address_space_limit = 0;
  // The most descriptors the run may have open (RLIMIT_NOFILE, as `ulimit -n`), 0 for the
  // test's own limit.
  unsigned long long open_file_limit = 0;
  // A program (with its arguments) that the binary is run under, such as a tracer; the
  // binary and its arguments follow. Empty: the binary itself.
  std::vector<std::string> run_under;
  // A host path the standard output is opened on (written, created when missing) instead
  // of the pipe the test reads, such as /dev/full. Empty: the pipe.
  std::string output_path;
};

// A run of the binary that has been started and not yet waited for.
class StartedRun {
 public:
  StartedRun(int pid, int output_fd, std::string errors_path)
      : pid_(pid), output_fd_(output_fd), errors_path_(std::move(errors_path)) {}
  ~StartedRun();
  StartedRun(const StartedRun&) = delete;
  StartedRun& operator=(const StartedRun&) = delete;

  int pid() const { return pid_; }
  // Reads the screen stream until it holds the text or ends; false when it ended first.
  bool wait_for_output(const std::string& text);
  // Reads the rest of the screen stream and waits for the run's end.
  RunResult finish();
  // Waits, reading nothing, until the run is blocked writing into the full pipe of its
  // screen stream; false when it ended first or never blocked within the run's alarm.
  bool wait_until_blocked_writing();
  // Waits for the run's end reading nothing, then takes what the screen stream's pipe holds.
  RunResult finish_unread();

 private:
  RunResult end(bool read_before_waiting);

  int pid_;
  int output_fd_;
  std::string errors_path_;
  std::string output_;
  bool finished_ = false;
};

// No run takes more than a few seconds; past this the run is killed by SIGALRM, so that a
// run that hangs fails its test instead of the build. Generous: a machine running several
// builds and test suites at once (CI's lanes side by side, the sanitizers, qemu) may be many
// times slower than a quiet one, and no result may hang on the machine's speed.
inline constexpr unsigned kRunAlarmSeconds = 600;

class Board {
 public:
  Board();
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // The host directory that is drive C.
  const std::string& root() const { return root_; }
  // The host path of a path below the root ("BBS/SYSTEM.DEF").
  std::string host_path(const std::string& relative) const;

  // Writes a file below the root, making its directories.
  void write(const std::string& relative, const std::string& bytes) const;
  void make_directory(const std::string& relative) const;
  // The bytes of a file below the root; empty when it does not exist.
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;

  // SYSTEM.DEF or SYSTEM.BBS in BBS/.
  void system_def() const { write("BBS/SYSTEM.DEF", ""); }
  void system_bbs() const { write("BBS/SYSTEM.BBS", ""); }
  // The area file of an area in BBS/ with the given bytes at the path field, padded with
  // NULs to the head size the layout reads (or cut to `size` bytes when given).
  void def_area(int area, const std::string& path_field, int size = -1) const;
  void bbs_area(int area, const std::string& path_field, int size = -1) const;

  // Runs build/fbwidth with these arguments, drive C mapped to the root, in the given
  // working directory (the root when empty), with more environment variables.
  RunResult run(const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment = {},
                const std::string& working_directory = "", const RunOptions& options = {}) const;
  // Starts such a run without waiting for it.
  std::unique_ptr<StartedRun> start(const std::vector<std::string>& arguments,
                                    const std::map<std::string, std::string>& environment = {},
                                    const std::string& working_directory = "",
                                    const RunOptions& options = {}) const;

 private:
  std::string root_;
};

// The path of the built binary.
std::string fbwidth_binary();

// The lines every run shows first, with the clock texts as without_clock() leaves them.
inline const std::string kFeedbackLine =
    "Send feedback to: the fbwidth project, see Feedback in its README";
inline const std::string kScreenBeginLine = "Begin Processing:  MM-DD-YYYY  HH:MM:SS   Version 1.2";

// The "Processing area:" line of an area.
std::string processing(int area, const std::string& files_list);

// A run of `-iC:\BBS -oREP.TXT` and what it must show and write, the areas' lines given.
struct Expected {
  std::vector<std::string> screen_areas;  // the screen lines between the separators
  std::vector<std::string> report_areas;  // the report lines between the separators
  long long long_entries = 0;
  long long lines = 0;
  std::string limit_line = "Find FILES.BBS lines over 60 characters long.";
  std::vector<std::string> options = {"Input path : C:\\BBS", "Output path: REP.TXT"};
  std::vector<std::string> errors;  // the standard error's lines, none for a clean run
};

// A run that shows and reports the same lines between the separators, with its counters.
Expected shown_and_reported(std::vector<std::string> areas, long long long_entries,
                            long long lines);

// The screen lines of such a run up to its first separator, and the report's.
std::vector<std::string> screen_head(const Expected& expected);
std::vector<std::string> report_head(const Expected& expected);

// The whole screen stream and the whole report block of a run that ends normally.
std::string expected_screen(const Expected& expected);
std::string expected_report(const Expected& expected);

// The text with every date text, time text and elapsed second count replaced by
// placeholders: MM-DD-YYYY, HH:MM:SS, "Elapsed time: E seconds".
std::string without_clock(const std::string& text);

// Joins lines, each ended with carriage return, line feed.
std::string crlf_lines(const std::vector<std::string>& lines);
// Joins lines, each ended with a line feed, as standard error has them.
std::string lf_lines(const std::vector<std::string>& lines);

// A separator line: 78 "-".
std::string separator();

// What a run left: its screen stream and its report rep.txt with the clock masked, its
// standard error and exit status.
struct Outcome {
  std::string screen;
  std::string report;
  std::string errors;
  int exit_status = -1;

  bool operator==(const Outcome&) const = default;
};

// A run with the report rep.txt removed first, so that it holds this run's block alone.
Outcome run_afresh(const Board& board, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment = {},
                   const RunOptions& options = {});

// The text with every "{C}" replaced by the board's root, the host directory of drive C;
// each of the texts so.
std::string on_board(std::string text, const Board& board);
std::vector<std::string> on_board(std::vector<std::string> texts, const Board& board);

}  // namespace fbwidth::testing
