// SPDX-License-Identifier: MIT
// An owning host file descriptor: closed when its owner goes, on every path out.
#pragma once

#include <utility>

namespace fbwidth::platform {

class Fd {
 public:
  Fd() = default;
  // Takes over a descriptor; a negative one means none.
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Hands the descriptor on without closing it; none is held afterwards.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held, if any, and takes over fd. A failed close is not reported:
  // a descriptor whose close matters is released and closed by its user.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

}  // namespace fbwidth::platform
