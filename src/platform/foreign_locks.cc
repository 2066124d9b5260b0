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

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace fbwidth::platform {
namespace {

// The next blank-separated word of a line, moved past.
std::string_view next_word(std::string_view& line) {
  const char* at = line.data();
  const char* const end = at + line.size();
  while (at < end && *at == ' ') ++at;
  const char* const start = at;
  while (at < end && *at != ' ') ++at;
  line = std::string_view(at, static_cast<std::size_t>(end - at));
  return std::string_view(start, static_cast<std::size_t>(at - start));
}

// The words the host writes after a lock's number for an advisory write lock of each kind,
// each padded to the same width.
constexpr std::string_view kAdvisoryWriteLocks[] = {
    " FLOCK  ADVISORY  WRITE ", " POSIX  ADVISORY  WRITE ", " OFDLCK ADVISORY  WRITE "};

// Whether the line, after a lock's number, goes on as the host writes an advisory write lock
// (true for an flock lock, false for a record lock), moved past those words; none for any
// other line, left as it is.
std::optional<bool> write_lock_kind_at(std::string_view& line) {
  for (const std::string_view words : kAdvisoryWriteLocks) {
    if (line.starts_with(words)) {
      line.remove_prefix(words.size());
      return words == kAdvisoryWriteLocks[0];
    }
  }
  return std::nullopt;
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

// The text of /proc/locks from its start, appended to the `size` bytes of text in `room`;
// false when it cannot be read. `pieces` is the number of reads that gave text. The room
// grows by doubling and is written by the reads alone: the host's text goes in once.
bool append_proc_locks(int fd, std::string& room, std::size_t& size, int& pieces) {
  constexpr std::size_t kPiece = 16 * 1024;
  const std::size_t start = size;
  pieces = 0;
  for (;;) {
    if (room.size() - size < kPiece) room.resize(std::max(2 * room.size(), size + kPiece));
    const ssize_t got = ::pread(fd, room.data() + size, kPiece, static_cast<off_t>(size - start));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    size += static_cast<std::size_t>(got);
    ++pieces;
  }
}

// The text of /proc/locks as it is now, in the first `size` bytes of `room` (the room kept),
// empty with false when it cannot be read. The host hands it out a page at a time whatever
// is asked for, and walks the table again from its start for each page: a lock given up
// before the page's place while the table is read moves every later lock one place back,
// and one of them is then never handed out. A table of one page is read whole at once; a
// longer one is read twice, and a lock in either reading counts (both together miss a lock
// held throughout only when locks are given up at the same moment of both).
bool read_proc_locks(std::string& room, std::size_t& size) {
  size = 0;
  const int fd = proc_locks_descriptor();
  int pieces = 0;
  if (fd < 0 || !append_proc_locks(fd, room, size, pieces)) {
    size = 0;
    return false;
  }
  const std::size_t first = size;
  if (pieces > 1 && !append_proc_locks(fd, room, size, pieces)) {
    size = 0;
    return false;
  }
  // Two readings alike (the usual case: no lock given up meanwhile) hold the same locks:
  // the second is not gone through again.
  if (size == 2 * first && std::memcmp(room.data(), room.data() + first, first) == 0) {
    size = first;
  }
  return true;
}

// A number of the given base that is the whole word; false when the word is none.
template <typename Number>
bool whole_number(std::string_view word, int base, Number& value) {
  const char* const end = word.data() + word.size();
  const std::from_chars_result parsed = std::from_chars(word.data(), end, value, base);
  return !word.empty() && parsed.ec == std::errc() && parsed.ptr == end;
}

// The device and inode of a file as /proc/locks writes them ("fe:01:5678": the device's
// major and minor numbers in hexadecimal, the inode in decimal); false for another word.
bool file_of(std::string_view word, std::uint64_t& device, std::uint64_t& inode) {
  const std::size_t first = word.find(':');
  const std::size_t second = first == std::string_view::npos ? first : word.find(':', first + 1);
  std::uint32_t device_major = 0;
  std::uint32_t device_minor = 0;
  if (second == std::string_view::npos || !whole_number(word.substr(0, first), 16, device_major) ||
      !whole_number(word.substr(first + 1, second - first - 1), 16, device_minor) ||
      !whole_number(word.substr(second + 1), 10, inode)) {
    return false;
  }
  device = std::uint64_t{device_major} << 32 | device_minor;
  return true;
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
// The table read for it is taken into `table`: beside that one lock of this process's, the
// host's table at that moment.
std::optional<bool> own_lock_listed(std::string& room, std::size_t& size, WriteLockTable& table) {
  const Fd fd(::memfd_create("fbwidth-lock-check", MFD_CLOEXEC));
  struct stat status = {};
  if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 ||
      ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !read_proc_locks(room, size)) {
    size = 0;
    return std::nullopt;
  }
  table.take(std::string_view(room.data(), size), own_process_id());
  return table.own_flock_write_lock(major(status.st_dev), minor(status.st_dev), status.st_ino);
}

// What /proc/locks shows, found out at the first question that can find it out and kept
// for the process. Found out now, `table` holds the table read for it (else it is left as
// it is) and `read_now` is true.
std::optional<ProcLocksView> proc_locks_view_known;

ProcLocksView proc_locks_view(std::string& room, std::size_t& size, WriteLockTable& table,
                              bool& read_now) {
  read_now = false;
  if (!proc_locks_view_known) {
    if (const std::optional<bool> listed = own_lock_listed(room, size, table)) {
      proc_locks_view_known = !*listed                     ? ProcLocksView::kNone
                              : in_initial_pid_namespace() ? ProcLocksView::kEvery
                                                           : ProcLocksView::kOwnNamespace;
      read_now = true;
    }
  }
  return proc_locks_view_known.value_or(ProcLocksView::kNone);
}

// The monotonic clock in nanoseconds: the age of a table read.
std::int64_t monotonic_now() {
  struct timespec now = {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

void WriteLockTable::take(std::string_view text, long own_pid) {
  entries_.clear();
  own_.clear();
  const char* at = text.data();
  const char* const text_end = at + text.size();
  while (at < text_end) {
    const auto* line_end = static_cast<const char*>(std::memchr(at, '\n', text_end - at));
    if (line_end == nullptr) line_end = text_end;
    std::string_view line(at, static_cast<std::size_t>(line_end - at));
    at = line_end + 1;
    // A line: "1: FLOCK  ADVISORY  WRITE 1234 fe:01:5678 0 EOF"; a record lock is POSIX (of
    // a process) or OFDLCK (of an open file, its process -1); a lock being waited for has
    // "->" before its kind.
    next_word(line);  // the number
    bool flock = false;
    if (const std::optional<bool> kind = write_lock_kind_at(line)) {
      flock = *kind;  // the usual line, its kind and mode in their places
    } else {
      const std::string_view named = next_word(line);
      flock = named == "FLOCK";
      if (!flock && named != "POSIX" && named != "OFDLCK") continue;
      next_word(line);  // ADVISORY or MANDATORY
      if (next_word(line) != "WRITE") continue;
    }
    long pid = 0;
    // A holder's id that is no number here is not this process's.
    const bool own = whole_number(next_word(line), 10, pid) && pid == own_pid;
    if (own && !flock) continue;
    Entry entry;
    if (!file_of(next_word(line), entry.device, entry.inode)) continue;
    entry.kinds = flock ? kFlock : kRecord;
    (own ? own_ : entries_).push_back(entry);
  }
  // Open addressing over a number of slots that is a power of two, at most half of them
  // used; a file listed more than once gathers its kinds in one slot.
  std::size_t size = 16;
  while (size < 2 * entries_.size()) size *= 2;
  slots_.assign(size, Entry{});
  for (const Entry& entry : entries_) {
    Entry& slot = slots_[place_of(entry.device, entry.inode)];
    slot.device = entry.device;
    slot.inode = entry.inode;
    slot.kinds |= entry.kinds;
  }
}

std::size_t WriteLockTable::place_of(std::uint64_t device, std::uint64_t inode) const {
  const std::size_t mask = slots_.size() - 1;
  // The inode's bits mixed with the device's, the high ones brought down.
  std::uint64_t hash = (inode ^ (device * 0x9E3779B97F4A7C15u)) * 0xFF51AFD7ED558CCDu;
  hash ^= hash >> 32;
  for (std::size_t place = static_cast<std::size_t>(hash) & mask;; place = (place + 1) & mask) {
    const Entry& slot = slots_[place];
    if (slot.kinds == 0 || (slot.device == device && slot.inode == inode)) return place;
  }
}

std::uint8_t WriteLockTable::kinds_of(std::uint32_t device_major, std::uint32_t device_minor,
                                      std::uint64_t inode) const {
  if (slots_.empty()) return 0;
  return slots_[place_of(std::uint64_t{device_major} << 32 | device_minor, inode)].kinds;
}

LockAnswer WriteLockTable::flock_write_lock(std::uint32_t device_major, std::uint32_t device_minor,
                                            std::uint64_t inode) const {
  return (kinds_of(device_major, device_minor, inode) & kFlock) != 0 ? LockAnswer::kHeld
                                                                     : LockAnswer::kFree;
}

LockAnswer WriteLockTable::record_write_lock(std::uint32_t device_major, std::uint32_t device_minor,
                                             std::uint64_t inode) const {
  return (kinds_of(device_major, device_minor, inode) & kRecord) != 0 ? LockAnswer::kHeld
                                                                      : LockAnswer::kFree;
}

bool WriteLockTable::own_flock_write_lock(std::uint32_t device_major, std::uint32_t device_minor,
                                          std::uint64_t inode) const {
  const std::uint64_t device = std::uint64_t{device_major} << 32 | device_minor;
  return std::any_of(own_.begin(), own_.end(), [&](const Entry& entry) {
    return entry.device == device && entry.inode == inode;
  });
}

LockAnswer flock_write_lock_in(std::string_view proc_locks, std::uint32_t device_major,
                               std::uint32_t device_minor, std::uint64_t inode, long own_pid) {
  WriteLockTable table;
  table.take(proc_locks, own_pid);
  return table.flock_write_lock(device_major, device_minor, inode);
}

bool flock_write_lock_of(std::string_view proc_locks, std::uint32_t device_major,
                         std::uint32_t device_minor, std::uint64_t inode, long pid) {
  WriteLockTable table;
  table.take(proc_locks, pid);
  return table.own_flock_write_lock(device_major, device_minor, inode);
}

LockAnswer record_write_lock_in(std::string_view proc_locks, std::uint32_t device_major,
                                std::uint32_t device_minor, std::uint64_t inode, long own_pid) {
  WriteLockTable table;
  table.take(proc_locks, own_pid);
  return table.record_write_lock(device_major, device_minor, inode);
}

bool let_go_of_lock_questions() {
  if (proc_locks_fd < 0) return false;
  ::close(std::exchange(proc_locks_fd, -1));
  return true;
}

bool LockQuestions::table_for(TableRead read, bool& read_now) {
  const std::int64_t now = monotonic_now();
  constexpr std::int64_t kWindow = kLockTableWindowMilliseconds * 1'000'000;
  if (read == TableRead::kRecent && read_at_ && read_by_ == own_process_id() &&
      now - *read_at_ < kWindow) {
    return true;
  }
  read_now = true;
  read_at_.reset();
  if (!read_proc_locks(room_, text_size_)) return false;
  table_.take(std::string_view(room_.data(), text_size_), own_process_id());
  // The window begins where the read ended: a read that takes longer than the window (a
  // table of thousands of locks on a busy host) still answers the opens after it.
  read_at_ = monotonic_now();
  read_by_ = own_process_id();
  return true;
}

bool LockQuestions::held_exclusively_by_another(int fd, const struct stat& status, bool locked_here,
                                                TableRead read) {
  bool read_now = false;
  const ProcLocksView view = proc_locks_view(room_, text_size_, table_, read_now);
  if (read_now) {
    // The table read to find out what it shows answers this question too: read just now.
    read_at_ = monotonic_now();
    read_by_ = own_process_id();
    read = TableRead::kRecent;
  }
  // A file system on a disk of this host (a device number with a major part) has every lock
  // on its files in /proc/locks, record locks too; one on the network or in memory may
  // have locks that only fcntl can tell of.
  const bool every_lock_listed = view == ProcLocksView::kEvery && major(status.st_dev) != 0;
  if (!every_lock_listed && record_write_lock(fd) == LockAnswer::kHeld) return true;
  const auto held_in_table = [&] {
    const std::uint32_t device_major = major(status.st_dev);
    const std::uint32_t device_minor = minor(status.st_dev);
    const auto inode = static_cast<std::uint64_t>(status.st_ino);
    return table_.flock_write_lock(device_major, device_minor, inode) == LockAnswer::kHeld ||
           (every_lock_listed &&
            table_.record_write_lock(device_major, device_minor, inode) == LockAnswer::kHeld);
  };
  if (view != ProcLocksView::kNone && table_for(read, read_now)) {
    // A lock found in a table read a moment ago may have been let go since, and its file's
    // inode given to a file made meanwhile: a lock is told only where the table as it is now
    // still shows it.
    if (held_in_table() &&
        (read_now || !table_for(TableRead::kFresh, read_now) || held_in_table())) {
      return true;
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

bool record_write_lock_held_by_another(int fd) {
  return record_write_lock(fd) == LockAnswer::kHeld;
}

bool held_exclusively_by_another(int fd, const struct stat& status, bool locked_here) {
  LockQuestions questions;
  return questions.held_exclusively_by_another(fd, status, locked_here, TableRead::kFresh);
}

}  // namespace fbwidth::platform
