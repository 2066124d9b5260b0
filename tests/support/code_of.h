// SPDX-License-Identifier: MIT
// The error code an action fails with, for the tests of whatever raises a failure.
#pragma once

#include <cstdint>

#include "failure/failure.h"

namespace fbwidth::failure {

// The code of the failure the action raises, or 0 when it completes.
template <typename Action>
std::uint16_t code_of(Action&& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.code();
  }
  return 0;
}

}  // namespace fbwidth::failure
