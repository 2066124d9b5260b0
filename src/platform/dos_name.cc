// SPDX-License-Identifier: MIT
#include "platform/dos_name.h"

#include <algorithm>

namespace fbwidth::platform {

// Builds the 8.3 form of path parts and the text of whole DOS names. The functions that return a
// string wrap those that fill the caller's string, which replace its old contents.
std::string shortened_part(std::string_view part) {
  std::string shortened;
  shorten_part(part, shortened);
  return shortened;
}

void shorten_part(std::string_view part, std::string& shortened) {
  const std::size_t dot = part.find('.');
  if (dot == std::string_view::npos) {
    shortened.assign(part.substr(0, 8));
    return;
  }
  shortened.assign(part.substr(0, std::min<std::size_t>(dot, 8)));
  // For a trailing dot, as in "README.", this is empty and the dot is dropped; "REPORT.TEXT" gives
  // "REPORT.TEX".
  const std::string_view extension = part.substr(dot + 1, 3);
  if (!extension.empty()) shortened.append(1, '.').append(extension);
}

std::string dos_name_text(const DosName& name) {
  std::string text;
  dos_name_text(name, text);
  return text;
}

void dos_name_text(const DosName& name, std::string& text) {
  text.assign({name.drive, ':'});
  if (name.parts.empty()) text += '\\';
  for (const NamePart& part : name.parts) text.append(1, '\\').append(part.shortened);
}

}  // namespace fbwidth::platform
