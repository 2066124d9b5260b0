// SPDX-License-Identifier: MIT
// DOS names: letter case as DOS knows it (only a to z and A to Z change; every other byte,
// those from 128 on included, stays as it is) and the 8.3 form of a path part.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace fbwidth::platform {

// The upper-case form of a to z; any other byte unchanged.
constexpr char dos_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The lower-case form of A to Z; any other byte unchanged.
constexpr char dos_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with dos_upper applied to every byte.
inline std::string dos_upper(std::string text) {
  for (char& c : text) c = dos_upper(c);
  return text;
}

// The text with dos_lower applied to every byte.
inline std::string dos_lower(std::string text) {
  for (char& c : text) c = dos_lower(c);
  return text;
}

// The 8.3 form of one upper-case path part: its name keeps its first 8 characters and its
// extension (after its one dot) the first 3; an empty extension leaves no dot.
std::string shortened_part(std::string_view part);
// The same, made in `shortened` (its room kept for the next one).
void shorten_part(std::string_view part, std::string& shortened);

// The text of a completed DOS name with its shortened parts: "C:\BBS\SYSTEM.DEF", "C:\" for
// the root. Two names with the same text are the same file.
std::string dos_name_text(const DosName& name);
// The same, made in `text` (its room kept for the next one).
void dos_name_text(const DosName& name, std::string& text);

}  // namespace fbwidth::platform
