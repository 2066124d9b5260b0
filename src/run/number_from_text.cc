// SPDX-License-Identifier: MIT
#include "run/number_from_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "failure/error_codes.h"
#include "failure/failure.h"

namespace fbwidth::run {
namespace {

using failure::Failure;

// Digits beyond this many significant digits of a decimal number count as zeros.
constexpr int kSignificantDigits = 18;

// A decimal exponent is held at this magnitude at most; any value this far out is already
// zero or an overflow, and the cap keeps the sum with the point's scale from wrapping.
constexpr std::int64_t kExponentCap = 1'000'000'000'000'000;

// Past these decimal exponents of the 18-digit mantissa the value is certainly an overflow,
// or certainly below the smallest double.
constexpr std::int64_t kOverflowExponent = 310;
constexpr std::int64_t kZeroExponent = -400;

// The largest value the digits of a hexadecimal or octal number may have (32 bits).
constexpr std::uint64_t kLargest32BitPattern = 0xFFFF'FFFF;

constexpr bool is_blank_before_number(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

constexpr bool is_blank_inside_decimal(char c) {
  return is_blank_before_number(c) || c == '\r';
}

constexpr bool is_decimal_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool is_exponent_letter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

constexpr bool is_sign(char c) {
  return c == '+' || c == '-';
}

// The value of `c` as a digit of `radix` (8 or 16), or -1 when it is none. Lower-case hex
// digits are taken too, although the upper-cased command tail never holds them.
constexpr int digit_value(char c, unsigned radix) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  }
  return value < static_cast<int>(radix) ? value : -1;
}

bool fits_16_bits(double value) {
  return value >= -32768.0 && value <= 32767.0;
}

bool fits_32_bits(double value) {
  return value >= -2147483648.0 && value <= 2147483647.0;
}

// The text from `pos` on, one character at a time.
class Cursor {
 public:
  Cursor(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

  bool at_end() const { return pos_ >= text_.size(); }
  std::size_t position() const { return pos_; }
  // The current character; only asked for when not at the end.
  char current() const { return text_[pos_]; }
  void advance() { ++pos_; }
  // True when the current character exists and passes `test`.
  template <typename Test>
  bool current_is(Test test) const {
    return !at_end() && test(current());
  }
  // Passes over the blanks, tabs, line feeds and carriage returns that a decimal number
  // ignores wherever they stand.
  void skip_decimal_blanks() {
    while (current_is(is_blank_inside_decimal)) advance();
  }

 private:
  std::string_view text_;
  std::size_t pos_;
};

// Raises Failure(kTypeMismatch) when the type mark at the cursor (if any) does not suit the
// number read: "#" and "!" suit every number; "%" and "&" only a whole number written
// without point and exponent that fits 16 or 32 bits.
// A type mark that suits is taken with the number.
void check_type_mark(Cursor& cursor, bool whole, double value) {
  if (cursor.at_end()) return;
  const char mark = cursor.current();
  if (mark == '%' && !(whole && fits_16_bits(value))) throw Failure(failure::kTypeMismatch);
  if (mark == '&' && !(whole && fits_32_bits(value))) throw Failure(failure::kTypeMismatch);
  if (mark == '%' || mark == '&' || mark == '#' || mark == '!') cursor.advance();
}

// The double nearest to mantissa * 10^exponent, the mantissa holding at most 18 digits.
// The canonical text has no decimal point, so the conversion does not depend on the locale.
double scale(std::uint64_t mantissa, std::int64_t exponent) {
  if (mantissa == 0 || exponent < kZeroExponent) return 0.0;
  if (exponent > kOverflowExponent) throw Failure(failure::kOverflow);
  const std::string canonical = std::to_string(mantissa) + "e" + std::to_string(exponent);
  const double value = std::strtod(canonical.c_str(), nullptr);
  // Reaching the largest double counts as an overflow as much as passing it.
  if (!(value < DBL_MAX)) throw Failure(failure::kOverflow);
  return value;
}

// The digits of a decimal number, with at most one point: the first 18 significant digits
// as a whole number, and the power of ten that puts the point back (digits dropped before
// the point raise it, digits kept after the point lower it).
struct DecimalDigits {
  std::uint64_t mantissa = 0;
  std::int64_t point_scale = 0;
  bool point = false;  // a point was written
};

// Reads the digits and the point of a decimal number; a second point, or anything else,
// ends them.
DecimalDigits read_decimal_digits(Cursor& cursor) {
  DecimalDigits read;
  int significant = 0;
  for (;;) {
    cursor.skip_decimal_blanks();
    if (cursor.current_is([](char c) { return c == '.'; }) && !read.point) {
      read.point = true;
      cursor.advance();
      continue;
    }
    if (!cursor.current_is(is_decimal_digit)) return read;
    const int digit = cursor.current() - '0';
    if (significant == 0 && digit == 0) {
      if (read.point) --read.point_scale;  // a leading zero only moves the point
    } else if (significant < kSignificantDigits) {
      read.mantissa = read.mantissa * 10 + static_cast<std::uint64_t>(digit);
      ++significant;
      if (read.point) --read.point_scale;
    } else if (!read.point) {
      ++read.point_scale;  // counts as a zero before the point
    }
    cursor.advance();
  }
}

// Reads the exponent of a decimal number ("E" or "D", an optional sign and digits), if one
// is written.
std::optional<std::int64_t> read_exponent(Cursor& cursor) {
  cursor.skip_decimal_blanks();
  if (!cursor.current_is(is_exponent_letter)) return std::nullopt;
  cursor.advance();
  cursor.skip_decimal_blanks();
  bool negative = false;
  if (cursor.current_is(is_sign)) {
    negative = cursor.current() == '-';
    cursor.advance();
  }
  std::int64_t exponent = 0;
  for (;;) {
    cursor.skip_decimal_blanks();
    if (!cursor.current_is(is_decimal_digit)) break;
    exponent = std::min(exponent * 10 + (cursor.current() - '0'), kExponentCap);
    cursor.advance();
  }
  return negative ? -exponent : exponent;
}

// Reads a decimal number: an optional sign, digits with at most one point, an optional
// exponent, then an optional type mark.
double read_decimal(Cursor& cursor) {
  cursor.skip_decimal_blanks();
  bool negative = false;
  if (cursor.current_is(is_sign)) {
    negative = cursor.current() == '-';
    cursor.advance();
  }
  const DecimalDigits digits = read_decimal_digits(cursor);
  const std::optional<std::int64_t> exponent = read_exponent(cursor);
  const double magnitude = scale(digits.mantissa, digits.point_scale + exponent.value_or(0));
  // No negative zero: "-0" and "-" give plain 0.
  const double value = negative && magnitude != 0.0 ? -magnitude : magnitude;
  check_type_mark(cursor, !digits.point && !exponent, value);
  return value;
}

// Reads a hexadecimal ("&H") or octal ("&O", or "&" and a digit) number; the cursor stands
// on the "&". No blanks are passed over in this form.
//
// An optional sign after the prefix ("&H-5", "&O+17", "&-17") negates the value of the digits. The
// value of the digits may use at most 32 bits (&HFFFFFFFF, &O37777777777); more raises
// Failure(kOverflow), as a decimal number too large does, whatever leading zeros the
// digits carry. A result from 32768 to 65535 stands for the 16-bit pattern of a negative
// number and is taken as value - 65536, unless the type mark "&" asks for the wide value;
// a negated result is never in that range, so &H-FFFF is -65535.
double read_hex_or_octal(Cursor& cursor) {
  cursor.advance();
  unsigned radix = 8;
  if (cursor.current_is([](char c) { return c == 'H' || c == 'h'; })) {
    radix = 16;
    cursor.advance();
  } else if (cursor.current_is([](char c) { return c == 'O' || c == 'o'; })) {
    cursor.advance();
  }
  bool negative = false;
  if (cursor.current_is(is_sign)) {
    negative = cursor.current() == '-';
    cursor.advance();
  }

  std::uint64_t digits_value = 0;
  while (!cursor.at_end() && digit_value(cursor.current(), radix) >= 0) {
    digits_value =
        digits_value * radix + static_cast<std::uint64_t>(digit_value(cursor.current(), radix));
    if (digits_value > kLargest32BitPattern) throw Failure(failure::kOverflow);
    cursor.advance();
  }

  const auto signed_value = static_cast<std::int64_t>(digits_value);
  std::int64_t value = negative ? -signed_value : signed_value;
  const bool wide = cursor.current_is([](char c) { return c == '&'; });
  if (!wide && value >= 32768 && value <= 65535) value -= 65536;
  const auto result = static_cast<double>(value);
  check_type_mark(cursor, true, result);
  return result;
}

}  // namespace

double number_from_text(std::string_view text) {
  return read_number(text).value;
}

NumberRead read_number(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && is_blank_before_number(text[start])) ++start;
  Cursor cursor(text, start);
  NumberRead read;
  read.value = cursor.current_is([](char c) { return c == '&'; }) ? read_hex_or_octal(cursor)
                                                                  : read_decimal(cursor);
  read.length = cursor.position();
  return read;
}

std::int16_t integer_rounding(double value) {
  // Anything this far out (an infinity or a NaN included) cannot round into 16 bits.
  if (!(std::fabs(value) < 65536.0)) throw Failure(failure::kOverflow);
  const double below = std::floor(value);
  const double fraction = value - below;  // exact for values of this size
  double rounded = below;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) rounded = below + 1.0;
  if (rounded < -32768.0 || rounded > 32767.0) throw Failure(failure::kOverflow);
  return static_cast<std::int16_t>(rounded);
}

}  // namespace fbwidth::run
