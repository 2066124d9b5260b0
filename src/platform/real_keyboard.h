// SPDX-License-Identifier: MIT
// The keyboard of the real process, for the key prompt of the fatal error report.
#pragma once

#include "platform/platform.h"

namespace fbwidth::platform {

// The keyboard behind a terminal descriptor (the standard input by default).
class RealKeyboard : public Keyboard {
 public:
  // The keyboard of input_fd.
  explicit RealKeyboard(int input_fd = 0) : input_fd_(input_fd) {}

  // SIGHUP and SIGQUIT restore the terminal settings too. Without a terminal it only pauses.
  void wait_for_key() override;

 private:
  int input_fd_;
};

}  // namespace fbwidth::platform
