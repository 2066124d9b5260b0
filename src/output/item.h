// SPDX-License-Identifier: MIT
// One item of an output statement: a text written unchanged, or a number written as its
// printed number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace fbwidth::output {

class Item {
 public:
  // Texts are items as they stand: the caller keeps them alive for the statement.
  Item(std::string_view text) : text_(std::in_place_type<std::string_view>, text) {}  // NOLINT
  Item(const char* text) : text_(std::in_place_type<std::string_view>, text) {}       // NOLINT
  Item(const std::string& text)                                                       // NOLINT
      : text_(std::in_place_type<std::string_view>, text) {}
  Item(std::int16_t number);  // NOLINT: printed number
  Item(std::int32_t number);  // NOLINT: printed number
  Item(std::int64_t number);  // NOLINT: printed number
  Item(float number);         // NOLINT: printed number (single precision)

  // The characters the item writes, the trailing blank of a printed number included.
  std::string_view characters() const {
    if (const auto* printed = std::get_if<std::string>(&text_)) return *printed;
    return std::get<std::string_view>(text_);
  }

 private:
  // A text as the caller holds it, or the item's own characters of a printed number.
  std::variant<std::string_view, std::string> text_;
};

}  // namespace fbwidth::output
