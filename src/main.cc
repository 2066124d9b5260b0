// SPDX-License-Identifier: MIT
// The process: prepares the standard descriptors and signals, builds the real platform,
// runs the command line's run once and returns its exit status. `--help` and `--version`
// alone are answered without a run; a first argument `--list` makes it the list form.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "command_run/command_run.h"
#include "fix_form/fix_form.h"
#include "list_form/list_form.h"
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
#include "run/usage.h"

namespace {

// Memory that runs out before the run starts (the terminal, the screen): one line on the
// standard error and exit status 1. No exception is made, since there may be no memory
// left even for that.
[[noreturn]] void out_of_memory_at_start() {
  fbwidth::platform::report_on_standard_error("out of memory");
  std::_Exit(fbwidth::command_run::kExitStopped);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace fbwidth;
  // Before anything else: a file opened while a standard descriptor is closed would take
  // its number, and the screen text would be written into it.
  if (!platform::prepare_process()) {
    platform::report_on_standard_error("cannot open /dev/null for a closed standard descriptor");
    return command_run::kExitStopped;
  }
  if (const auto answer = run::convention_answer(argc, argv)) {
    std::set_new_handler(out_of_memory_at_start);  // the answer has no run to tell it
    platform::RealStandardError standard_error;
    return platform::write_standard_output(*answer, standard_error) ? command_run::kExitNormal
                                                                    : command_run::kExitStopped;
  }
  if (argc >= 2 && argv[1] == fix_form::kFixWord) {
    // The fix form's own allocations that fail outside its runs: one line, never an abort.
    try {
      return fix_form::fix_main(argc, argv);
    } catch (const std::bad_alloc&) {
      platform::report_on_standard_error("out of memory");
      return fix_form::kFixTrouble;
    }
  }
  if (argc >= 2 && argv[1] == run::kListWord) {
    // The list form's own allocations that fail outside its runs: one line, never an abort.
    try {
      return list_form::list_main(argc, argv);
    } catch (const std::bad_alloc&) {
      platform::report_on_standard_error("out of memory");
      return list_form::kListTrouble;
    }
  }
  std::set_new_handler(out_of_memory_at_start);
  platform::RealStandardError standard_error;  // first: the terminal tells its failures on it
  platform::RealTerminal terminal;
  terminal.tell_failures_on(standard_error);
  platform::RealKeyboard keyboard;
  platform::RealClock clock;
  platform::RealFileServices files(platform::DriveTable::from_environment());
  platform::Platform host{terminal, keyboard, clock, files, standard_error};
  const auto screen = output::make_screen(terminal);
  std::string command_tail = platform::command_tail(argc, argv);
  // From here on the run answers a lack of memory with its own error codes.
  std::set_new_handler(nullptr);

  int exit_status = command_run::kExitStopped;
  try {
    exit_status = command_run::run_command_line(host, *screen, std::move(command_tail));
  } catch (const std::bad_alloc&) {
    out_of_memory_at_start();  // before the first step: the run's own state could not be made
  }
  screen->finish();
  standard_error.flush();  // after the screen is handed back, below its last line
  // A run stopped by SIGINT, SIGTERM or SIGHUP has shown its text, written its report and
  // handed the terminal back: the process now ends by that signal.
  platform::end_if_stop_requested();
  return exit_status;
}
