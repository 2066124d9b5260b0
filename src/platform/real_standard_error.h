// SPDX-License-Identifier: MIT
// The standard error of the real process (fd 2).
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace fbwidth::platform {

// Lines on the standard error. While the standard output and error are both terminals,
// the lines wait for flush(): a line written in the middle of the drawn screen would land
// inside it. Elsewhere each line is written at once.
class RealStandardError : public StandardError {
 public:
  // The process's fd 2, holding lines back when fd 1 and fd 2 are terminals.
  RealStandardError();
  // Writes to fd, holding lines back until flush() when asked to.
  RealStandardError(int fd, bool hold_back);
  // Writes out the lines still held back.
  ~RealStandardError() override;

  RealStandardError(const RealStandardError&) = delete;
  RealStandardError& operator=(const RealStandardError&) = delete;

  void line(std::string_view text) override;
  // Writes out the lines held back; later lines are written at once.
  void flush();

 private:
  void write_out(std::string_view bytes);

  int fd_;
  bool hold_back_;
  std::string held_;
};

}  // namespace fbwidth::platform
