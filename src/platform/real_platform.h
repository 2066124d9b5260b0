// Every real host service of one run, built from the process's environment.
#pragma once

#include "platform/drive_table.h"
#include "platform/platform.h"
#include "platform/real_clock.h"
#include "platform/real_file_services.h"
#include "platform/real_keyboard.h"
#include "platform/real_terminal.h"

namespace fbwidth::platform {

// The real terminal, keyboard, clock and file services of the process.
class RealPlatform {
 public:
  // Decides on the terminal and reads the drives from FBWIDTH_DRIVE_A .. FBWIDTH_DRIVE_Z.
  RealPlatform();
  // Services over the given drives (the terminal and keyboard are still the process's).
  explicit RealPlatform(DriveTable drives);

  RealPlatform(const RealPlatform&) = delete;
  RealPlatform& operator=(const RealPlatform&) = delete;

  // The services, for the run.
  Platform platform() { return Platform{terminal_, keyboard_, clock_, files_}; }

 private:
  RealTerminal terminal_;
  RealKeyboard keyboard_;
  RealClock clock_;
  RealFileServices files_;
};

}  // namespace fbwidth::platform
