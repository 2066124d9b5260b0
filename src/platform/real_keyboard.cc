// The key prompt on a real terminal: no echo, one key, settings always restored.
#include "platform/real_keyboard.h"

#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace fbwidth::platform {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = sizeof(kEndingSignals) / sizeof(kEndingSignals[0]);

// What a signal handler needs to put the terminal back; set before the handlers are
// installed and only read by them.
struct termios saved_settings;
volatile sig_atomic_t saved_fd = -1;
// The actions in force before the key prompt: a signal during the prompt is handed on to
// them (the terminal's own hand-back, or the default action).
struct sigaction previous[kSignalCount];

extern "C" void restore_and_end(int signal_number) {
  if (saved_fd >= 0) ::tcsetattr(saved_fd, TCSANOW, &saved_settings);
  for (int i = 0; i < kSignalCount; ++i) {
    if (kEndingSignals[i] == signal_number) ::sigaction(signal_number, &previous[i], nullptr);
  }
  ::raise(signal_number);  // delivered to the previous action once the handler returns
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
  bool installed[kSignalCount] = {};
  for (int i = 0; i < kSignalCount; ++i) {
    if (::sigaction(kEndingSignals[i], nullptr, &previous[i]) != 0) continue;
    if (previous[i].sa_handler == SIG_IGN) continue;  // an ignored signal stays ignored
    struct sigaction action = {};
    action.sa_handler = restore_and_end;
    sigemptyset(&action.sa_mask);
    for (int ending : kEndingSignals) sigaddset(&action.sa_mask, ending);
    installed[i] = ::sigaction(kEndingSignals[i], &action, nullptr) == 0;
  }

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
  for (int i = 0; i < kSignalCount; ++i) {
    if (installed[i]) ::sigaction(kEndingSignals[i], &previous[i], nullptr);
  }
  saved_fd = -1;
}

}  // namespace fbwidth::platform
