// SPDX-License-Identifier: MIT
#include "fix_form/continuation.h"

#include <algorithm>
#include <map>

#include "files/end_of_file_mark.h"
#include "fix_form/entry_wrap.h"

namespace fbwidth::fix_form {

namespace {

// Finds, builds and checks the text that continuation lines begin with. The scan of a list carries
// one flag from line to line, so a line is tallied only right after a file entry or another
// continuation line. The indent and the refusal reason are worked out from a single text and share
// no state with the scan, but the refusal uses the same A to Z test as the scan.
bool is_file_entry_start(char first) {
  return first >= 'A' && first <= 'Z';
}

// The continuation text a line that continues an entry begins with; empty when the line is
// no such line (it does not begin with a blank, or holds nothing after its blanks).
std::string continuation_of(std::string_view line) {
  const std::size_t text_start = line.find_first_not_of(' ');
  if (text_start == 0 || text_start == std::string_view::npos) return {};
  std::string_view text = line.substr(0, text_start);
  const std::string_view rest = line.substr(text_start);
  // The bar joins the text only when a blank and then something else follow it: "  | more" gives "
  // | ", while "  |more" gives just the two blanks.
  if (rest.starts_with("| ") && rest.find_first_not_of(' ', 2) != std::string_view::npos) {
    text = line.substr(0, text_start + 2);
  }
  return std::string(text);
}

}  // namespace

std::string continuation_in_list(const std::vector<std::string>& lines) {
  std::map<std::string, std::size_t> uses;
  std::vector<std::string> in_order;
  bool continues_entry = false;  // the line before is a file entry or continues one
  for (const std::string& line : lines) {
    if (line.empty()) {
      continues_entry = false;
      continue;
    }
    if (is_file_entry_start(line[0])) {
      continues_entry = true;
      continue;
    }
    std::string text = continues_entry ? continuation_of(line) : std::string();
    continues_entry = !text.empty();
    if (text.empty()) continue;
    // The map sorts its keys, so the order of finding is kept apart for the tie below.
    if (uses[text]++ == 0) in_order.push_back(std::move(text));
  }
  std::string most_used;
  std::size_t most = 0;
  for (const std::string& text : in_order) {
    // Strictly greater, so on equal counts the text found first stays.
    if (uses[text] > most) {
      most = uses[text];
      most_used = text;
    }
  }
  return most_used;
}

std::string description_indent(std::string_view entry) {
  std::string indent(entry.substr(0, description_start(entry)));
  std::replace_if(
      indent.begin(), indent.end(), [](char c) { return c != '\t'; }, ' ');
  return indent;
}

bool leaves_room(std::string_view text, std::int16_t line_limit) {
  return printable_length(text) < line_limit;
}

std::string continuation_refusal(std::string_view text, std::int16_t line_limit) {
  if (text.empty()) return "it is empty, so a continued word would begin the line";
  if (is_file_entry_start(text[0])) {
    return "it begins with a letter A to Z, which makes a line a file entry";
  }
  // The length 3 is given because a view made from the bare literal would end before its NUL.
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
      text.find(files::kEndOfFileMark) != std::string_view::npos) {
    return "it holds a carriage return, a line feed, a NUL or the end-of-file mark (byte 26)";
  }
  if (!leaves_room(text, line_limit)) {
    return "it leaves no room within the line limit of " + std::to_string(line_limit);
  }
  return {};
}

}  // namespace fbwidth::fix_form
