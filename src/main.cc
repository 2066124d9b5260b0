// The process: builds the real platform, runs the run sequence once and returns its exit
// status.
#include "output/screen.h"
#include "platform/drive_table.h"
#include "platform/platform.h"
#include "platform/real_clock.h"
#include "platform/real_file_services.h"
#include "platform/real_keyboard.h"
#include "platform/real_terminal.h"
#include "run/run.h"

int main(int argc, char** argv) {
  using namespace fbwidth;
  platform::RealTerminal terminal;
  platform::RealKeyboard keyboard;
  platform::RealClock clock;
  platform::RealFileServices files(platform::DriveTable::from_environment());
  platform::Platform host{terminal, keyboard, clock, files};

  const auto screen = output::make_screen(terminal);
  run::Run run(host, *screen, platform::command_tail(argc, argv));
  const int exit_status = run.execute();
  screen->finish();
  return exit_status;
}
