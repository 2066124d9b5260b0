// SPDX-License-Identifier: MIT
#include "output/date_time.h"

#include <gtest/gtest.h>

namespace fbwidth::output {
namespace {

// Checks time_text and date_text against tables of readings whose expected texts are written out
// in full, then both on one value to show that they round independently. The helper fills in only
// the four clock fields, which are all that time_text reads; a test that needs a date sets year,
// month and day itself.
platform::LocalTime at(int hour, int minute, int second, int hundredths) {
  platform::LocalTime time;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  time.hundredths = hundredths;
  return time;
}

// The carry has to pass through both units: 10:59:59.60 makes second 60, which becomes minute 60,
// which becomes hour 11.
TEST(TimeText, RoundsToTheNearestSecondWithCarry) {
  static const struct {
    platform::LocalTime time;
    const char* text;
  } kCases[] = {
      {at(0, 0, 0, 0), "00:00:00"},     {at(10, 15, 30, 49), "10:15:30"},
      {at(10, 15, 30, 50), "10:15:31"}, {at(10, 59, 59, 60), "11:00:00"},
      {at(9, 5, 59, 99), "09:06:00"},   {at(23, 59, 59, 49), "23:59:59"},
      {at(23, 59, 59, 50), "24:00:00"},  // the hours are not wrapped
      {at(23, 59, 59, 99), "24:00:00"},
  };
  for (const auto& c : kCases) {
    const auto& t = c.time;
    EXPECT_EQ(time_text(t), c.text)
        << t.hour << ":" << t.minute << ":" << t.second << "." << t.hundredths;
  }
}

TEST(DateText, MonthDayAndFourDigitYear) {
  static const struct {
    int year, month, day;
    const char* text;
  } kCases[] = {
      {2024, 3, 5, "03-05-2024"},  {1999, 12, 31, "12-31-1999"}, {2000, 1, 1, "01-01-2000"},
      {1980, 10, 9, "10-09-1980"}, {2099, 11, 30, "11-30-2099"}, {2100, 1, 1, "01-01-2100"},
      {2345, 6, 7, "06-07-2345"},
  };
  for (const auto& c : kCases) {
    platform::LocalTime time;
    time.year = c.year;
    time.month = c.month;
    time.day = c.day;
    EXPECT_EQ(date_text(time), c.text) << c.year << "-" << c.month << "-" << c.day;
  }
}

// 75 hundredths push the time to hour 24, yet date_text reads only year, month and day, so
// December 31 stays.
TEST(DateText, IsNotAdvancedByTheRoundedTime) {
  platform::LocalTime time = at(23, 59, 59, 75);
  time.year = 2024;
  time.month = 12;
  time.day = 31;
  EXPECT_EQ(date_text(time), "12-31-2024");
  EXPECT_EQ(time_text(time), "24:00:00");
}

}  // namespace
}  // namespace fbwidth::output
