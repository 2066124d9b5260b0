// SPDX-License-Identifier: MIT
#include "list_form/listed_entries.h"

#include <algorithm>
#include <charconv>

namespace fbwidth::list_form {

namespace {

bool printable(unsigned char code) {
  return code >= 32 && code <= 125;
}

// Appends the bytes in caret notation.
void append_caret_notation(std::string& text, std::string_view bytes) {
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32) {
      text += '^';
      text += static_cast<char>(code + 64);
    } else if (code == 127) {
      text += "^?";
    } else {
      text += c;
    }
  }
}

// Appends a number in decimal.
void append_number(std::string& text, std::int64_t number) {
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, number);
  text.append(digits, written.ptr);
}

}  // namespace

std::string caret_notation(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  append_caret_notation(text, bytes);
  return text;
}

std::int64_t column_beyond_limit(std::string_view entry, std::int16_t line_limit) {
  if (line_limit < 0) return 1;
  std::int64_t seen = 0;
  for (std::size_t at = 0; at < entry.size(); ++at) {
    if (!printable(static_cast<unsigned char>(entry[at]))) continue;
    if (++seen == line_limit + 1) return static_cast<std::int64_t>(at) + 1;
  }
  // A long entry always has that many; any other line is given the column after its end.
  return static_cast<std::int64_t>(entry.size()) + 1;
}

std::string listed_line(std::string_view host_path, files::LineAndColumn place,
                        std::string_view entry, std::int16_t line_limit) {
  const std::int64_t length =
      static_cast<std::int64_t>(entry.size()) - scan::unprintable_count(entry);
  std::string line = caret_notation(host_path);
  line += ':' + std::to_string(place.line) + ':' + std::to_string(place.column) + ": " +
          std::to_string(length) + " > " + std::to_string(line_limit) + ": ";
  line += caret_notation(entry);
  line += '\n';
  return line;
}

std::string json_string(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "\"";
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code == '"' || code == '\\') {
      text += '\\';
      text += c;
    } else if (code >= 32 && code < 127) {
      text += c;
    } else {
      text += "\\u00";
      text += kHex[code >> 4];
      text += kHex[code & 15];
    }
  }
  return text + '"';
}

std::string json_line(std::string_view host_path, const ListedList& list,
                      files::LineAndColumn place, std::int64_t length, std::int16_t line_limit,
                      std::string_view entry) {
  std::string line = "{\"path\":" + json_string(host_path) + ",\"area\":";
  line += list.area_number > 0 ? std::to_string(list.area_number) : "null";
  line += ",\"dos_path\":";
  line += list.dos_path.empty() ? "null" : json_string(list.dos_path);
  line += ",\"line\":" + std::to_string(place.line) +
          ",\"column\":" + std::to_string(place.column) + ",\"length\":" + std::to_string(length) +
          ",\"limit\":" + std::to_string(line_limit) + ",\"entry\":" + json_string(entry) + "}\n";
  return line;
}

std::string colored_line(std::string_view host_path, files::LineAndColumn place,
                         std::int64_t length, std::int16_t line_limit, std::string_view entry,
                         std::size_t past_limit) {
  static constexpr std::string_view kPath = "\x1b[35m";
  static constexpr std::string_view kNumber = "\x1b[32m";
  static constexpr std::string_view kColon = "\x1b[36m:\x1b[m";
  static constexpr std::string_view kPastLimit = "\x1b[01;31m";
  static constexpr std::string_view kEnd = "\x1b[m";
  past_limit = std::min(past_limit, entry.size());
  std::string line(kPath);
  line += caret_notation(host_path);
  line += kEnd;
  line += kColon;
  line += kNumber;
  line += std::to_string(place.line);
  line += kEnd;
  line += kColon;
  line += kNumber;
  line += std::to_string(place.column);
  line += kEnd;
  line += kColon;
  line += " " + std::to_string(length) + " > " + std::to_string(line_limit) + ": ";
  line += caret_notation(entry.substr(0, past_limit));
  if (past_limit < entry.size()) {
    line += kPastLimit;
    line += caret_notation(entry.substr(past_limit));
    line += kEnd;
  }
  line += '\n';
  return line;
}

void ListedLongEntries::long_entry(std::string_view line) {
  const std::int64_t length =
      static_cast<std::int64_t>(line.size()) - scan::unprintable_count(line);
  // The column's byte, counted from the line's start in the file: the line feeds before it
  // in the entry begin lines of their own.
  const auto at = static_cast<std::size_t>(column_beyond_limit(line, line_limit_) - 1);
  write_listed(files::place_in_line(channels_.line_start(channel_, line), line, at), at, length,
               line, true);
}

void ListedLongEntries::plain_long_entry(std::string_view line) {
  // Every byte is printable: the byte beyond the limit is the limit + 1-th (a long entry has
  // it), and the line has nothing for caret notation (127 is no printable byte).
  const auto size = static_cast<std::int64_t>(line.size());
  const std::int64_t column =
      line_limit_ < 0 ? 1 : std::min<std::int64_t>(line_limit_ + 1, size + 1);
  // No line feed in it: the editor's line is the one it begins on.
  const files::EditorPlace start = channels_.line_start(channel_, line);
  write_listed({start.line, start.column_offset + column}, static_cast<std::size_t>(column - 1),
               size, line, false);
}

void ListedLongEntries::write_listed(files::LineAndColumn place, std::size_t at,
                                     std::int64_t length, std::string_view entry,
                                     bool in_caret_notation) {
  ++counters_.long_entry_count;
  ++listed_count_;
  longest_ = std::max(longest_, length);
  if (style_.json) {
    output_.write(json_line(host_path_, list_, place, length, line_limit_, entry));
    return;
  }
  if (style_.color) {
    output_.write(colored_line(host_path_, place, length, line_limit_, entry, at));
    return;
  }
  listed_.assign(shown_path_);
  listed_ += ':';
  append_number(listed_, place.line);
  listed_ += ':';
  append_number(listed_, place.column);
  listed_ += ": ";
  append_number(listed_, length);
  listed_ += limit_text_;
  if (in_caret_notation) {
    append_caret_notation(listed_, entry);
  } else {
    listed_ += entry;
  }
  listed_ += '\n';
  output_.write(listed_);
}

}  // namespace fbwidth::list_form
