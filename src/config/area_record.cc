// SPDX-License-Identifier: MIT
#include "config/area_record.h"

#include <charconv>

namespace fbwidth::config {

// Builds the names of a board's area files and turns the head of an area record into the path of
// its files list. For one area, path_text cuts the field out of the head, directory_of shortens it
// to a directory, usable_directory judges that, and files_list_path appends the list name. No
// state is kept between calls, but path_text and directory_of return views into the caller's
// bytes, which must outlive them.
std::string area_number_text(std::int16_t layout_type, std::int16_t area_number) {
  char text[16];
  char* end = text;
  if (layout_type == kDefLayoutType) {
    // At least two hexadecimal digits, in upper case.
    end = std::to_chars(text, text + sizeof text, static_cast<unsigned>(area_number), 16).ptr;
    for (char* c = text; c != end; ++c) {
      if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
    }
    // A single digit moves right to make room for the zero: 10 gives "A", then "0A", while 26 is
    // already "1A".
    if (end - text == 1) {
      text[1] = text[0];
      text[0] = '0';
      end = text + 2;
    }
  } else {
    end = std::to_chars(text, text + sizeof text, static_cast<int>(area_number)).ptr;
  }
  return std::string(text, end);
}

std::string area_file_name(std::string_view input_path, const LayoutDescriptor& layout,
                           std::int16_t area_number) {
  std::string name;
  area_file_name(input_path, layout, area_number, name);
  return name;
}

void area_file_name(std::string_view input_path, const LayoutDescriptor& layout,
                    std::int16_t area_number, std::string& name) {
  name.assign(input_path);
  name += "\\system";
  name += area_number_text(layout.layout_type, area_number);
  name += layout.extension;
}

bool is_configuration_file_name(std::string_view name) {
  std::string lower;
  for (const char c : name) {
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (lower == "system.bbs" || lower == "system.def") return true;
  for (const LayoutDescriptor& layout : {bbs_layout(), def_layout()}) {
    for (std::int16_t area = 1; area <= layout.area_limit; ++area) {
      // The empty input path gives "\system01.dat"; dropping its first character leaves a bare
      // file name to compare.
      std::string area_file = area_file_name("", layout, area).substr(1);
      for (char& c : area_file) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      if (area_file == lower) return true;
    }
  }
  return false;
}

int required_head_size(const LayoutDescriptor& layout) {
  // The offset counts from 1, so 131 + 20 = 151 takes in 21 bytes of the path field.
  return layout.record_offset + 20;
}

std::string_view path_text(std::string_view head, const LayoutDescriptor& layout) {
  const std::size_t start = static_cast<std::size_t>(layout.record_offset - 1);
  // A head that ends before the field gives an empty text; without this check, substr would throw
  // for a start beyond the end.
  if (start >= head.size()) return {};
  std::string_view text = head.substr(start, kPathTextLimit);
  return text.substr(0, text.find('\0'));
}

std::string_view directory_of(std::string_view path_text) {
  const std::size_t last = path_text.rfind('\\');
  // "FILES" gives "F", which usable_directory then refuses; an empty text stays empty.
  if (last == std::string_view::npos) return path_text.substr(0, 1);
  return path_text.substr(0, last + 1);
}

bool usable_directory(std::string_view directory) {
  return directory.size() >= 3;
}

std::string files_list_path(std::string_view directory) {
  std::string path;
  files_list_path(directory, path);
  return path;
}

void files_list_path(std::string_view directory, std::string& path) {
  path.assign(directory);
  path += "files.bbs";
}

bool has_drive_colon(std::string_view files_list_path) {
  return files_list_path.size() >= 2 && files_list_path[1] == ':';
}

}  // namespace fbwidth::config
