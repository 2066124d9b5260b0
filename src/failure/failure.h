// SPDX-License-Identifier: MIT
// The one exception of the system: a failure raised with its error code.
#pragma once

#include <cstdint>
#include <exception>

namespace fbwidth::failure {

// Raised by an operation that cannot do its work; the run driver adds the step number and
// the error trap decides what follows.
class Failure : public std::exception {
 public:
  explicit Failure(std::uint16_t code) : code_(code) {}

  std::uint16_t code() const { return code_; }
  const char* what() const noexcept override { return "fbwidth failure"; }

 private:
  std::uint16_t code_;
};

}  // namespace fbwidth::failure
