// SPDX-License-Identifier: MIT
#include "platform/fd.h"

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace fbwidth::platform {

// Every file call of the platform takes 64-bit offsets, on 32-bit builds too (the build
// asks the C library for them): a FILES.BBS over 2 GiB is opened, sized and read like any.
static_assert(sizeof(off_t) == 8, "the build must give 64-bit file offsets");
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
// Where the C library has it, time is 64 bits wide too: the clock goes on past 2038.
static_assert(sizeof(time_t) == 8, "the build must give 64-bit time");
#endif

void Fd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);  // Linux frees the descriptor even on EINTR
  fd_ = fd;
}

}  // namespace fbwidth::platform
