// SPDX-License-Identifier: MIT
#include "platform/foreign_locks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace fbwidth::platform {
namespace {

// A text of /proc/locks and the answer a question about it gives.
struct ProcLocksCase {
  const char* label;
  const char* proc_locks;
  LockAnswer expected;
};

// Asks the question of each text for the file fe:01:1234 and the process 500.
template <std::size_t N>
void expect_answers(LockAnswer (*question)(std::string_view, std::uint32_t, std::uint32_t,
                                           std::uint64_t, long),
                    const ProcLocksCase (&cases)[N]) {
  for (const ProcLocksCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(question(c.proc_locks, 0xfe, 0x01, 1234, 500), c.expected);
  }
}

// The flock locks /proc/locks tells of, for the file fe:01:1234 and the process 500.
TEST(ForeignLocks, FlockWriteLocksOfOtherProcessesInProcLocks) {
  static const ProcLocksCase kCases[] = {
      {"nothing locked", "", LockAnswer::kFree},
      {"an exclusive flock of another process", "1: FLOCK  ADVISORY  WRITE 77 fe:01:1234 0 EOF\n",
       LockAnswer::kHeld},
      {"without a line end at the end", "1: FLOCK  ADVISORY  WRITE 77 fe:01:1234 0 EOF",
       LockAnswer::kHeld},
      {"the process's own exclusive flock", "1: FLOCK  ADVISORY  WRITE 500 fe:01:1234 0 EOF\n",
       LockAnswer::kFree},
      {"a process not visible here (pid 0)", "1: FLOCK  ADVISORY  WRITE 0 fe:01:1234 0 EOF\n",
       LockAnswer::kHeld},
      {"a shared flock", "1: FLOCK  ADVISORY  READ 77 fe:01:1234 0 EOF\n", LockAnswer::kFree},
      {"an exclusive flock waited for",
       "1: FLOCK  ADVISORY  READ 77 fe:01:1234 0 EOF\n"
       "1: -> FLOCK  ADVISORY  WRITE 78 fe:01:1234 0 EOF\n",
       LockAnswer::kFree},
      {"another inode", "1: FLOCK  ADVISORY  WRITE 77 fe:01:12345 0 EOF\n", LockAnswer::kFree},
      {"another device", "1: FLOCK  ADVISORY  WRITE 77 fe:02:1234 0 EOF\n", LockAnswer::kFree},
      {"a record lock (asked of fcntl instead)",
       "1: POSIX  ADVISORY  WRITE 77 fe:01:1234 0 EOF\n2: OFDLCK ADVISORY  WRITE -1 fe:01:1234 0 "
       "EOF\n",
       LockAnswer::kFree},
      {"among other locks",
       "1: POSIX  ADVISORY  WRITE 12 08:01:99 0 EOF\n"
       "2: FLOCK  ADVISORY  WRITE 500 fe:01:1234 0 EOF\n"
       "3: LEASE  ACTIVE    READ 13 fe:01:1234 0 EOF\n"
       "4: FLOCK  ADVISORY  WRITE 14 fe:01:1234 0 EOF\n",
       LockAnswer::kHeld},
  };
  expect_answers(flock_write_lock_in, kCases);
  // Devices with numbers past two hex digits are written in full.
  EXPECT_EQ(flock_write_lock_in("1: FLOCK  ADVISORY  WRITE 7 103:05:42 0 EOF\n", 0x103, 5, 42, 1),
            LockAnswer::kHeld);
}

// The record locks /proc/locks tells of, for the file fe:01:1234 and the process 500: on a
// disk of the host, they answer for fcntl.
TEST(ForeignLocks, RecordWriteLocksOfOtherProcessesInProcLocks) {
  static const ProcLocksCase kCases[] = {
      {"nothing locked", "", LockAnswer::kFree},
      {"a write lock of another process", "1: POSIX  ADVISORY  WRITE 77 fe:01:1234 0 EOF\n",
       LockAnswer::kHeld},
      {"on a range of the file", "1: POSIX  ADVISORY  WRITE 77 fe:01:1234 20 29\n",
       LockAnswer::kHeld},
      {"an open file's write lock", "1: OFDLCK ADVISORY  WRITE -1 fe:01:1234 0 EOF\n",
       LockAnswer::kHeld},
      {"the process's own write lock", "1: POSIX  ADVISORY  WRITE 500 fe:01:1234 0 EOF\n",
       LockAnswer::kFree},
      {"a read lock", "1: POSIX  ADVISORY  READ 77 fe:01:1234 0 EOF\n", LockAnswer::kFree},
      {"a write lock waited for", "1: -> POSIX  ADVISORY  WRITE 77 fe:01:1234 0 EOF\n",
       LockAnswer::kFree},
      {"an exclusive flock (asked apart)", "1: FLOCK  ADVISORY  WRITE 77 fe:01:1234 0 EOF\n",
       LockAnswer::kFree},
      {"another file", "1: POSIX  ADVISORY  WRITE 77 fe:01:12345 0 EOF\n", LockAnswer::kFree},
  };
  expect_answers(record_write_lock_in, kCases);
}

// Whether /proc/locks lists the lock a process holds itself, for the file fe:01:1234 and the
// process 500: the question that tells a /proc/locks that shows this process's locks.
TEST(ForeignLocks, TheProcessesOwnFlockInProcLocks) {
  struct Case {
    const char* label;
    const char* proc_locks;
    bool listed;
  };
  static const Case kCases[] = {
      {"masked: nothing at all", "", false},
      {"its exclusive flock", "1: FLOCK  ADVISORY  WRITE 500 fe:01:1234 0 EOF\n", true},
      {"under another id (the /proc of another namespace)",
       "1: FLOCK  ADVISORY  WRITE 19077 fe:01:1234 0 EOF\n", false},
      {"on another file", "1: FLOCK  ADVISORY  WRITE 500 fe:01:1235 0 EOF\n", false},
      {"waited for, not held", "1: -> FLOCK  ADVISORY  WRITE 500 fe:01:1234 0 EOF\n", false},
      {"after others",
       "1: FLOCK  ADVISORY  WRITE 77 fe:01:1234 0 EOF\n"
       "2: FLOCK  ADVISORY  WRITE 500 fe:01:1234 0 EOF\n",
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(flock_write_lock_of(c.proc_locks, 0xfe, 0x01, 1234, 500), c.listed);
  }
}

// One table of many files, listed out of order and some twice (a text read twice, a file
// with both kinds of lock): every file is answered for by its own kinds, and a file next to
// one that is listed is not.
TEST(ForeignLocks, ATableOfManyFilesAnswersForEachOfThem) {
  struct Listed {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint64_t inode;
    const char* kind;
    long pid;
  };
  std::vector<Listed> listed;
  for (std::uint64_t i = 0; i < 600; ++i) {
    const std::uint64_t inode = (i * 7919) % 600 * 2 + 10;  // every even inode from 10, shuffled
    listed.push_back({i % 3 == 0 ? 0x103u : 0xfeu, static_cast<std::uint32_t>(i % 2), inode,
                      i % 5 == 0 ? "POSIX " : "FLOCK ", i % 11 == 0 ? 500L : 77L});
  }
  listed.push_back(listed[42]);  // read twice
  listed.push_back({listed[43].major, listed[43].minor, listed[43].inode, "POSIX ", 78});
  std::string text;
  for (const Listed& l : listed) {
    char line[96];
    std::snprintf(line, sizeof line, "1: %s ADVISORY  WRITE %ld %02x:%02x:%llu 0 EOF\n", l.kind,
                  l.pid, l.major, l.minor, static_cast<unsigned long long>(l.inode));
    text += line;
  }
  WriteLockTable table;
  table.take(text, 500);
  for (std::size_t i = 0; i + 2 < listed.size(); ++i) {
    const Listed& l = listed[i];
    SCOPED_TRACE(i);
    const bool other = l.pid != 500;
    const bool flock = std::string_view(l.kind) == "FLOCK ";
    const bool twice_kinds = i == 43;
    EXPECT_EQ(table.flock_write_lock(l.major, l.minor, l.inode),
              other && flock ? LockAnswer::kHeld : LockAnswer::kFree);
    EXPECT_EQ(table.record_write_lock(l.major, l.minor, l.inode),
              (other && !flock) || twice_kinds ? LockAnswer::kHeld : LockAnswer::kFree);
    EXPECT_EQ(table.own_flock_write_lock(l.major, l.minor, l.inode), !other && flock);
    // The odd inode beside it is on no line.
    EXPECT_EQ(table.flock_write_lock(l.major, l.minor, l.inode + 1), LockAnswer::kFree);
    EXPECT_EQ(table.record_write_lock(l.major, l.minor, l.inode + 1), LockAnswer::kFree);
  }
  // A new text leaves nothing of the last one.
  table.take("1: FLOCK  ADVISORY  WRITE 77 fe:01:3 0 EOF\n", 500);
  EXPECT_EQ(table.flock_write_lock(0xfe, 1, 3), LockAnswer::kHeld);
  EXPECT_EQ(table.flock_write_lock(listed[1].major, listed[1].minor, listed[1].inode),
            LockAnswer::kFree);
}

}  // namespace
}  // namespace fbwidth::platform
