// SPDX-License-Identifier: MIT
// Another process holding a lock on a file: the tests of the lock question and of the
// rewrite of a list take it on the real host.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace fbwidth::test_support {

// Another process that takes something on and keeps it until it is let go: `take` runs in
// the child and answers "y" when all is held, else why not; the parent waits for that answer.
class ChildHolding {
 public:
  explicit ChildHolding(const std::function<std::string()>& take) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) std::abort();
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const std::string answer = take();
      if (::write(ready[1], answer.data(), answer.size()) < 0) _exit(1);
      char ignored;
      while (::read(release[0], &ignored, 1) > 0) {
      }
      _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char answer[256];
    const ssize_t got = ::read(ready[0], answer, sizeof answer);
    ::close(ready[0]);
    answer_ = got > 0 ? std::string(answer, static_cast<std::size_t>(got)) : "the holder ended";
  }
  ~ChildHolding() { let_go(); }
  ChildHolding(const ChildHolding&) = delete;
  ChildHolding& operator=(const ChildHolding&) = delete;

  bool holding() const { return answer_ == "y"; }
  const std::string& answer() const { return answer_; }
  void let_go() {
    if (child_ <= 0) return;
    ::close(release_);
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  std::string answer_;
};

// Another process holding a lock on a file until it is let go.
class LockHolder {
 public:
  enum class Kind { kFcntlWrite, kFcntlRead, kFlockExclusive, kFlockShared };

  LockHolder(const std::string& path, Kind kind)
      : child_([&]() -> std::string {
          const int fd = ::open(path.c_str(), O_RDWR);
          bool locked = fd >= 0;
          if (locked && (kind == Kind::kFcntlWrite || kind == Kind::kFcntlRead)) {
            struct flock lock = {};
            lock.l_type = kind == Kind::kFcntlWrite ? F_WRLCK : F_RDLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = 0;
            lock.l_len = 10;  // a region is enough to hold the file
            locked = ::fcntl(fd, F_SETLKW, &lock) == 0;
          } else if (locked) {
            locked = ::flock(fd, kind == Kind::kFlockExclusive ? LOCK_EX : LOCK_SH) == 0;
          }
          return locked ? "y" : "n";
        }) {}

  bool locked() const { return child_.holding(); }
  void let_go() { child_.let_go(); }

 private:
  ChildHolding child_;
};

}  // namespace fbwidth::test_support
