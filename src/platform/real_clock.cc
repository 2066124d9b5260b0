// SPDX-License-Identifier: MIT
// Reading the host clock in local time.
#include "platform/real_clock.h"

#include <time.h>

namespace fbwidth::platform {

LocalTime RealClock::now() {
  struct timespec stamp = {};
  ::clock_gettime(CLOCK_REALTIME, &stamp);
  struct tm local = {};
  LocalTime time;
  if (::localtime_r(&stamp.tv_sec, &local) == nullptr) return time;
  time.year = local.tm_year + 1900;
  time.month = local.tm_mon + 1;
  time.day = local.tm_mday;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second stays in its minute
  time.hundredths = static_cast<int>(stamp.tv_nsec / 10'000'000);
  return time;
}

}  // namespace fbwidth::platform
