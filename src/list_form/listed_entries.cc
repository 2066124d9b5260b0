// SPDX-License-Identifier: MIT
#include "list_form/listed_entries.h"

namespace fbwidth::list_form {

namespace {

bool printable(unsigned char code) {
  return code >= 32 && code <= 125;
}

}  // namespace

std::string caret_notation(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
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

std::string listed_line(std::string_view host_path, std::int64_t line_number,
                        std::string_view entry, std::int16_t line_limit) {
  const std::int64_t length =
      static_cast<std::int64_t>(entry.size()) - scan::unprintable_count(entry);
  std::string line = caret_notation(host_path);
  line += ':' + std::to_string(line_number) + ':' +
          std::to_string(column_beyond_limit(entry, line_limit)) + ": " + std::to_string(length) +
          " > " + std::to_string(line_limit) + ": ";
  line += caret_notation(entry);
  line += '\n';
  return line;
}

void ListedLongEntries::long_entry(std::string_view line) {
  ++counters_.long_entry_count;
  output_.write(listed_line(host_path_, counters_.line_count - lines_before_, line, line_limit_));
}

}  // namespace fbwidth::list_form
