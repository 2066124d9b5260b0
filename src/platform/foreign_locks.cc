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
#include <cstdio>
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

// The text of /proc/locks from its start, appended to `text`; false when it cannot be read.
// `pieces` is the number of reads that gave text.
bool append_proc_locks(int fd, std::string& text, int& pieces) {
  constexpr std::size_t kPiece = 16 * 1024;
  const std::size_t start = text.size();
  pieces = 0;
  for (;;) {
    const std::size_t have = text.size();
    text.resize(have + kPiece);
    const ssize_t got = ::pread(fd, text.data() + have, kPiece, static_cast<off_t>(have - start));
    text.resize(have + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    ++pieces;
  }
}

// The text of /proc/locks as it is now, into `text` (its room kept), empty with false when
// it cannot be read. The host hands it out a page at a time whatever is asked for, and walks
// the table again from its start for each page: a lock given up before the page's place
// while the table is read moves every later lock one place back, and one of them is then
// never handed out. A table of one page is read whole at once; a longer one is read twice,
// and a lock in either reading counts (both together miss a lock held throughout only when
// locks are given up at the same moment of both).
bool read_proc_locks(std::string& text) {
  text.clear();
  const int fd = proc_locks_descriptor();
  int pieces = 0;
  if (fd < 0 || !append_proc_locks(fd, text, pieces)) {
    text.clear();
    return false;
  }
  if (pieces > 1 && !append_proc_locks(fd, text, pieces)) {
    text.clear();
    return false;
  }
  return true;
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
// `text` is the table read for it: beside that one lock of this process's, the host's
// table at that moment.
std::optional<bool> own_lock_listed(std::string& text) {
  const Fd fd(::memfd_create("fbwidth-lock-check", MFD_CLOEXEC));
  struct stat status = {};
  if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 ||
      ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !read_proc_locks(text)) {
    text.clear();
    return std::nullopt;
  }
  return flock_write_lock_of(text, major(status.st_dev), minor(status.st_dev), status.st_ino,
                             own_process_id());
}

// What /proc/locks shows, found out at the first question that can find it out and kept
// for the process. Found out now, `text` holds the table read for it (else it is left as it
// is) and `read_now` is true.
std::optional<ProcLocksView> proc_locks_view_known;

ProcLocksView proc_locks_view(std::string& text, bool& read_now) {
  read_now = false;
  if (!proc_locks_view_known) {
    if (const std::optional<bool> listed = own_lock_listed(text)) {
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
  // Room for twice the lines, so that at most half the slots are used.
  std::size_t lines = 1;
  for (const char *at = text.data(), *end = at + text.size();
       (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) !=
       nullptr;
       ++at) {
    ++lines;
  }
  std::size_t size = 16;
  while (size < 2 * lines) size *= 2;
  slots_.assign(size, Entry{});
  const char* at = text.data();
  const char* const text_end = at + text.size();
  while (at < text_end) {
    const auto* line_end = static_cast<const char*>(std::memchr(at, '\n', text_end - at));
    if (line_end == nullptr) line_end = text_end;
    std::string_view line(at, static_cast<std::size_t>(line_end - at));
    at = line_end + 1;
    // A line as find_write_lock reads it; a lock waited for has "->" where its kind stands.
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
    if (whole_number(next_word(line), 10, pid) && pid == own_pid) continue;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    if (!file_of(next_word(line), device, inode)) continue;
    Entry& entry = slots_[place_of(device, inode)];
    entry.device = device;
    entry.inode = inode;
    entry.used = true;
    entry.flock = entry.flock || flock;
    entry.record = entry.record || !flock;
  }
}

std::size_t WriteLockTable::place_of(std::uint64_t device, std::uint64_t inode) const {
  const std::size_t mask = slots_.size() - 1;
  // The inode's bits mixed with the device's, the high ones brought down.
  std::uint64_t hash = (inode ^ (device * 0x9E3779B97F4A7C15u)) * 0xFF51AFD7ED558CCDu;
  hash ^= hash >> 32;
  for (std::size_t place = static_cast<std::size_t>(hash) & mask;; place = (place + 1) & mask) {
    const Entry& slot = slots_[place];
    if (!slot.used || (slot.device == device && slot.inode == inode)) return place;
  }
}

const WriteLockTable::Entry* WriteLockTable::find(std::uint32_t device_major,
                                                  std::uint32_t device_minor,
                                                  std::uint64_t inode) const {
  if (slots_.empty()) return nullptr;
  const Entry& slot = slots_[place_of(std::uint64_t{device_major} << 32 | device_minor, inode)];
  return slot.used ? &slot : nullptr;
}

LockAnswer WriteLockTable::flock_write_lock(std::uint32_t device_major, std::uint32_t device_minor,
                                            std::uint64_t inode) const {
  const Entry* entry = find(device_major, device_minor, inode);
  return entry != nullptr && entry->flock ? LockAnswer::kHeld : LockAnswer::kFree;
}

LockAnswer WriteLockTable::record_write_lock(std::uint32_t device_major, std::uint32_t device_minor,
                                             std::uint64_t inode) const {
  const Entry* entry = find(device_major, device_minor, inode);
  return entry != nullptr && entry->record ? LockAnswer::kHeld : LockAnswer::kFree;
}

LockAnswer flock_write_lock_in(std::string_view proc_locks, std::uint32_t device_major,
                               std::uint32_t device_minor, std::uint64_t inode, long own_pid) {
  WriteLockTable table;
  table.take(proc_locks, own_pid);
  return table.flock_write_lock(device_major, device_minor, inode);
}

bool flock_write_lock_of(std::string_view proc_locks, std::uint32_t device_major,
                         std::uint32_t device_minor, std::uint64_t inode, long pid) {
  const std::string holder = std::to_string(pid);
  return find_write_lock(proc_locks, LockKind::kFlock, device_major, device_minor, inode,
                         [&](std::string_view found) { return found == holder; });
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

bool LockQuestions::table_for(TableRead read) {
  const std::int64_t now = monotonic_now();
  constexpr std::int64_t kWindow = kLockTableWindowMilliseconds * 1'000'000;
  if (read == TableRead::kRecent && read_at_ && read_by_ == own_process_id() &&
      now - *read_at_ < kWindow) {
    return true;
  }
  read_at_.reset();
  if (!read_proc_locks(text_)) return false;
  table_.take(text_, own_process_id());
  // The window begins where the read ended: a read that takes longer than the window (a
  // table of thousands of locks on a busy host) still answers the opens after it.
  read_at_ = monotonic_now();
  read_by_ = own_process_id();
  return true;
}

bool LockQuestions::held_exclusively_by_another(int fd, const struct stat& status, bool locked_here,
                                                TableRead read) {
  bool read_now = false;
  const ProcLocksView view = proc_locks_view(text_, read_now);
  if (read_now) {
    // The table read to find out what it shows answers this question too: read just now.
    table_.take(text_, own_process_id());
    read_at_ = monotonic_now();
    read_by_ = own_process_id();
    read = TableRead::kRecent;
  }
  // A file system on a disk of this host (a device number with a major part) has every lock
  // on its files in /proc/locks, record locks too; one on the network or in memory may
  // have locks that only fcntl can tell of.
  const bool every_lock_listed = view == ProcLocksView::kEvery && major(status.st_dev) != 0;
  if (!every_lock_listed && record_write_lock(fd) == LockAnswer::kHeld) return true;
  if (view != ProcLocksView::kNone && table_for(read)) {
    const std::uint32_t device_major = major(status.st_dev);
    const std::uint32_t device_minor = minor(status.st_dev);
    const auto inode = static_cast<std::uint64_t>(status.st_ino);
    if (table_.flock_write_lock(device_major, device_minor, inode) == LockAnswer::kHeld) {
      return true;
    }
    if (every_lock_listed) {
      return table_.record_write_lock(device_major, device_minor, inode) == LockAnswer::kHeld;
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
