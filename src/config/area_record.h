// SPDX-License-Identifier: MIT
// The area files of a board: their names, and the files-list directory taken from the head
// of an area record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/layout.h"

namespace fbwidth::config {

// The most bytes of the path text taken from the record offset on.
inline constexpr std::size_t kPathTextLimit = 50;
// How many bytes beyond the required head are read when the area file has them, so that a
// path text of up to 50 bytes can be seen whole.
inline constexpr int kPathTextExtra = 29;

// Steps 640 to 660: "7" or "42" in the SYSTEM.BBS layout, "07" or "2A" in the SYSTEM.DEF
// layout.
std::string area_number_text(std::int16_t layout_type, std::int16_t area_number);

// Step 670: input path (unchanged) + "\system" + area number text + extension.
std::string area_file_name(std::string_view input_path, const LayoutDescriptor& layout,
                           std::int16_t area_number);
// The same, made in `name` (its room kept from the area before).
void area_file_name(std::string_view input_path, const LayoutDescriptor& layout,
                    std::int16_t area_number, std::string& name);

// Whether a file name (letter case ignored) is one of a board's configuration files:
// SYSTEM.BBS, SYSTEM.DEF or an area file of either layout.
bool is_configuration_file_name(std::string_view name);

// How many bytes of the area file the head read requires (record offset + 20).
int required_head_size(const LayoutDescriptor& layout);

// Step 700: the path text: the bytes of the head from the record offset up to, not
// including, the first NUL, at most 50 bytes.
std::string_view path_text(std::string_view head, const LayoutDescriptor& layout);

// Steps 710 to 733: the path text cut just after its last backslash; its first character
// alone when it has none.
std::string_view directory_of(std::string_view path_text);

// Step 740: whether a directory is long enough to be used (3 characters or more).
bool usable_directory(std::string_view directory);

// Step 750: directory + "files.bbs".
std::string files_list_path(std::string_view directory);
// The same, made in `path` (its room kept from the area before).
void files_list_path(std::string_view directory, std::string& path);

// Step 780: whether a files-list path has ":" as its second character.
bool has_drive_colon(std::string_view files_list_path);

}  // namespace fbwidth::config
