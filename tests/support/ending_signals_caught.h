// SPDX-License-Identifier: MIT
// An ending signal a test sends its own process, as Ctrl-C on a terminal sends one: while
// an EndingSignalsCaught lives, the product's handlers take the ending signals, so a
// std::raise(SIGINT) is noted and the run stops at its next check. When it goes, the note
// is forgotten (the process goes on to the next test, where the product would end) and the
// handlers are the test process's own again.
#pragma once

#include <array>
#include <atomic>
#include <csignal>
#include <cstddef>

#include "platform/ending_signals.h"

namespace fbwidth::test_support {

class EndingSignalsCaught {
 public:
  EndingSignalsCaught() {
    for (std::size_t i = 0; i < previous_.size(); ++i) {
      previous_[i] = std::signal(platform::kEndingSignals[i], SIG_DFL);
    }
    platform::install_ending_signal_handlers();
  }
  ~EndingSignalsCaught() {
    platform::detail::stop_signal.store(0, std::memory_order_relaxed);
    for (std::size_t i = 0; i < previous_.size(); ++i) {
      std::signal(platform::kEndingSignals[i], previous_[i]);
    }
  }
  EndingSignalsCaught(const EndingSignalsCaught&) = delete;
  EndingSignalsCaught& operator=(const EndingSignalsCaught&) = delete;

 private:
  using Handler = void (*)(int);
  std::array<Handler, std::size(platform::kEndingSignals)> previous_{};
};

}  // namespace fbwidth::test_support
