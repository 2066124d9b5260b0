// SPDX-License-Identifier: MIT
// The key prompt on a real terminal: no echo, one key, settings always restored.
#include "platform/real_keyboard.h"

#include "platform/ending_signals.h"

#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace fbwidth::platform {
namespace {

// What a signal handler needs to put the terminal back; set before the handlers are
// installed and only read by them.
struct termios saved_settings;
volatile sig_atomic_t saved_fd = -1;

// An ending signal during the key prompt ends the process at once: nothing is left to
// stop for but the key.
extern "C" void restore_and_end(int signal_number) {
  if (saved_fd >= 0) ::tcsetattr(saved_fd, TCSANOW, &saved_settings);
  end_at_once(signal_number);
}

void pause_half_a_second() {
  struct timespec rest = {0, 500'000'000};
  while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

}  // namespace

void RealKeyboard::wait_for_key() {
  struct termios settings;
  if (::tcgetattr(input_fd_, &settings) != 0) {
    pause_half_a_second();
    return;
  }

  saved_settings = settings;
  saved_fd = input_fd_;
  // The actions in force before the prompt, put back after it.
  struct Saved {
    int signal_number;
    struct sigaction previous;
  };
  Saved saved[std::size(kEndingSignals)];
  int saved_count = 0;
  sigset_t ending;
  sigemptyset(&ending);
  for_each_ending_signal([&](int signal_number) { sigaddset(&ending, signal_number); });
  for_each_ending_signal([&](int signal_number) {
    struct sigaction previous = {};
    if (::sigaction(signal_number, nullptr, &previous) != 0) return;
    if (previous.sa_handler == SIG_IGN) return;  // an ignored signal stays ignored
    struct sigaction action = {};
    action.sa_handler = restore_and_end;
    action.sa_mask = ending;
    if (::sigaction(signal_number, &action, nullptr) == 0) {
      saved[saved_count++] = {signal_number, previous};
    }
  });

  struct termios quiet = settings;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  ::tcsetattr(input_fd_, TCSANOW, &quiet);

  pause_half_a_second();
  ::tcflush(input_fd_, TCIFLUSH);
  // One key may arrive as several bytes (an arrow key): take what came with it, and drop
  // the rest below, so none of it reaches the shell afterwards.
  char key[32];
  while (::read(input_fd_, key, sizeof key) < 0 && errno == EINTR) {
  }

  ::tcsetattr(input_fd_, TCSAFLUSH, &settings);
  for (int i = 0; i < saved_count; ++i) {
    ::sigaction(saved[i].signal_number, &saved[i].previous, nullptr);
  }
  saved_fd = -1;
}

}  // namespace fbwidth::platform
