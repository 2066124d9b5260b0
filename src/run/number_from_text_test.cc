// SPDX-License-Identifier: MIT
#include "run/number_from_text.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "support/code_of.h"

namespace fbwidth::run {
namespace {

using failure::kOverflow;
using failure::kTypeMismatch;

// What a conversion gives, as a text that tells every double apart (17 digits, the sign
// of zero included): "value 60" or "code 13".
std::string value_text(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "value %.17g", value);
  return buffer;
}

std::string code_text(std::uint16_t code) {
  return "code " + std::to_string(code);
}

template <typename Convert>
std::string outcome_of(Convert convert) {
  double value = 0;
  const std::uint16_t code = failure::code_of([&] { value = static_cast<double>(convert()); });
  return code == 0 ? value_text(value) : code_text(code);
}

// The text with its control characters spelled out, for the assertion messages.
std::string quoted(std::string_view text) {
  std::string shown = "\"";
  for (const char c : text) {
    if (c == '\t') {
      shown += "\\t";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else {
      shown += c;
    }
  }
  return shown + "\"";
}

// A text and what number from text gives for it: the value, or the code it raises.
struct TextCase {
  std::string_view text;
  double value;
  std::uint16_t code = 0;
};

std::string expected_of(const TextCase& c) {
  return c.code != 0 ? code_text(c.code) : value_text(c.value);
}

TEST(NumberFromTextTest, GivesTheValueOrTheFailure) {
  static const TextCase kCases[] = {
      // Decimal numbers.
      {"70", 70},
      {"6.5", 6.5},
      {"1E2", 100},
      {"60X", 60},
      {"AB", 0},
      {"", 0},
      {"-5", -5},
      {"+7", 7},
      {".5", 0.5},
      {"5.", 5},
      {"1.2.3", 1.2},
      {"0.05", 0.05},
      {"123.456", 123.456},
      {"5-3", 5},
      {"--5", 0},
      {"-", 0},
      {"-0", 0},
      {"-0.0E5", 0},
      // Blanks, tabs, line feeds and carriage returns inside a decimal number.
      {"  6 0", 60},
      {"\t\n 70", 70},
      {"6\r\n0", 60},
      {"\r5", 5},
      {"- 5", -5},
      {"1 . 5", 1.5},
      {"1 E - 2", 0.01},
      // Exponents.
      {"1D2", 100},
      {"1d2", 100},
      {"1e2", 100},
      {"1E+2", 100},
      {"1E-2", 0.01},
      {"1e", 1},
      {"1E-", 1},
      {"1E+-2", 1},
      {"1E2.5", 100},
      {"2.5E1", 25},
      {"E5", 0},
      {"1E0000000000000000000000002", 100},
      {"1E-99999999999999999999999", 0},
      {"0E400", 0},
      {"1E-400", 0},
      {"1E308", 1e308},
      {"1.79769313486231E308", 1.79769313486231e308},
      {"1E400", 0, kOverflow},
      {"-1E400", 0, kOverflow},
      {"1E99999999999999999999999", 0, kOverflow},
      {"1.7976931348623157E308", 0, kOverflow},  // the largest double itself
      // Past 18 significant digits the digits count as zeros.
      {"1234567890123456789", 1234567890123456780.0},
      {"1152921504606847109", 1152921504606846976.0},  // the dropped 9 would round up
      {"0.1234567890123456789", 0.123456789012345678},
      {"0000000000000000000000012", 12},
      {"0.000000000000000000000012", 1.2e-23},
      {"11529215046068471090000E-4", 1152921504606846976.0},
      // Hexadecimal and octal.
      {"&H3C", 60},
      {"&h3c", 60},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&HFFFF&", 65535},
      {"&H10000", 65536},
      {"&HFFFFFFFF", 4294967295.0},
      {"&H0000000000003C", 60},
      {"&O37777777777", 4294967295.0},
      {"&H100000000", 0, kOverflow},
      {"&O40000000000", 0, kOverflow},
      {"&H-5", -5},
      {"&H+3C", 60},
      {"&-17", -15},
      {"&H-0", 0},
      {"&H-FFFF", -65535},
      {"&H3CX", 60},
      {"&O78", 7},
      {"&H", 0},
      {"&HG", 0},
      {"&8", 0},
      {"&", 0},
      {" \t\n&H3C", 60},
      {"\r&H3C", 0},  // a carriage return before "&" makes the text decimal
      {"&H 3C", 0},   // no blanks inside this form
      // Type marks.
      {"60#", 60},
      {"60!", 60},
      {"6.5#", 6.5},
      {"1E2!", 100},
      {"70%", 70},
      {"70 %", 70},
      {"-32768%", -32768},
      {"32767%", 32767},
      {"%", 0},
      {"70000%", 0, kTypeMismatch},
      {"32768%", 0, kTypeMismatch},
      {"7.0%", 0, kTypeMismatch},
      {"7.%", 0, kTypeMismatch},
      {"1E1%", 0, kTypeMismatch},
      {"70000&", 70000},
      {"2147483647&", 2147483647},
      {"-2147483648&", -2147483648.0},
      {"3000000000&", 0, kTypeMismatch},
      {"2147483648&", 0, kTypeMismatch},
      {"6.5&", 0, kTypeMismatch},
      {"60%5", 60},
      {"&H3C%", 60},
      {"&HFFFF%", -1},
      {"&H-8000%", -32768},
      {"&H10000%", 0, kTypeMismatch},
      {"&H-FFFF%", 0, kTypeMismatch},
      {"&H8000#", -32768},
      {"&H7FFFFFFF&", 2147483647},
      {"&HFFFFFFFF&", 0, kTypeMismatch},
      {"&H3C %", 60},  // the blank ends the number before the mark
  };
  for (const TextCase& c : kCases) {
    EXPECT_EQ(outcome_of([&] { return number_from_text(c.text); }), expected_of(c))
        << "text " << quoted(c.text);
  }
}

// A value and what integer rounding gives for it: the whole number, or the code it raises.
struct RoundingCase {
  double value;
  int rounded;
  std::uint16_t code = 0;
};

TEST(IntegerRoundingTest, RoundsHalfwayToEvenWithin16Bits) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  static const RoundingCase kCases[] = {
      {0, 0},
      {6.5, 6},
      {7.5, 8},
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {6.4999999, 6},
      {6.5000001, 7},
      {0.49999999999999994, 0},
      {-6.6, -7},
      {-6.4, -6},
      {32767, 32767},
      {32767.49, 32767},
      {-32768, -32768},
      {-32768.5, -32768},
      {32767.5, 0, kOverflow},
      {-32768.51, 0, kOverflow},
      {32768, 0, kOverflow},
      {99999, 0, kOverflow},
      {1e300, 0, kOverflow},
      {kInfinity, 0, kOverflow},
      {-kInfinity, 0, kOverflow},
      {std::nan(""), 0, kOverflow},
  };
  for (const RoundingCase& c : kCases) {
    const std::string expected = c.code != 0 ? code_text(c.code) : value_text(c.rounded);
    EXPECT_EQ(outcome_of([&] { return integer_rounding(c.value); }), expected)
        << "value " << value_text(c.value);
  }
}

// The line limit that the value of a -l token gives (the text after the upper-cased "-L").
struct LimitCase {
  std::string_view text;
  int limit;
  std::uint16_t code = 0;
};

TEST(LineLimitTest, ValueOfTheLimitOptionBecomesTheLimit) {
  static const LimitCase kCases[] = {
      {"5", 5},
      {"AB", 0},
      {"6.5", 6},
      {"7.5", 8},
      {"60X", 60},
      {"&H3C", 60},
      {"-5", -5},
      {"32767", 32767},
      {"-32768.5", -32768},
      {"", 0},
      {"99999", 0, kOverflow},
      {"32767.5", 0, kOverflow},
      {"&HFFFF&", 0, kOverflow},
      {"70000%", 0, kTypeMismatch},
  };
  for (const LimitCase& c : kCases) {
    const std::string expected = c.code != 0 ? code_text(c.code) : value_text(c.limit);
    EXPECT_EQ(outcome_of([&] { return integer_rounding(number_from_text(c.text)); }), expected)
        << "text " << quoted(c.text);
  }
}

}  // namespace
}  // namespace fbwidth::run
