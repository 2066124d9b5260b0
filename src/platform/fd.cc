// SPDX-License-Identifier: MIT
#include "platform/fd.h"

#include <unistd.h>

namespace fbwidth::platform {

void Fd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);  // Linux frees the descriptor even on EINTR
  fd_ = fd;
}

}  // namespace fbwidth::platform
