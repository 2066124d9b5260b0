// One item of an output statement: a text written unchanged, or a number written as its
// printed number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fbwidth::output {

class Item {
 public:
  Item(std::string_view text) : text_(text) {}    // NOLINT: texts are items as they stand
  Item(const char* text) : text_(text) {}         // NOLINT
  Item(const std::string& text) : text_(text) {}  // NOLINT
  Item(std::int16_t number);                      // NOLINT: printed number
  Item(std::int32_t number);                      // NOLINT: printed number
  Item(std::int64_t number);                      // NOLINT: printed number
  Item(float number);                             // NOLINT: printed number (single precision)

  Item(const Item& other) { *this = other; }
  Item& operator=(const Item& other) {
    if (this == &other) return *this;
    is_number_ = other.is_number_;
    number_ = other.number_;
    text_ = is_number_ ? std::string_view(number_) : other.text_;
    return *this;
  }

  // The characters the item writes, the trailing blank of a printed number included.
  std::string_view characters() const { return text_; }

 private:
  bool is_number_ = false;
  std::string number_;
  std::string_view text_;
};

}  // namespace fbwidth::output
