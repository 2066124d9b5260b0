// SPDX-License-Identifier: MIT
// The process: prepares the standard descriptors and signals, builds the real platform,
// runs the run sequence once and returns its exit status. `--help` and `--version` alone
// are answered without a run.
#include <cstdlib>
#include <new>

#include "output/screen.h"
#include "platform/drive_table.h"
#include "platform/ending_signals.h"
#include "platform/platform.h"
#include "platform/process_start.h"
#include "platform/real_clock.h"
#include "platform/real_file_services.h"
#include "platform/real_keyboard.h"
#include "platform/real_standard_error.h"
#include "platform/real_terminal.h"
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
    platform::RealStandardError standard_error;
    return platform::write_standard_output(*answer, standard_error) ? run::kExitNormal
                                                                    : run::kExitStopped;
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
