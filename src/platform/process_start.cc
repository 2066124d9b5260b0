// SPDX-License-Identifier: MIT
// Setting up the process before the run: the standard descriptors and the signals.
#include "platform/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ending_signals.h"

namespace fbwidth::platform {
namespace {

// Whether a descriptor is open.
bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Opens /dev/null on the lowest closed descriptor, which is the one wanted since every
// lower one is open: so that no file the run opens lands there. Standard output gets it
// for reading only, so that every write to it fails as writes to a closed one do, and is
// told like any other failed write: output that goes nowhere is not a success.
bool open_null_on(int fd) {
  int opened = -1;
  do {
    opened = ::open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
  } while (opened < 0 && errno == EINTR);
  if (opened == fd) return true;
  if (opened >= 0) ::close(opened);
  return false;
}

}  // namespace

bool prepare_process() {
  bool standard_descriptors_open = true;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (!is_open(fd) && !open_null_on(fd)) standard_descriptors_open = false;
  }
  ::signal(SIGXFSZ, SIG_IGN);
  install_ending_signal_handlers();
  return standard_descriptors_open;
}

void report_on_standard_error(std::string_view text) {
  // No allocation: this also tells that memory ran out.
  char prefix[] = "fbwidth: ";
  char line_end[] = "\n";
  struct iovec pieces[] = {
      {prefix, sizeof prefix - 1}, {const_cast<char*>(text.data()), text.size()}, {line_end, 1}};
  while (::writev(STDERR_FILENO, pieces, 3) < 0 && errno == EINTR) {
  }
}

}  // namespace fbwidth::platform
