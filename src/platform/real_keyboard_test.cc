// SPDX-License-Identifier: MIT
#include "platform/real_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/wait_until.h"

namespace fbwidth::platform {
namespace {

// A pseudo-terminal in canonical mode with echo: the slave side is the operator's terminal.
class KeyboardTest : public ::testing::Test {
 protected:
  KeyboardTest() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) return;
    struct termios settings;
    ::tcgetattr(slave_, &settings);
    settings.c_lflag |= ICANON | ECHO;
    ::tcsetattr(slave_, TCSANOW, &settings);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~KeyboardTest() override {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  void type(const std::string& keys) const {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // What the terminal has shown (echoed) since the last call.
  std::string shown() const {
    std::string bytes;
    char buffer[256];
    ssize_t count;
    while ((count = ::read(master_, buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }
  tcflag_t local_modes() const {
    struct termios settings = {};
    ::tcgetattr(slave_, &settings);
    return settings.c_lflag;
  }
  // Waits until the key prompt has turned echo off (it then pauses before reading).
  bool wait_until_echo_is_off() const {
    return test_support::wait_until([&] { return (local_modes() & ECHO) == 0; });
  }
  // The bytes typed and not yet read.
  int unread() const {
    int count = 0;
    return ::ioctl(slave_, FIONREAD, &count) == 0 ? count : -1;
  }

  int master_ = -1;
  int slave_ = -1;
};

TEST_F(KeyboardTest, DiscardsTypedKeysReadsOneWithoutEchoAndRestores) {
  ASSERT_GE(slave_, 0);
  tcflag_t before = local_modes();
  type("typed ahead");  // must not end the wait
  // The keys are in the terminal's input once it has echoed them.
  std::string echoed;
  ASSERT_TRUE(test_support::wait_until([&] {
    echoed += shown();
    return echoed == "typed ahead";
  })) << echoed;
  std::atomic<int> keys_typed = 0;
  std::atomic<bool> returned = false;
  std::thread operator_hand([&] {
    // The keys typed ahead are unread until the prompt, its pause over, drops them: from
    // then on a key typed is the one it waits for.
    test_support::wait_until(
        [&] { return returned || ((local_modes() & (ECHO | ICANON)) == 0 && unread() == 0); });
    // One key; another only when the first was lost, so that the test ends to report it.
    while (!returned) {
      ++keys_typed;
      type("\x1b[A");  // an arrow key: three bytes, one key
      test_support::wait_until([&] { return returned.load(); });
    }
  });
  RealKeyboard(slave_).wait_for_key();
  const int keys_before_the_end = keys_typed;
  returned = true;
  operator_hand.join();
  EXPECT_NE(keys_before_the_end, 0) << "the keys typed ahead ended the wait";
  EXPECT_LE(keys_before_the_end, 1) << "the key typed after the keys were dropped was lost";
  EXPECT_EQ(shown(), "");  // the key was not echoed
  EXPECT_EQ(local_modes(), before);
  ::fcntl(slave_, F_SETFL, ::fcntl(slave_, F_GETFL) | O_NONBLOCK);
  char left[8];
  EXPECT_LT(::read(slave_, left, sizeof left), 0) << "the rest of the key was left for the shell";
}

TEST_F(KeyboardTest, TheSettingsComeBackWhenASignalEndsTheWait) {
  ASSERT_GE(slave_, 0);
  tcflag_t before = local_modes();
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number == SIGTERM ? "SIGTERM" : "SIGINT");
    pid_t child = ::fork();
    if (child == 0) {
      RealKeyboard(slave_).wait_for_key();
      _exit(0);
    }
    ASSERT_TRUE(wait_until_echo_is_off());
    ::kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), signal_number);
    }
    EXPECT_EQ(local_modes(), before);
  }
}

TEST(RealKeyboard, WithoutATerminalItOnlyPauses) {
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  RealKeyboard(channel[0]).wait_for_key();  // would hang if it read the empty pipe
  ::close(channel[0]);
  ::close(channel[1]);
}

}  // namespace
}  // namespace fbwidth::platform
