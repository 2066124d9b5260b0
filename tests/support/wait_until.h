// SPDX-License-Identifier: MIT
// Waiting on what a test watches: the condition is asked again and again until it holds,
// or until an overall timeout far beyond any machine's speed has passed.
#pragma once

#include <chrono>
#include <thread>

namespace fbwidth::test_support {

// Long enough that only a fault, never a slow or loaded machine, runs into it.
inline constexpr std::chrono::seconds kGenerousTimeout{300};

// Whether the condition came to hold before the timeout.
template <typename Condition>
bool wait_until(Condition&& condition, std::chrono::milliseconds timeout = kGenerousTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace fbwidth::test_support
