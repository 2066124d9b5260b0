// SPDX-License-Identifier: MIT
// Byte strings made readable for the assertion messages of the tests.
#pragma once

#include <string>
#include <string_view>

namespace fbwidth::test_support {

// The bytes as they are, but every control byte and every byte from 127 on as \xHH.
inline std::string shown(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte >= 127) {
      text += "\\x";
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace fbwidth::test_support
