// SPDX-License-Identifier: MIT
#include "platform/dos_name.h"

#include <algorithm>

namespace fbwidth::platform {

std::string shortened_part(std::string_view part) {
  const std::size_t dot = part.find('.');
  if (dot == std::string_view::npos) return std::string(part.substr(0, 8));
  std::string result(part.substr(0, std::min<std::size_t>(dot, 8)));
  const std::string_view extension = part.substr(dot + 1, 3);
  if (!extension.empty()) result.append(".").append(extension);
  return result;
}

std::string dos_name_text(const DosName& name) {
  std::string text{name.drive, ':'};
  if (name.parts.empty()) text += '\\';
  for (const NamePart& part : name.parts) text.append("\\").append(part.shortened);
  return text;
}

}  // namespace fbwidth::platform
