// SPDX-License-Identifier: MIT
// Asking the host about other processes' locks: fcntl F_OFD_GETLK for record locks,
// /proc/locks for flock locks, and only where /proc/locks cannot be read, a shared flock
// taken and let go at once.
#include "platform/foreign_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

namespace fbwidth::platform {
namespace {

// The next blank-separated word of a line, moved past.
std::string_view next_word(std::string_view& line) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const std::size_t end = std::min(line.find(' '), line.size());
  const std::string_view word = line.substr(0, end);
  line.remove_prefix(end);
  return word;
}

// A record lock (fcntl) that would keep a reader out: a write lock of another process.
LockAnswer record_write_lock(int fd) {
  struct flock probe = {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;  // the whole file
  probe.l_pid = 0;
  int asked = ::fcntl(fd, F_OFD_GETLK, &probe);
  if (asked != 0 && errno == EINVAL) {
    // A host without open-file-description locks: F_GETLK asks just as well.
    probe = {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    asked = ::fcntl(fd, F_GETLK, &probe);
  }
  if (asked != 0) return LockAnswer::kUnknown;
  // A lock of this process (a host that keeps flock locks as record locks) is its own.
  if (probe.l_type == F_UNLCK || probe.l_pid == ::getpid()) return LockAnswer::kFree;
  return LockAnswer::kHeld;
}

// The text of /proc/locks, empty with false when it cannot be read. One thread reads it at a
// time: to list the locks the host holds off every lock request of the whole system, and
// threads that read it side by side wait on each other far longer than in turn.
bool read_proc_locks(std::string& text) {
  static std::mutex one_at_a_time;
  const std::lock_guard<std::mutex> guard(one_at_a_time);
  const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[16 * 1024];
  bool complete = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      complete = got == 0;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return complete;
}

}  // namespace

LockAnswer flock_write_lock_in(std::string_view proc_locks, std::uint32_t device_major,
                               std::uint32_t device_minor, std::uint64_t inode, long own_pid) {
  // A line: "1: FLOCK  ADVISORY  WRITE 1234 fe:01:5678 0 EOF"; a lock being waited for
  // has "->" before its kind.
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", device_major, device_minor,
                static_cast<unsigned long long>(inode));
  const std::string own = std::to_string(own_pid);
  while (!proc_locks.empty()) {
    const std::size_t end = std::min(proc_locks.find('\n'), proc_locks.size());
    std::string_view line = proc_locks.substr(0, end);
    proc_locks.remove_prefix(std::min(end + 1, proc_locks.size()));
    next_word(line);  // the number
    if (next_word(line) != "FLOCK") continue;
    next_word(line);  // ADVISORY or MANDATORY
    if (next_word(line) != "WRITE") continue;
    const std::string_view pid = next_word(line);
    if (next_word(line) != file) continue;
    if (pid != own) return LockAnswer::kHeld;
  }
  return LockAnswer::kFree;
}

bool held_exclusively_by_another(int fd, bool locked_here) {
  if (record_write_lock(fd) == LockAnswer::kHeld) return true;
  struct stat status;
  if (::fstat(fd, &status) != 0) return false;
  std::string proc_locks;
  if (read_proc_locks(proc_locks)) {
    return flock_write_lock_in(proc_locks, major(status.st_dev), minor(status.st_dev),
                               status.st_ino, ::getpid()) == LockAnswer::kHeld;
  }
  // Nothing to ask: the shared lock is taken and let go at once. The product's own
  // exclusive lock would refuse it, so a file locked here is not tried.
  if (locked_here) return false;
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

}  // namespace fbwidth::platform
