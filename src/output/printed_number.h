// SPDX-License-Identifier: MIT
// Printed numbers: how an output statement writes a number.
#pragma once

#include <cstdint>
#include <string>

namespace fbwidth::output {

// An integer as printed: a sign position (a blank, or "-"), the decimal digits, one blank.
std::string printed_integer(std::int64_t number);

// A single-precision real as printed: the sign position (a negative zero gets the blank),
// at most 7 significant digits, fixed or scientific notation, one blank.
std::string printed_real(float number);

}  // namespace fbwidth::output
