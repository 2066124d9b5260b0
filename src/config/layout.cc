// SPDX-License-Identifier: MIT
#include "config/layout.h"

namespace fbwidth::config {

// Supplies the fixed values of the two layouts and the probe names, made by plain appending, so a
// trailing backslash in the input path doubles.
LayoutDescriptor bbs_layout() {
  return {kBbsLayoutType, 99, 165, ".bbs"};
}

LayoutDescriptor def_layout() {
  return {kDefLayoutType, 255, 131, ".dat"};
}

std::string system_bbs_probe_name(std::string_view input_path) {
  return std::string(input_path) + "\\system.bbs";
}

std::string system_def_probe_name(std::string_view input_path) {
  return std::string(input_path) + "\\system.def";
}

}  // namespace fbwidth::config
