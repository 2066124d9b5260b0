// SPDX-License-Identifier: MIT
#include "output/printed_number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace fbwidth::output {

namespace {

// Significant decimal digits a printed real keeps.
constexpr int kRealDigits = 7;

// The decimal digits of a magnitude, "0" for zero.
std::string magnitude_digits(std::uint64_t magnitude) {
  char buffer[24];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  (void)error;  // 24 characters hold every 64-bit value
  return std::string(buffer, end);
}

// A positive finite value rounded to at most 7 significant digits d1...dn, trailing zeros
// dropped, and the decimal exponent of d1.
struct SignificantDigits {
  std::string digits;
  int exponent;
};

SignificantDigits significant_digits(float magnitude) {
  // The exact decimal expansion of the single-precision value: 120 digits after the first
  // hold every float exactly, so the rounding below sees the true first dropped digit.
  char buffer[160];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 120);
  (void)error;  // the buffer holds 1 + 1 + 120 digits and the exponent
  std::string_view expansion(buffer, static_cast<std::size_t>(end - buffer));
  std::size_t exponent_at = expansion.find('e');
  std::string all_digits;
  for (char c : expansion.substr(0, exponent_at)) {
    if (c != '.') all_digits += c;
  }
  SignificantDigits value{all_digits.substr(0, kRealDigits),
                          std::atoi(std::string(expansion.substr(exponent_at + 1)).c_str())};

  // Round to 7 significant digits: a first dropped digit of 5 to 9 rounds up, with carry.
  std::string& digits = value.digits;
  if (all_digits[kRealDigits] >= '5') {
    int at = kRealDigits - 1;
    while (at >= 0 && digits[static_cast<std::size_t>(at)] == '9') {
      digits[static_cast<std::size_t>(at)] = '0';
      --at;
    }
    if (at < 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++value.exponent;
    } else {
      ++digits[static_cast<std::size_t>(at)];
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return value;
}

// d1...dn x 10^e without an exponent: with zeros after the digits, a point among them, or
// a point and zeros before them.
std::string plain_notation(const std::string& digits, int e) {
  const int n = static_cast<int>(digits.size());
  if (e >= 0) return digits + std::string(static_cast<std::size_t>(e), '0');
  if (e + n > 0) {
    const auto point = static_cast<std::size_t>(e + n);
    return digits.substr(0, point) + '.' + digits.substr(point);
  }
  return '.' + std::string(static_cast<std::size_t>(-(e + n)), '0') + digits;
}

// d1.d2...dn E+xx, the exponent that of d1, in two digits at the least.
std::string exponent_notation(const std::string& digits, int exponent) {
  std::string printed(1, digits[0]);
  if (digits.size() > 1) {
    printed += '.';
    printed += digits.substr(1);
  }
  printed += 'E';
  printed += exponent < 0 ? '-' : '+';
  std::string exponent_digits = magnitude_digits(static_cast<std::uint64_t>(std::abs(exponent)));
  if (exponent_digits.size() < 2) exponent_digits.insert(exponent_digits.begin(), '0');
  return printed + exponent_digits;
}

}  // namespace

std::string printed_integer(std::int64_t number) {
  // The magnitude in unsigned arithmetic, so that the most negative value has one too.
  std::uint64_t magnitude = number < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(number)
                                       : static_cast<std::uint64_t>(number);
  std::string printed(1, number < 0 ? '-' : ' ');
  printed += magnitude_digits(magnitude);
  printed += ' ';
  return printed;
}

std::string printed_real(float number) {
  std::string printed(1, (number < 0.0f) ? '-' : ' ');
  float magnitude = std::fabs(number);
  if (magnitude == 0.0f) return printed + "0 ";
  if (!std::isfinite(magnitude)) {
    // Never produced by the system (it prints elapsed seconds only); kept readable.
    return printed + (std::isnan(magnitude) ? "NAN " : "INF ");
  }
  const SignificantDigits value = significant_digits(magnitude);
  const int n = static_cast<int>(value.digits.size());
  const int e = value.exponent - (n - 1);  // the value is d1...dn x 10^e
  if (std::abs(e) <= kRealDigits && e + n <= kRealDigits) {
    printed += plain_notation(value.digits, e);
  } else {
    printed += exponent_notation(value.digits, value.exponent);
  }
  printed += ' ';
  return printed;
}

}  // namespace fbwidth::output
