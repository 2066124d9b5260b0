// SPDX-License-Identifier: MIT
// hold_locks: another program on the host holding many exclusive flock locks (a file
// server, a mail server, a database beside the board), for the whole-run benchmark. Each
// lock is on a file in memory of its own; it prints "holding N" once they are all held and
// keeps them until its standard input closes.
//
//   hold_locks N
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const long count = argc == 2 ? std::strtol(argv[1], nullptr, 10) : -1;
  if (count < 0) {
    std::fprintf(stderr, "usage: hold_locks N\n");
    return 2;
  }
  struct rlimit limit = {};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  const auto wanted = static_cast<rlim_t>(count) + 16;
  if (limit.rlim_cur < wanted) {
    limit.rlim_cur = wanted;
    if (limit.rlim_max < wanted) limit.rlim_max = wanted;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      std::fprintf(stderr, "hold_locks: no room for %ld descriptors: %s\n", count,
                   std::strerror(errno));
      return 1;
    }
  }
  for (long i = 0; i < count; ++i) {
    const int fd = ::memfd_create("hold_locks", MFD_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      std::fprintf(stderr, "hold_locks: lock %ld: %s\n", i, std::strerror(errno));
      return 1;
    }
  }
  std::printf("holding %ld\n", count);
  std::fflush(stdout);
  char ignored[64];
  while (::read(0, ignored, sizeof ignored) > 0) {
  }
  return 0;
}
