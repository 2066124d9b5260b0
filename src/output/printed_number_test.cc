// SPDX-License-Identifier: MIT
#include "output/printed_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "output/item.h"

namespace fbwidth::output {
namespace {

TEST(PrintedInteger, SignDigitsAndOneBlank) {
  static const struct {
    std::int64_t number;
    const char* printed;
  } kCases[] = {
      {0, " 0 "},
      {60, " 60 "},
      {-5, "-5 "},
      {-32768, "-32768 "},
      {86400, " 86400 "},
      {1234567890123, " 1234567890123 "},
      {std::numeric_limits<std::int64_t>::max(), " 9223372036854775807 "},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808 "},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(printed_integer(c.number), c.printed) << "number " << c.number;
  }
}

TEST(PrintedReal, SevenSignificantDigitsFixedOrScientific) {
  static const struct {
    float number;
    const char* printed;
  } kCases[] = {
      {0.0f, " 0 "},
      {-0.0f, " 0 "},  // a negative zero gets the blank
      {5.0f, " 5 "},
      {-5.0f, "-5 "},
      {.5f, " .5 "},
      {1.5f, " 1.5 "},
      {-1.5f, "-1.5 "},
      {150.0f, " 150 "},
      {125.0f, " 125 "},
      {86400.0f, " 86400 "},
      {.1f, " .1 "},                    // 0.100000001... loses its eighth digit
      {.0000001f, " .0000001 "},        // exponent -7: still fixed
      {.00000015f, " 1.5E-07 "},        // exponent -8: scientific
      {1e8f, " 1E+08 "},                // e + n = 9
      {1e7f, " 1E+07 "},                // e + n = 8
      {1234567.0f, " 1234567 "},        // e + n = 7: fixed
      {9999999.5f, " 1E+07 "},          // the nearest float is 10000000
      {.01f, " .01 "},                  // 0.0099999997... carries to .01
      {1e-5f, " .00001 "},              // 0.0000099999997... carries
      {12345665.0f, " 1.234567E+07 "},  // exactly ...65: a dropped 5 rounds up
      {123456.7f, " 123456.7 "},
      {3.4028235e38f, " 3.402823E+38 "},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(printed_real(c.number), c.printed) << "number " << c.number;
  }
}

TEST(Item, NumbersPrintAndSurviveCopies) {
  EXPECT_EQ(Item(std::int16_t{60}).characters(), " 60 ");
  EXPECT_EQ(Item(std::int32_t{-5}).characters(), "-5 ");
  EXPECT_EQ(Item(std::int64_t{1} << 40).characters(), " 1099511627776 ");
  EXPECT_EQ(Item(5.0f).characters(), " 5 ");
  EXPECT_EQ(Item("text").characters(), "text");

  // A copied number item must show its own characters, not its source's.
  Item copy("x");
  {
    Item source(std::int32_t{123456});
    copy = source;
  }
  EXPECT_EQ(copy.characters(), " 123456 ");

  // Moved items too, short printed numbers (kept inside their string) among them.
  std::vector<Item> moved;
  for (std::int32_t number = 0; number < 100; ++number) moved.emplace_back(number);
  moved.emplace_back(std::string_view("view"));
  for (std::int32_t number = 0; number < 100; ++number) {
    EXPECT_EQ(moved[static_cast<std::size_t>(number)].characters(),
              " " + std::to_string(number) + " ")
        << "number " << number;
  }
  EXPECT_EQ(moved.back().characters(), "view");
}

}  // namespace
}  // namespace fbwidth::output
