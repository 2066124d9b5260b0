// SPDX-License-Identifier: MIT
// The two configuration layouts of a board and the names of their files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fbwidth::config {

inline constexpr std::int16_t kBbsLayoutType = 103;  // SYSTEM.BBS, system1.bbs .. system99.bbs
inline constexpr std::int16_t kDefLayoutType = 110;  // SYSTEM.DEF, system01.dat .. systemFF.dat

// Which layout the board uses and how its area files are read. Layout type 0 while none
// is found.
struct LayoutDescriptor {
  std::int16_t layout_type = 0;
  std::int16_t area_limit = 0;     // highest area number tried, counting from 1
  std::int16_t record_offset = 0;  // 1-based position of the path field in an area record
  std::string extension;           // of every area file name

  bool operator==(const LayoutDescriptor&) const = default;
};

// The SYSTEM.BBS layout: 103, 99 areas, path field at 165, ".bbs".
LayoutDescriptor bbs_layout();
// The SYSTEM.DEF layout: 110, 255 areas, path field at 131, ".dat".
LayoutDescriptor def_layout();

// The probe names: the input path, unchanged, followed by "\system.bbs" or "\system.def".
std::string system_bbs_probe_name(std::string_view input_path);
std::string system_def_probe_name(std::string_view input_path);

}  // namespace fbwidth::config
