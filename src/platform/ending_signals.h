// SPDX-License-Identifier: MIT
// The signals that end a run. SIGINT, SIGTERM and SIGHUP ask the run to stop between two
// steps: their handler only notes the signal, the run checks the note, shows what it has,
// writes out the report and hands the terminal back, and the process then ends by the
// same signal. SIGQUIT, and every ending signal during the key prompt, ends the process at
// once, after handing the terminal back.
#pragma once

#include <atomic>
#include <csignal>
#include <string_view>

namespace fbwidth::platform {

namespace detail {
// The ending signal that asked the run to stop, 0 while none has. Lock-free, so that the
// signal handler may set it.
inline std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace detail

// Whether an ending signal asked the run to stop. One read of a flag: cheap enough to ask
// between every two lines of a FILES.BBS.
inline bool stop_requested() {
  return detail::stop_signal.load(std::memory_order_relaxed) != 0;
}
// The signal that asked the run to stop, 0 when none did.
inline int stop_signal() {
  return detail::stop_signal.load(std::memory_order_relaxed);
}

// Installs the handlers of the ending signals; a signal the process was started with
// ignored (nohup) stays ignored.
void install_ending_signal_handlers();

// Keeps the bytes that hand the terminal back (at most 64) and the descriptor they go to,
// for an end at once. Empty bytes: nothing to hand back.
void set_hand_back(int fd, std::string_view bytes);

// Ends the process at once by the signal: writes the hand-back bytes, then the signal's
// default action. Safe inside a signal handler.
[[noreturn]] void end_at_once(int signal_number);

// When an ending signal asked the run to stop, ends the process by that signal (its
// default action, so the exit status is 128 + its number); otherwise returns.
void end_if_stop_requested();

// The ending signals, each handled in one place.
inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Calls the function with each ending signal.
template <typename Function>
void for_each_ending_signal(Function function) {
  for (int signal_number : kEndingSignals) function(signal_number);
}

}  // namespace fbwidth::platform
