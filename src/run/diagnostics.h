// SPDX-License-Identifier: MIT
// What standard error tells the Linux user about a run, beside the system's own texts: the
// host path tried and the host's reason for the failure that ends the run and for each area
// that could not be scanned, and a hint for the usual mistakes of a board moved to Linux.
// A clean run tells nothing. The driver calls it around the steps; it changes nothing that
// the screen, the report or the exit status show.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "failure/steps.h"
#include "platform/platform.h"
#include "run/run_state.h"
#include "scan/files_list_scan.h"

namespace fbwidth::run {

class Diagnostics {
 public:
  // `raw_command_tail` is the tail as the process was given it, before upper-casing.
  Diagnostics(platform::FileServices& files, platform::StandardError& standard_error,
              std::string raw_command_tail);

  // A failure was raised during the step, before the trap or the fatal error report takes it.
  void failure_raised(failure::Step step, std::uint16_t code, const RunState& state) noexcept;
  // A step is done and names the step that follows.
  void step_done(failure::Step step, failure::Step next, const RunState& state) noexcept;
  // The run has ended with the exit status.
  void run_ended(int exit_status, const RunState& state) noexcept;
  // The run is the list form: the board's directory (or a single files list) is told as the
  // host path given, and the hints name the list form's command line.
  void list_form(std::string board, std::string files_list);
  // The sink for the long entries of the files list at hand: hands each on to `shown` and
  // notes the first that holds a line feed (lines a Linux tool added to the list).
  scan::LongEntrySink& watch(scan::LongEntrySink& shown, const scan::Counters& counters);

 private:
  // The same, free to fail: a line that cannot be made (no memory) is left out, and the
  // run goes on as it would without standard error.
  void on_failure(failure::Step step, std::uint16_t code, const RunState& state);
  void on_step(failure::Step step, failure::Step next, const RunState& state);
  void on_end(int exit_status, const RunState& state);

  // A failure as raised: its step and code, what the run was doing and on which DOS name,
  // and the host's side when the failure reached the host.
  struct Raised {
    failure::Step step = failure::Step::k10;
    std::uint16_t code = 0;
    std::string doing;   // "cannot open the files list"
    std::string name;    // the DOS name, empty when none was at hand
    std::string path;    // the host path tried, empty when the host was not reached
    char drive = 0;      // a drive without a host directory
    std::string reason;  // the host's reason, why a name was refused, or the code's text
  };

  // "cannot open the files list C:\F\files.bbs (/srv/f/FILES.BBS): No such file or directory"
  std::string told(const Raised& raised) const;
  void tell(const std::string& text);
  // The hint for a drive without a host directory, once per drive.
  void hint_drive(const Raised& raised);
  // The hint for an input path or report file typed as a host path while FBWIDTH_DRIVE_C
  // names a directory: it is looked for inside that directory.
  void hint_host_path_inside_drive(const RunState& state);
  // The hint for a drive whose root, a host directory, does not exist: once per drive.
  void hint_drive_root(const Raised& raised);
  // The hint for a ~ at the start of an option's value, which the shell leaves as it is.
  void hint_unexpanded_home();
  // Where a relative input path or report file lies when the working directory is not on
  // its drive (it starts at the drive's root): told once the probe or the open at step 580
  // found it (`found`), else as a hint beside the failure.
  void tell_relative_landing(char letter, const RunState& state, bool found);
  // Step 810 ended the scan of an area's files list: its line-feed hints.
  void area_scanned(const RunState& state);
  // The trap skipped an area for the failure raised: what went wrong, and the hints.
  void area_skipped(const RunState& state);
  // A file that was found beside another whose name differs only in letter case.
  void note_case_twin(failure::Step step, const RunState& state, const platform::HostFailure& host);
  // The drive a DOS name is on: its own letter, else the current drive.
  char drive_of(const std::string& dos_name) const;
  // The value of the last option with this letter as typed, before upper-casing.
  std::string typed_value(char letter) const;
  // Opens a DOS name once more, for reading, to look at it; false when it cannot be opened.
  bool open_again(const std::string& dos_name, platform::Handle& handle);
  // The hint for a files list that reads as one long line: it holds line feeds and no
  // carriage return.
  // True when told.
  bool hint_line_feeds(int area_number, const std::string& files_list_path);
  // A look at the start of the files list, opened once more for it.
  bool line_feeds_only(const std::string& files_list_path);

  // The lines for a refused command line: each fault and the synopsis.
  void tell_refusal();

  // The long entries of one files list on their way to the screen.
  class LineFeedWatch final : public scan::LongEntrySink {
   public:
    void long_entry(std::string_view line) override;

    scan::LongEntrySink* shown_ = nullptr;
    const scan::Counters* counters_ = nullptr;
    std::int64_t first_line_count_ = 0;  // the line count at the first entry with a line feed
  };
  // The hint for a line that holds line feeds among lines ended by carriage returns.
  void hint_line_feeds_among_lines(const RunState& state);

  platform::FileServices& files_;
  platform::StandardError& standard_error_;
  LineFeedWatch line_feed_watch_;
  std::string raw_command_tail_;
  std::uint64_t host_failures_seen_ = 0;      // the host's failure count after the last step
  std::optional<Raised> raised_;              // the last failure raised
  std::optional<failure::Step> ending_step_;  // the step that ended the run by itself
  std::int64_t lines_at_open_ = 0;            // the line count when the files list was opened
  int areas_scanned_ = 0;
  int areas_not_scanned_ = 0;
  int areas_on_hinted_drives_ = 0;  // of those, the areas on a drive a hint was told for
  std::set<char> drives_hinted_;
  std::string board_;       // the list form's board as given; empty: the input path is told
  std::string files_list_;  // the list form's single files list as given, else empty
  // The list form takes host paths of its own: the options' hints do not apply.
  bool list_form() const { return !board_.empty() || !files_list_.empty(); }
};

}  // namespace fbwidth::run
