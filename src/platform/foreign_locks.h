// SPDX-License-Identifier: MIT
// Finding out whether another process holds an exclusive lock on a file, by asking the
// host, never by trying to take a lock: a board program's own non-blocking lock at that
// moment would fail.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

namespace fbwidth::platform {

// What the host says about a kind of lock on a file.
enum class LockAnswer { kHeld, kFree, kUnknown };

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

// Whether another process holds an exclusive flock lock or an fcntl write lock on the file
// of the descriptor, whose status the caller has. /proc/locks is taken as the answer about
// flock locks only where it lists this process's own lock (asked once per run, on a file
// in memory of its own) and every process-id namespace's locks; elsewhere a lock it does not
// show is looked for with the shared lock taken and let go at once. `locked_here`: the product
// holds its own exclusive lock on the file (its report), which is not another's.
bool held_exclusively_by_another(int fd, const struct stat& status, bool locked_here);

// Lets go of the descriptor kept for asking about locks, for an open of the run that found
// no descriptor free; false when none was kept. A later question opens it again if it can.
bool let_go_of_lock_questions();

}  // namespace fbwidth::platform
