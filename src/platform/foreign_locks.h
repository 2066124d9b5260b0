// SPDX-License-Identifier: MIT
// Finding out whether another process holds an exclusive lock on a file, by asking the
// host, never by trying to take a lock: a board program's own non-blocking lock at that
// moment would fail.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fbwidth::platform {

// What the host says about a kind of lock on a file.
enum class LockAnswer { kHeld, kFree, kUnknown };

// The write locks of /proc/locks held, not waited for, by processes other than one, by
// device and inode: the answer to every question about a file without another look at the
// text. Taking a new text keeps the room the last one took; a file listed more than once
// (a text read twice) takes one place.
class WriteLockTable {
 public:
  // Takes the write locks of a text of /proc/locks that processes other than own_pid hold
  // (an open-file lock, shown under -1, is never this process's: it takes none), and notes
  // the files own_pid holds an flock write lock on.
  void take(std::string_view proc_locks, long own_pid);
  // Whether an flock write lock (LOCK_EX) is held on the file.
  LockAnswer flock_write_lock(std::uint32_t device_major, std::uint32_t device_minor,
                              std::uint64_t inode) const;
  // Whether a record write lock (fcntl: POSIX or OFDLCK) is held on the file.
  LockAnswer record_write_lock(std::uint32_t device_major, std::uint32_t device_minor,
                               std::uint64_t inode) const;
  // Whether the text listed an flock write lock of own_pid on the file.
  bool own_flock_write_lock(std::uint32_t device_major, std::uint32_t device_minor,
                            std::uint64_t inode) const;

 private:
  // One file's write locks: its device and inode, and which kinds are held on it.
  struct Entry {
    std::uint64_t device = 0;  // major in the high half, minor in the low half
    std::uint64_t inode = 0;
    std::uint8_t kinds = 0;  // kFlock, kRecord; 0 for a free slot
  };
  static constexpr std::uint8_t kFlock = 1;
  static constexpr std::uint8_t kRecord = 2;

  // The place of the file in the slots: its own, or the free one where it would go.
  std::size_t place_of(std::uint64_t device, std::uint64_t inode) const;
  // The kinds held on the file, 0 for none.
  std::uint8_t kinds_of(std::uint32_t device_major, std::uint32_t device_minor,
                        std::uint64_t inode) const;

  // The write locks of the last text: other processes', as the text lists them, and in
  // slots by file (open addressing: a number of slots that is a power of two, at most half
  // of them used); this process's flock write locks (a few).
  std::vector<Entry> entries_;
  std::vector<Entry> slots_;
  std::vector<Entry> own_;
};

// Whether the text of /proc/locks shows an flock write lock (LOCK_EX) held, not waited for,
// by a process other than own_pid on the file of that device and inode.
LockAnswer flock_write_lock_in(std::string_view proc_locks, std::uint32_t device_major,
                               std::uint32_t device_minor, std::uint64_t inode, long own_pid);

// Whether the text of /proc/locks shows an flock write lock held by the process `pid` on
// the file of that device and inode.
bool flock_write_lock_of(std::string_view proc_locks, std::uint32_t device_major,
                         std::uint32_t device_minor, std::uint64_t inode, long pid);

// Whether the text of /proc/locks shows a record write lock (fcntl: POSIX or OFDLCK) held,
// not waited for, on the file of that device and inode by another process than own_pid
// (an open-file lock, shown under -1, is never this process's: it takes none).
LockAnswer record_write_lock_in(std::string_view proc_locks, std::uint32_t device_major,
                                std::uint32_t device_minor, std::uint64_t inode, long own_pid);

// How recent the host's lock table a question is answered from must be.
enum class TableRead {
  kRecent,  // read at most kLockTableWindow ago: an open that only reads
  kFresh,   // read for this question: an open that writes
};

// How long one read of the host's lock table answers the questions of opens that only
// read, from the read's end on: the host's whole table costs a read that grows faster than
// the table, and a lock taken meanwhile is seen from the next read on.
inline constexpr std::int64_t kLockTableWindowMilliseconds = 100;

// The questions about other processes' locks of one run, over the table of /proc/locks
// read at most once a window for the opens that only read, and afresh for every open that
// writes. A lock held when a table is read is seen at every question it answers.
class LockQuestions {
 public:
  // Whether another process holds an exclusive flock lock or an fcntl write lock on the
  // file of the descriptor, whose status the caller has. /proc/locks is taken as the answer
  // about flock locks only where it lists this process's own lock (asked once per process,
  // on a file in memory of its own) and every process-id namespace's locks; elsewhere a
  // lock it does not show is looked for with the shared lock taken and let go at once.
  // `locked_here`: the product holds its own exclusive lock on the file (its report),
  // which is not another's.
  bool held_exclusively_by_another(int fd, const struct stat& status, bool locked_here,
                                   TableRead read);

 private:
  // The table for a question, read again when it is older than the read asks (read_now
  // set then); false when /proc/locks cannot be read.
  bool table_for(TableRead read, bool& read_now);

  WriteLockTable table_;
  std::string room_;  // the last text read, in its first text_size_ bytes; kept
  std::size_t text_size_ = 0;
  std::optional<std::int64_t> read_at_;  // when the table was read (monotonic ns)
  long read_by_ = 0;                     // the process that read it (a child reads anew)
};

// Whether another process holds an fcntl write lock (POSIX or open-file) on the file of the
// descriptor, asked of fcntl alone: for a file about to be held with an flock lock of the
// product's own, which another's flock lock of any kind refuses.
bool record_write_lock_held_by_another(int fd);

// The same question asked once, on a table read for it: for a file about to be written
// outside a run's opens (a list rewritten in place).
bool held_exclusively_by_another(int fd, const struct stat& status, bool locked_here);

// Lets go of the descriptor kept for asking about locks, for an open of the run that found
// no descriptor free; false when none was kept. A later question opens it again if it can.
bool let_go_of_lock_questions();

}  // namespace fbwidth::platform
