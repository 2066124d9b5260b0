// SPDX-License-Identifier: MIT
// The process: prepares the standard descriptors and signals, builds the real platform,
// runs the run sequence once and returns its exit status. `--help` and `--version` alone
// are answered without a run; a first argument `--list` makes it the list form, one run per
// path given.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "output/screen.h"
#include "platform/drive_table.h"
#include "platform/ending_signals.h"
#include "platform/host_path.h"
#include "platform/platform.h"
#include "platform/process_start.h"
#include "platform/real_clock.h"
#include "platform/real_file_services.h"
#include "platform/real_keyboard.h"
#include "platform/real_standard_error.h"
#include "platform/real_terminal.h"
#include "run/list_command_line.h"
#include "run/run.h"
#include "run/usage.h"

namespace {

// Memory that runs out before the run starts (the terminal, the screen): one line on the
// standard error and exit status 1. No exception is made, since there may be no memory
// left even for that.
[[noreturn]] void out_of_memory_at_start() {
  fbwidth::platform::report_on_standard_error("out of memory");
  std::_Exit(fbwidth::run::kExitStopped);
}

// Where the list form's run draws its screen: nowhere.
class SilentTerminal final : public fbwidth::platform::Terminal {
 public:
  const fbwidth::platform::TerminalInfo& info() const override { return info_; }
  void write(std::string_view) override {}
  void flush() override {}

 private:
  fbwidth::platform::TerminalInfo info_;  // not a terminal: no key prompt, no colours
};

// `fbwidth --list [OPTION]... [PATH]...`: each path is a board (a directory) or a single
// files list (a regular file), reached through a drive of its own (the board's directory,
// or the file itself, is its root) so that any host name leads there; the worst status of
// the runs is the process's.
int list_form(int argc, char** argv) {
  using namespace fbwidth;
  const std::vector<std::string_view> arguments(argv + 2, argv + argc);
  const run::ListCommand command = run::list_command_line(arguments);
  if (!command.refusal.empty()) {
    platform::report_on_standard_error(command.refusal);
    platform::report_on_standard_error("try 'fbwidth --list --help' for more information");
    return run::kListTrouble;
  }
  platform::RealStandardError standard_error(2, false);  // no screen to wait for
  if (command.help) {
    return platform::write_standard_output(run::kListUsageText, standard_error) ? run::kListClean
                                                                                : run::kListTrouble;
  }

  platform::DriveTable drives = platform::DriveTable::from_environment();
  for (const run::DriveRoot& root : command.drives) drives.set_root(root.drive, root.directory);
  // No path: the working directory, told by its name.
  const std::string working = drives.working_directory.empty() ? "." : drives.working_directory;
  const std::vector<std::string> paths =
      command.paths.empty() ? std::vector<std::string>{working} : command.paths;

  SilentTerminal silent;
  platform::RealTerminal output;  // the listed lines
  output.tell_failures_on(standard_error);
  platform::RealKeyboard keyboard;
  platform::RealClock clock;
  int status = run::kListClean;
  for (const std::string& path : paths) {
    std::string reason;
    const platform::HostPathKind kind = platform::host_path_kind(path, reason);
    const std::optional<char> own_drive = drives.free_drive();
    if (kind != platform::HostPathKind::kDirectory &&
        kind != platform::HostPathKind::kRegularFile) {
      standard_error.line("fbwidth: cannot read " + path + ": " + reason);
      status = run::kListTrouble;
      continue;
    }
    if (!own_drive) {
      standard_error.line("fbwidth: cannot read " + path +
                          ": every drive letter has a host directory, none is left for it");
      status = run::kListTrouble;
      continue;
    }
    platform::DriveTable table = drives;
    run::ListJob job;
    job.line_limit = command.line_limit;
    job.listing = &output;
    job.shown_path = path;
    const std::string drive = std::string{*own_drive, ':'};
    if (kind == platform::HostPathKind::kDirectory) {
      table.set_root(*own_drive, path);
      job.input_path = drive;
    } else {
      // The drive's root is the file itself: its name need not be one DOS can hold.
      table.set_root(*own_drive, path);
      job.files_list_path = drive + "\\";
    }
    platform::RealFileServices files(std::move(table));
    platform::Platform host{silent, keyboard, clock, files, standard_error};
    const auto screen = output::make_screen(silent);
    run::Run run(host, *screen, std::move(job));
    status = std::max(status, run.execute());
    output.flush();
    if (platform::stop_requested()) break;
  }
  output.flush();
  standard_error.flush();
  platform::end_if_stop_requested();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace fbwidth;
  // Before anything else: a file opened while a standard descriptor is closed would take
  // its number, and the screen text would be written into it.
  if (!platform::prepare_process()) {
    platform::report_on_standard_error("cannot open /dev/null for a closed standard descriptor");
    return run::kExitStopped;
  }
  if (const auto answer = run::convention_answer(argc, argv)) {
    std::set_new_handler(out_of_memory_at_start);  // the answer has no run to tell it
    platform::RealStandardError standard_error;
    return platform::write_standard_output(*answer, standard_error) ? run::kExitNormal
                                                                    : run::kExitStopped;
  }
  if (argc >= 2 && argv[1] == run::kListWord) return list_form(argc, argv);
  std::set_new_handler(out_of_memory_at_start);
  platform::RealStandardError standard_error;  // first: the terminal tells its failures on it
  platform::RealTerminal terminal;
  terminal.tell_failures_on(standard_error);
  platform::RealKeyboard keyboard;
  platform::RealClock clock;
  platform::RealFileServices files(platform::DriveTable::from_environment());
  platform::Platform host{terminal, keyboard, clock, files, standard_error};
  const auto screen = output::make_screen(terminal);
  run::Run run(host, *screen, platform::command_tail(argc, argv));
  // From here on the run answers a lack of memory with its own error codes.
  std::set_new_handler(nullptr);

  const int exit_status = run.execute();
  screen->finish();
  standard_error.flush();  // after the screen is handed back, below its last line
  // A run stopped by SIGINT, SIGTERM or SIGHUP has shown its text, written its report and
  // handed the terminal back: the process now ends by that signal.
  platform::end_if_stop_requested();
  return exit_status;
}
