// SPDX-License-Identifier: MIT
#include "platform/real_standard_error.h"

#include <unistd.h>

#include <cerrno>

namespace fbwidth::platform {

RealStandardError::RealStandardError()
    : RealStandardError(STDERR_FILENO,
                        ::isatty(STDOUT_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1) {}

RealStandardError::RealStandardError(int fd, bool hold_back) : fd_(fd), hold_back_(hold_back) {}

RealStandardError::~RealStandardError() {
  flush();
}

void RealStandardError::line(std::string_view text) {
  std::string bytes(text);
  bytes += '\n';
  if (hold_back_) {
    held_ += bytes;
  } else {
    write_out(bytes);  // one request per line, so that lines of two writers do not mix
  }
}

void RealStandardError::flush() {
  hold_back_ = false;
  write_out(held_);
  held_.clear();
}

void RealStandardError::write_out(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // nowhere to tell it: the lines are dropped, the run is not changed
    }
  }
}

}  // namespace fbwidth::platform
