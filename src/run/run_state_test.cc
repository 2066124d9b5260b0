// SPDX-License-Identifier: MIT
#include "run/run_state.h"

#include <gtest/gtest.h>

namespace fbwidth::run {
namespace {

// The last case is the top of the range: 24 * 3600 = 86400 is kept and not turned back to 0.
TEST(SecondsOfDay, FromTheTimeText) {
  EXPECT_EQ(seconds_of_day("00:00:00"), 0.0f);
  EXPECT_EQ(seconds_of_day("10:15:30"), 36930.0f);
  EXPECT_EQ(seconds_of_day("23:59:59"), 86399.0f);
  EXPECT_EQ(seconds_of_day("24:00:00"), 86400.0f);
}

TEST(ElapsedTime, AcrossMidnightAndWithinOneSecond) {
  struct Case {
    float start;
    float end;
    float expected;
  };
  // Equal times give 0, not a whole day; only a smaller end adds one: 10 + 86400 - 86390 = 20.
  const Case cases[] = {
      {100, 105, 5},     {100, 100, 0}, {86390, 10, 20},  // 23:59:50 to 00:00:10
      {86400, 0, 0},                                      // started at 24:00:00, ended at 00:00:00
      {86400, 5, 5},                                      // started at 24:00:00
      {0, 86400, 86400},
  };
  // Exact comparison works here, as a float holds whole seconds of this size without rounding.
  for (const Case& c : cases) {
    EXPECT_EQ(elapsed_time(c.start, c.end), c.expected) << c.start << " to " << c.end;
  }
}

}  // namespace
}  // namespace fbwidth::run
