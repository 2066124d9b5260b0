// SPDX-License-Identifier: MIT
#include "output/item.h"

#include "output/printed_number.h"

namespace fbwidth::output {

// Numbers are formatted at construction into a string the item owns, so nothing refers back to the
// number. The integer types widen to 64 bits for printed_integer; float goes to printed_real.
Item::Item(std::int16_t number) : text_(std::in_place_type<std::string>, printed_integer(number)) {}

Item::Item(std::int32_t number) : text_(std::in_place_type<std::string>, printed_integer(number)) {}

Item::Item(std::int64_t number) : text_(std::in_place_type<std::string>, printed_integer(number)) {}

Item::Item(float number) : text_(std::in_place_type<std::string>, printed_real(number)) {}

}  // namespace fbwidth::output
