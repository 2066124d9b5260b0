// The keyboard of the real process, for the key prompt of the fatal error report.
#pragma once

#include "platform/platform.h"

namespace fbwidth::platform {

// The keyboard behind a terminal descriptor (the standard input by default).
class RealKeyboard : public Keyboard {
 public:
  // The keyboard of input_fd.
  explicit RealKeyboard(int input_fd = 0) : input_fd_(input_fd) {}

  // Pauses about half a second, discards what was typed, reads one key without echo and
  // restores the terminal settings, also when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the
  // process during the wait. Without a terminal it only pauses.
  void wait_for_key() override;

 private:
  int input_fd_;
};

}  // namespace fbwidth::platform
