// SPDX-License-Identifier: MIT
// The handlers of the ending signals: a note for the run to stop, or an end at once.
#include "platform/ending_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace fbwidth::platform {
namespace {

// What an end at once writes before the process ends; set outside the handlers only while
// the ending signals are blocked.
constexpr std::size_t kHandBackSize = 64;
char hand_back_bytes[kHandBackSize];
volatile sig_atomic_t hand_back_size = 0;
volatile sig_atomic_t hand_back_fd = -1;

// SIGQUIT is the user's "quit now": it does not wait for the step to end.
bool stops_between_steps(int signal_number) {
  return signal_number != SIGQUIT;
}

extern "C" void note_stop(int signal_number) {
  int none = 0;  // the first signal is the one the process ends by
  detail::stop_signal.compare_exchange_strong(none, signal_number, std::memory_order_relaxed);
}

extern "C" void end_now(int signal_number) {
  end_at_once(signal_number);
}

sigset_t ending_set() {
  sigset_t ending;
  sigemptyset(&ending);
  for_each_ending_signal([&](int signal_number) { sigaddset(&ending, signal_number); });
  return ending;
}

[[noreturn]] void end_by(int signal_number) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  // Inside a handler the signal is delivered once the handler returns; the process cannot
  // go on either way.
  ::_exit(128 + signal_number);
}

}  // namespace

void install_ending_signal_handlers() {
  for_each_ending_signal([](int signal_number) {
    struct sigaction current = {};
    if (::sigaction(signal_number, nullptr, &current) != 0) return;
    if (current.sa_handler == SIG_IGN) return;  // an ignored signal stays ignored
    struct sigaction action = {};
    action.sa_handler = stops_between_steps(signal_number) ? note_stop : end_now;
    action.sa_mask = ending_set();
    // No restart: a write that blocks on a full pipe returns when the signal comes, so the
    // run can stop instead of waiting for a reader that may never read. Every other request
    // of the run's thread that meets the interruption asks again.
    action.sa_flags = 0;
    ::sigaction(signal_number, &action, nullptr);
  });
}

void set_hand_back(int fd, std::string_view bytes) {
  const sigset_t ending = ending_set();
  sigset_t previous;
  ::sigprocmask(SIG_BLOCK, &ending, &previous);
  const std::size_t size = std::min(bytes.size(), kHandBackSize);
  std::memcpy(hand_back_bytes, bytes.data(), size);
  hand_back_size = static_cast<sig_atomic_t>(size);
  hand_back_fd = fd;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void end_at_once(int signal_number) {
  if (hand_back_fd >= 0 && hand_back_size > 0) {
    [[maybe_unused]] ssize_t ignored =
        ::write(hand_back_fd, hand_back_bytes, static_cast<std::size_t>(hand_back_size));
  }
  end_by(signal_number);
}

void end_if_stop_requested() {
  if (const int signal_number = stop_signal(); signal_number != 0) end_by(signal_number);
}

}  // namespace fbwidth::platform
