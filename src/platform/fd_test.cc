// SPDX-License-Identifier: MIT
#include "platform/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace fbwidth::platform {
namespace {

// Checks who closes a descriptor by asking the host about its number once the owner has gone or
// let go. F_GETFD changes nothing and fails on a closed number. Numbers are reused, so nothing may
// open another descriptor between a close and its check.
bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

int open_null() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  return fd;
}

TEST(Fd, ClosesWhatItHoldsWhenItGoes) {
  int number = -1;
  {
    Fd fd(open_null());
    number = fd.get();
    EXPECT_TRUE(fd);
    EXPECT_TRUE(is_open(number));
  }
  EXPECT_FALSE(is_open(number));
  EXPECT_FALSE(Fd());
  EXPECT_FALSE(Fd(-1));
}

TEST(Fd, ReleaseHandsTheDescriptorOnOpen) {
  int number = -1;
  {
    Fd fd(open_null());
    number = fd.release();
    EXPECT_FALSE(fd);
  }
  EXPECT_TRUE(is_open(number));
  ::close(number);
}

TEST(Fd, MovesOwnershipAndClosesWhatItReplaces) {
  Fd first(open_null());
  Fd second(open_null());
  const int first_number = first.get();
  const int second_number = second.get();
  // Only second's old descriptor is closed here; first's keeps its number and stays open under its
  // new owner.
  second = std::move(first);
  EXPECT_FALSE(is_open(second_number));
  EXPECT_EQ(second.get(), first_number);
  Fd third(std::move(second));
  EXPECT_EQ(third.get(), first_number);
  EXPECT_TRUE(is_open(first_number));
  third.reset();
  EXPECT_FALSE(is_open(first_number));
  EXPECT_FALSE(third);
}

}  // namespace
}  // namespace fbwidth::platform
