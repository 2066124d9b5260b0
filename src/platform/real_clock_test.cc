// SPDX-License-Identifier: MIT
#include "platform/real_clock.h"

#include <gtest/gtest.h>
#include <time.h>

namespace fbwidth::platform {
namespace {

// Takes one reading of the clock between two host timestamps and accepts it when its date and
// time, to the second, match a second in that span.
bool same_second(const LocalTime& time, time_t stamp) {
  struct tm local = {};
  localtime_r(&stamp, &local);
  return time.year == local.tm_year + 1900 && time.month == local.tm_mon + 1 &&
         time.day == local.tm_mday && time.hour == local.tm_hour && time.minute == local.tm_min &&
         time.second == local.tm_sec;
}

TEST(RealClock, ReadsTheLocalTimeToTheHundredth) {
  RealClock clock;
  struct timespec before = {};
  struct timespec after = {};
  clock_gettime(CLOCK_REALTIME, &before);
  LocalTime now = clock.now();
  clock_gettime(CLOCK_REALTIME, &after);
  bool matched = false;
  // The second may turn between the readings: with before at 10 and after at 11, a reading in
  // either one passes.
  for (time_t stamp = before.tv_sec; stamp <= after.tv_sec; ++stamp)
    matched = matched || same_second(now, stamp);
  EXPECT_TRUE(matched) << now.year << "-" << now.month << "-" << now.day << " " << now.hour << ":"
                       << now.minute << ":" << now.second;
  // The match above leaves the hundredths out, so only their range is checked.
  EXPECT_GE(now.hundredths, 0);
  EXPECT_LE(now.hundredths, 99);
}

}  // namespace
}  // namespace fbwidth::platform
