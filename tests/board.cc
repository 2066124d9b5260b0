// SPDX-License-Identifier: MIT
#include "board.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace fbwidth::testing {

namespace fs = std::filesystem;

// Gives each test a temporary directory that stands for drive C, fills it with files, runs the
// binary on it in a child process and builds the texts to compare with. A run goes from
// Board::start, which forks and hands the pipe's read end and the error file's path to a
// StartedRun, to StartedRun::end, which collects output, errors and exit status and removes that
// file. Expected texts carry placeholders for dates, times and seconds, so real output must pass
// through without_clock before the two are compared.
Board::Board() {
  std::string pattern = (fs::temp_directory_path() / "fbwidth-board-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

Board::~Board() {
  std::error_code ignored;
  // Make everything writable again so that a test that took permissions away can be cleaned.
  for (auto it = fs::recursive_directory_iterator(root_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator yields a directory before it descends into it, so the rights added here are in
    // place by the time increment opens that directory.
    if (it->is_directory(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(root_, ignored);
}

std::string Board::host_path(const std::string& relative) const {
  return root_ + "/" + relative;
}

void Board::write(const std::string& relative, const std::string& bytes) const {
  const fs::path path = host_path(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Board::make_directory(const std::string& relative) const {
  fs::create_directories(host_path(relative));
}

// A file that cannot be opened reads as an empty string, just like an empty file; where the
// difference matters, ask exists() as well.
std::string Board::read(const std::string& relative) const {
  std::ifstream in(host_path(relative), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Board::exists(const std::string& relative) const {
  return fs::exists(host_path(relative));
}

namespace {

// The offset counts from 1: with 131, 130 filler bytes come first and the field starts at byte
// 131. Zero bytes then pad the whole to at least offset + 20, here 151 bytes, while a longer field
// is kept whole. A size of 0 or more cuts or extends the result to exactly that many bytes; a
// negative one leaves it alone.
std::string area_bytes(const std::string& path_field, int offset, int size) {
  std::string bytes(static_cast<std::size_t>(offset - 1), 'x');
  bytes += path_field;
  const auto head = static_cast<std::size_t>(offset + 20);
  if (bytes.size() < head) bytes.resize(head, '\0');
  if (size >= 0) bytes.resize(static_cast<std::size_t>(size), '\0');
  return bytes;
}

}  // namespace

// The area number is written as at least two upper-case hexadecimal digits, so area 10 becomes
// SYSTEM0A.DAT, whereas bbs_area writes it in decimal, as SYSTEM10.BBS.
void Board::def_area(int area, const std::string& path_field, int size) const {
  char name[32];
  std::snprintf(name, sizeof name, "BBS/SYSTEM%02X.DAT", area);
  write(name, area_bytes(path_field, 131, size));
}

void Board::bbs_area(int area, const std::string& path_field, int size) const {
  write("BBS/SYSTEM" + std::to_string(area) + ".BBS", area_bytes(path_field, 165, size));
}

std::string fbwidth_binary() {
  return FBWIDTH_BINARY;
}

std::string processing(int area, const std::string& files_list) {
  return "Processing area: " + std::to_string(area) + " " + files_list;
}

std::vector<std::string> screen_head(const Expected& e) {
  std::vector<std::string> lines = {kFeedbackLine, kScreenBeginLine};
  lines.insert(lines.end(), e.options.begin(), e.options.end());
  lines.push_back(e.limit_line);
  lines.push_back(separator());
  return lines;
}

std::vector<std::string> report_head(const Expected& e) {
  return {kFeedbackLine, "Begin Processing:  MM-DD-YYYY  HH:MM:SS   Version 1.0", e.limit_line,
          separator()};
}

// The order at the end differs from the report's: here the two counts stand before the "End of
// Processing" line, in expected_report after it, and only the screen closes with "All done
// folks!".
std::string expected_screen(const Expected& e) {
  std::vector<std::string> lines = screen_head(e);
  lines.insert(lines.end(), e.screen_areas.begin(), e.screen_areas.end());
  lines.push_back("# of file entries too long: " + std::to_string(e.long_entries) + " ");
  lines.push_back("# lines in FILES.BBS......: " + std::to_string(e.lines) + " ");
  lines.push_back("End of Processing:  MM-DD-YYYY  HH:MM:SS");
  lines.push_back("Elapsed time: E seconds");
  lines.push_back(separator());
  lines.push_back("All done folks!");
  return crlf_lines(lines);
}

Expected shown_and_reported(std::vector<std::string> areas, long long long_entries,
                            long long lines) {
  Expected expected;
  // The copy has to come before the move on the next line, which leaves the parameter without a
  // dependable value.
  expected.screen_areas = areas;
  expected.report_areas = std::move(areas);
  expected.long_entries = long_entries;
  expected.lines = lines;
  return expected;
}

std::string expected_report(const Expected& e) {
  std::vector<std::string> lines = report_head(e);
  lines.insert(lines.end(), e.report_areas.begin(), e.report_areas.end());
  lines.push_back("End of Processing:  MM-DD-YYYY  HH:MM:SS");
  lines.push_back("# of file entries too long: " + std::to_string(e.long_entries) + " ");
  lines.push_back("# lines in FILES.BBS......: " + std::to_string(e.lines) + " ");
  lines.push_back("Elapsed time: E seconds");
  lines.push_back(separator());
  return crlf_lines(lines);
}

RunResult Board::run(const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment,
                     const std::string& working_directory, const RunOptions& options) const {
  return start(arguments, environment, working_directory, options)->finish();
}

// The child reports its own setup failures through its exit status: 123 for the output file, 124
// for a resource limit, 125 for the change of user, 126 for the working directory and 127 for a
// failed execv. A test that meets one of these in RunResult should suspect the setup before the
// binary.
std::unique_ptr<StartedRun> Board::start(const std::vector<std::string>& arguments,
                                         const std::map<std::string, std::string>& environment,
                                         const std::string& working_directory,
                                         const RunOptions& options) const {
  // Errors go to a file and not to a second pipe, so the parent has one stream to drain and the
  // child cannot block on unread errors.
  std::string errors_path = (fs::temp_directory_path() / "fbwidth-errors-XXXXXX").string();
  const int errors_fd = mkstemp(errors_path.data());
  if (errors_fd < 0) throw std::runtime_error("mkstemp failed");
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(pipe_fds[1], 1);
    if (!options.output_path.empty()) {
      // Once this replaces descriptor 1 and the pipe's own descriptors are closed below, the child
      // holds no write end, so the parent reads end of file at once and RunResult::output stays
      // empty.
      const int output_fd = open(options.output_path.c_str(), O_WRONLY | O_CREAT, 0644);
      if (output_fd < 0 || dup2(output_fd, 1) != 1) _exit(123);
      close(output_fd);
    }
    dup2(errors_fd, 2);
    close(errors_fd);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    // If open returned 0, dup2 did nothing and closing it would take the standard input away
    // again.
    if (null_fd > 2) close(null_fd);
    // The ending signals as a terminal's foreground job gets them, whatever the test
    // runner's were.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(signal_number, SIG_DFL);
    // The drives are the test's alone: one the shell that started the tests set for a board
    // of its own (FBWIDTH_DRIVE_D=...) would change what the run finds.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      unsetenv((std::string("FBWIDTH_DRIVE_") + letter).c_str());
    }
    setenv("FBWIDTH_DRIVE_C", root_.c_str(), 1);
    unsetenv("NO_COLOR");
    // The caller's variables come last, so a test can point FBWIDTH_DRIVE_C elsewhere, add other
    // drives or set NO_COLOR despite the clearing above.
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    const std::string directory = working_directory.empty() ? root_ : working_directory;
    if (chdir(directory.c_str()) != 0) _exit(126);
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNogroup = 65534;
    // The groups must go before the user: after setuid the process no longer has the right to
    // change them. The chdir above has already happened, with the rights of the test runner.
    if (options.as_nobody &&
        (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0)) {
      _exit(125);
    }
    if (options.file_size_limit != 0) {
      const rlimit limit{options.file_size_limit, options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(124);
    }
    if (options.address_space_limit != 0) {
      const rlimit limit{options.address_space_limit, options.address_space_limit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(124);
    }
    if (options.open_file_limit != 0) {
      const rlimit limit{static_cast<rlim_t>(options.open_file_limit),
                         static_cast<rlim_t>(options.open_file_limit)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(124);
    }
    // With run_under the first word is the wrapper and the binary becomes its argument. execv does
    // not search PATH, so that word must be a path. The strings must all be in place before the
    // loop below takes pointers into them, because a later insertion could move them.
    std::vector<std::string> argv_storage = options.run_under;
    argv_storage.push_back(fbwidth_binary());
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argv_storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The run starts with the standard descriptors only, whatever the test runner left open.
    close_range(3, ~0U, 0);
    // This comes after all other setup, so a test can start the binary even without descriptors 0,
    // 1 or 2.
    for (int fd : options.closed_descriptors) close(fd);
    alarm(kRunAlarmSeconds);  // kept across execv
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(errors_fd);
  // While the parent kept this write end open, its reads would never see end of file.
  close(pipe_fds[1]);
  return std::make_unique<StartedRun>(child, pipe_fds[0], std::move(errors_path));
}

// A run that a test abandons, for instance after a failed assertion, is killed first so that
// finish() does not wait for it; finish() then reaps it and removes its error file.
StartedRun::~StartedRun() {
  if (!finished_) {
    kill(pid_, SIGKILL);
    finish();
  }
}

// Searches all output gathered so far, so text that has already arrived returns true without a
// read. What is read here stays in output_ and is still part of the final result. False means that
// the output ended, or a read failed, before the text appeared.
bool StartedRun::wait_for_output(const std::string& text) {
  char buffer[65536];
  while (output_.find(text) == std::string::npos) {
    const ssize_t got = ::read(output_fd_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

namespace {

// Whether the process sleeps in a pipe write: its wait channel, where the kernel shows it;
// else its sleep while the pipe it writes into is full.
bool blocked_writing(int pid, int pipe_fd) {
  std::ifstream wait_channel("/proc/" + std::to_string(pid) + "/wchan");
  std::string channel;
  std::getline(wait_channel, channel);
  if (channel.find("pipe_write") != std::string::npos) return true;
  // A named wait channel settles the question; only an empty one or "0" leads to the second test.
  if (!channel.empty() && channel != "0") return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The program name stands in parentheses in this line and may itself contain ")", so the last
  // one marks where the state letter follows.
  const std::size_t state = line.rfind(')');
  int unread = 0;
  const int capacity = fcntl(pipe_fd, F_GETPIPE_SZ);
  return state != std::string::npos && line.compare(state, 3, ") S") == 0 &&
         ioctl(pipe_fd, FIONREAD, &unread) == 0 && unread >= capacity;
}

}  // namespace

bool StartedRun::wait_until_blocked_writing() {
  while (!blocked_writing(pid_, output_fd_)) {
    siginfo_t ended = {};
    // WNOWAIT leaves an ended child unreaped, so that wait4 in end() can still fetch its status
    // and usage. While the child runs, waitid succeeds and si_pid stays 0.
    if (waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        ended.si_pid != 0) {
      return false;
    }
    usleep(10 * 1000);  // a poll for the state; the run's alarm bounds the wait
  }
  return true;
}

RunResult StartedRun::finish() {
  return end(true);
}

// Waits for the child before reading what is left in the pipe. A child with more to write than the
// pipe holds does not end by itself here; a signal, at the latest the alarm, has to end it.
RunResult StartedRun::finish_unread() {
  return end(false);
}

RunResult StartedRun::end(bool read_before_waiting) {
  // Set first so that the destructor does not kill and reap a second time; by then the process
  // number could belong to another process.
  finished_ = true;
  RunResult result;
  int status = 0;
  rusage usage{};
  if (!read_before_waiting) wait4(pid_, &status, 0, &usage);
  char buffer[65536];
  ssize_t got;
  // When this comes before the wait, it drains the pipe until the last write end closes, so a
  // child with much output can finish.
  while ((got = ::read(output_fd_, buffer, sizeof buffer)) > 0) {
    output_.append(buffer, static_cast<std::size_t>(got));
  }
  close(output_fd_);
  result.output = std::move(output_);
  if (read_before_waiting) wait4(pid_, &status, 0, &usage);
  // A death by signal is given as a shell gives it: SIGKILL, number 9, becomes 137.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.max_rss_kb = usage.ru_maxrss;
  std::ifstream errors(errors_path_, std::ios::binary);
  std::ostringstream bytes;
  bytes << errors.rdbuf();
  result.errors = bytes.str();
  unlink(errors_path_.c_str());
  return result;
}

namespace {

// Whether the text at `at` has the shape of the pattern: '9' stands for any digit, every
// other character for itself.
bool has_shape(const std::string& text, std::size_t at, std::string_view pattern) {
  if (at + pattern.size() > text.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = text[at + i];
    if (pattern[i] == '9' ? (c < '0' || c > '9') : c != pattern[i]) return false;
  }
  return true;
}

}  // namespace

// Walks the text once and copies whatever matches no clock shape. "12-31-1999" becomes
// "MM-DD-YYYY" and "Elapsed time: 12 seconds" becomes "Elapsed time: E seconds"; without a digit
// or without " seconds" the elapsed text stays as it is, so a malformed line still shows up in a
// comparison.
std::string without_clock(const std::string& text) {
  constexpr std::string_view kElapsed = "Elapsed time: ";
  constexpr std::string_view kSeconds = " seconds";
  std::string result;
  for (std::size_t at = 0; at < text.size();) {
    if (has_shape(text, at, "99-99-9999")) {
      result += "MM-DD-YYYY";
      at += 10;
    } else if (has_shape(text, at, "99:99:99")) {
      result += "HH:MM:SS";
      at += 8;
    } else if (text.compare(at, kElapsed.size(), kElapsed) == 0) {
      std::size_t digits = at + kElapsed.size();
      while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
      if (digits > at + kElapsed.size() && text.compare(digits, kSeconds.size(), kSeconds) == 0) {
        result += "Elapsed time: E seconds";
        at = digits + kSeconds.size();
      } else {
        result += text[at++];
      }
    } else {
      result += text[at++];
    }
  }
  return result;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string lf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string separator() {
  return std::string(78, '-');
}

// Each pass searches from the start again, so the loop ends only because the board's root does not
// itself contain "{C}".
std::string on_board(std::string text, const Board& board) {
  for (std::size_t at; (at = text.find("{C}")) != std::string::npos;) {
    text.replace(at, 3, board.root());
  }
  return text;
}

std::vector<std::string> on_board(std::vector<std::string> texts, const Board& board) {
  for (std::string& text : texts) text = on_board(text, board);
  return texts;
}

Outcome run_afresh(const Board& board, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment,
                   const RunOptions& options) {
  // Without this, a run that writes no report would be credited with the one an earlier run left;
  // now the report reads as empty.
  std::filesystem::remove(board.host_path("rep.txt"));
  const RunResult run = board.run(arguments, environment, "", options);
  return {without_clock(run.output), without_clock(board.read("rep.txt")), run.errors,
          run.exit_status};
}

}  // namespace fbwidth::testing
