// SPDX-License-Identifier: MIT
// Asking the host about other processes' locks: fcntl F_OFD_GETLK for record locks,
// /proc/locks for flock locks, and only where /proc/locks cannot answer (unreadable,
// masked, or leaving out the locks of other process-id namespaces), a shared flock taken
// and let go at once.
#include "platform/foreign_locks.h"

#include "platform/fd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// This process's id, asked of the host once.
long own_process_id() {
  static const long pid = ::getpid();
  return pid;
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
  if (probe.l_type == F_UNLCK || probe.l_pid == own_process_id()) return LockAnswer::kFree;
  return LockAnswer::kHeld;
}

// /proc/locks, opened at the first question that can open it and kept: each question reads
// it afresh from its start, which takes two requests where an open, the reads and a close
// take four. -1 while it is not open.
int proc_locks_fd = -1;

int proc_locks_descriptor() {
  if (proc_locks_fd < 0) proc_locks_fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  return proc_locks_fd;
}

// The text of /proc/locks as it is now, empty with false when it cannot be read.
bool read_proc_locks(std::string& text) {
  const int fd = proc_locks_descriptor();
  if (fd < 0) return false;
  char buffer[16 * 1024];
  off_t at = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

// The kinds of lock /proc/locks names: flock locks, and the record locks of fcntl.
enum class LockKind { kFlock, kRecord };

// Calls holder(pid) with the process id of each write lock of the kind held on the file,
// until it answers true; whether one did.
template <typename Holder>
bool find_write_lock(std::string_view text, LockKind kind, std::uint32_t device_major,
                     std::uint32_t device_minor, std::uint64_t inode, Holder holder) {
  // A line: "1: FLOCK  ADVISORY  WRITE 1234 fe:01:5678 0 EOF"; a record lock is POSIX (of a
  // process) or OFDLCK (of an open file, its process -1); a lock being waited for has "->"
  // before its kind.
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", device_major, device_minor,
                static_cast<unsigned long long>(inode));
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    next_word(line);  // the number
    const std::string_view named = next_word(line);
    if (kind == LockKind::kFlock ? named != "FLOCK" : named != "POSIX" && named != "OFDLCK") {
      continue;
    }
    next_word(line);  // ADVISORY or MANDATORY
    if (next_word(line) != "WRITE") continue;
    const std::string_view pid = next_word(line);
    if (next_word(line) == file && holder(pid)) return true;
  }
  return false;
}

// Whether this process runs in the process-id namespace the host starts with, whose number
// the kernel fixes. In any other, /proc/locks leaves out the locks of processes outside it.
bool in_initial_pid_namespace() {
  constexpr std::string_view kInitialPidNamespace = "pid:[4026531836]";
  char link[64];
  const ssize_t size = ::readlink("/proc/self/ns/pid", link, sizeof link);
  return size > 0 && std::string_view(link, static_cast<std::size_t>(size)) == kInitialPidNamespace;
}

// How much /proc/locks shows of other processes' flock locks.
enum class ProcLocksView {
  kEvery,         // every process's
  kOwnNamespace,  // those of the processes of this one's process-id namespace only
  kNone,          // none, or not under their ids here (masked, another namespace's /proc)
};

// Whether /proc/locks lists an flock of this process under its own id: an exclusive flock
// on a file in memory that no other process can reach, taken for the question alone. None
// when the question cannot be asked now (no descriptor free, /proc/locks not readable).
std::optional<bool> own_lock_listed() {
  const Fd fd(::memfd_create("fbwidth-lock-check", MFD_CLOEXEC));
  struct stat status = {};
  std::string text;
  if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 ||
      ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !read_proc_locks(text)) {
    return std::nullopt;
  }
  return flock_write_lock_of(text, major(status.st_dev), minor(status.st_dev), status.st_ino,
                             own_process_id());
}

// What /proc/locks shows, found out at the first question that can find it out and kept
// for the run; kNone for a question before that.
ProcLocksView proc_locks_view() {
  static std::optional<ProcLocksView> view;
  if (!view) {
    if (const std::optional<bool> listed = own_lock_listed()) {
      view = !*listed                     ? ProcLocksView::kNone
             : in_initial_pid_namespace() ? ProcLocksView::kEvery
                                          : ProcLocksView::kOwnNamespace;
    }
  }
  return view.value_or(ProcLocksView::kNone);
}

}  // namespace

LockAnswer flock_write_lock_in(std::string_view proc_locks, std::uint32_t device_major,
                               std::uint32_t device_minor, std::uint64_t inode, long own_pid) {
  const std::string own = std::to_string(own_pid);
  const bool held = find_write_lock(proc_locks, LockKind::kFlock, device_major, device_minor, inode,
                                    [&](std::string_view pid) { return pid != own; });
  return held ? LockAnswer::kHeld : LockAnswer::kFree;
}

bool flock_write_lock_of(std::string_view proc_locks, std::uint32_t device_major,
                         std::uint32_t device_minor, std::uint64_t inode, long pid) {
  const std::string holder = std::to_string(pid);
  return find_write_lock(proc_locks, LockKind::kFlock, device_major, device_minor, inode,
                         [&](std::string_view found) { return found == holder; });
}

LockAnswer record_write_lock_in(std::string_view proc_locks, std::uint32_t device_major,
                                std::uint32_t device_minor, std::uint64_t inode, long own_pid) {
  const std::string own = std::to_string(own_pid);
  const bool held = find_write_lock(proc_locks, LockKind::kRecord, device_major, device_minor,
                                    inode, [&](std::string_view pid) { return pid != own; });
  return held ? LockAnswer::kHeld : LockAnswer::kFree;
}

bool let_go_of_lock_questions() {
  if (proc_locks_fd < 0) return false;
  ::close(std::exchange(proc_locks_fd, -1));
  return true;
}

bool held_exclusively_by_another(int fd, const struct stat& status, bool locked_here) {
  const ProcLocksView view = proc_locks_view();
  // A file system on a disk of this host (a device number with a major part) has every lock
  // on its files in /proc/locks, record locks too; one on the network or in memory may
  // have locks that only fcntl can tell of.
  const bool every_lock_listed = view == ProcLocksView::kEvery && major(status.st_dev) != 0;
  if (!every_lock_listed && record_write_lock(fd) == LockAnswer::kHeld) return true;
  std::string proc_locks;
  if (view != ProcLocksView::kNone && read_proc_locks(proc_locks)) {
    const std::uint32_t device_major = major(status.st_dev);
    const std::uint32_t device_minor = minor(status.st_dev);
    if (flock_write_lock_in(proc_locks, device_major, device_minor, status.st_ino,
                            own_process_id()) == LockAnswer::kHeld) {
      return true;
    }
    if (every_lock_listed) {
      return record_write_lock_in(proc_locks, device_major, device_minor, status.st_ino,
                                  own_process_id()) == LockAnswer::kHeld;
    }
    if (view == ProcLocksView::kEvery) return false;
  }
  // Nothing to ask, or a lock outside this process-id namespace would not be shown: the
  // shared lock is taken and let go at once. The product's own exclusive lock would refuse
  // it, so a file locked here is not tried.
  if (locked_here) return false;
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

}  // namespace fbwidth::platform
