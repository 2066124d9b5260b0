// SPDX-License-Identifier: MIT
// Turning the value of the -l option into the line limit: a number read from text, then
// rounded to a 16-bit whole number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fbwidth::run {

// Reads a number from the start of `text` (decimal, or hexadecimal/octal after "&") and
// ignores whatever follows it; no digits give 0. Raises Failure(kTypeMismatch) for a type
// mark that does not suit the number and Failure(kOverflow) for a value too large.
double number_from_text(std::string_view text);

// A number read from the start of a text, and how many of its characters the reading took:
// the blanks before it, the number and its type mark. The characters after them are ignored.
struct NumberRead {
  double value = 0;
  std::size_t length = 0;
};
// Reads as number_from_text does, raising the same failures.
NumberRead read_number(std::string_view text);

// Rounds `value` to the nearest whole number, a value halfway going to the even neighbour;
// raises Failure(kOverflow) when the result lies outside -32768..32767.
std::int16_t integer_rounding(double value);

}  // namespace fbwidth::run
