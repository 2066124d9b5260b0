// SPDX-License-Identifier: MIT
#include "fix_form/unified_diff.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace fbwidth::fix_form {

namespace {

constexpr std::size_t kContextLines = 3;
constexpr std::string_view kNoNewline = "\\ No newline at end of file\n";

// Where each line (what ends at a line feed, and what follows the last one) begins, and the
// end of the bytes after the last.
std::vector<std::size_t> line_starts(std::string_view bytes) {
  std::vector<std::size_t> starts{0};
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos;
       at = bytes.find('\n', at + 1)) {
    starts.push_back(at + 1);
  }
  if (starts.back() == bytes.size() && starts.size() > 1) {
    starts.back() = bytes.size();  // no line after the last line feed
  } else {
    starts.push_back(bytes.size());
  }
  return starts;
}

// The line that holds a byte offset.
std::size_t line_of(const std::vector<std::size_t>& starts, std::size_t offset) {
  return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                  starts.begin()) -
         1;
}

// A changed stretch of whole lines: [old_first, old_end) of the old list's lines became
// [new_first, new_end) of the new list's.
struct Change {
  std::size_t old_first, old_end, new_first, new_end;
};

// The lines of a list, one per line with its prefix.
class Lines {
 public:
  explicit Lines(std::string_view bytes) : bytes_(bytes), starts_(line_starts(bytes)) {}

  std::size_t count() const { return starts_.size() - 1; }
  const std::vector<std::size_t>& starts() const { return starts_; }

  void show(std::string& diff, char prefix, std::size_t first, std::size_t end) const {
    for (std::size_t line = first; line < end; ++line) {
      diff += prefix;
      diff += bytes_.substr(starts_[line], starts_[line + 1] - starts_[line]);
      if (diff.back() != '\n') {
        diff += '\n';
        diff += kNoNewline;
      }
    }
  }

 private:
  std::string_view bytes_;
  std::vector<std::size_t> starts_;
};

// "START,COUNT", or "START" for a count of 1, as diff -u writes a hunk's range.
std::string range(std::size_t first, std::size_t count) {
  const std::size_t start = count == 0 ? first : first + 1;
  return count == 1 ? std::to_string(start) : std::to_string(start) + ',' + std::to_string(count);
}

}  // namespace

std::string diff_name(std::string_view name) {
  const bool plain = !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code <= ' ' || code >= 127 || c == '"' || c == '\\';
  });
  if (plain) return std::string(name);
  std::string quoted = "\"";
  for (const char c : name) {
    const auto code = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        if (code < ' ' || code >= 127) {
          char octal[5];
          std::snprintf(octal, sizeof octal, "\\%03o", code);
          quoted += octal;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + '"';
}

std::string unified_diff(std::string_view name, std::string_view old_bytes,
                         std::string_view new_bytes, const std::vector<Replacement>& replacements) {
  if (replacements.empty()) return {};
  const Lines old_lines(old_bytes);
  const Lines new_lines(new_bytes);

  // Each replacement widened to whole lines on both sides: the bytes before it on its
  // first line and after it up to a line end are the same in both lists.
  std::vector<Change> changes;
  std::ptrdiff_t shift = 0;  // new offset minus old offset after the replacements so far
  for (const Replacement& replacement : replacements) {
    const std::size_t new_begin =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(replacement.old_begin) + shift);
    const std::size_t new_end = new_begin + replacement.bytes.size();
    shift += static_cast<std::ptrdiff_t>(replacement.bytes.size()) -
             static_cast<std::ptrdiff_t>(replacement.old_end - replacement.old_begin);
    Change change{line_of(old_lines.starts(), replacement.old_begin), 0,
                  line_of(new_lines.starts(), new_begin), 0};
    // The first line not touched: after the line end that closes both sides.
    const bool old_closed = replacement.old_end == 0 || old_bytes[replacement.old_end - 1] == '\n';
    const bool new_closed = new_end == 0 || new_bytes[new_end - 1] == '\n';
    if (old_closed && new_closed) {
      change.old_end = line_of(old_lines.starts(), replacement.old_end);
      change.new_end = line_of(new_lines.starts(), new_end);
    } else {
      change.old_end = line_of(old_lines.starts(), replacement.old_end) + 1;
      change.new_end = line_of(new_lines.starts(), new_end) + 1;
    }
    change.old_end = std::min(change.old_end, old_lines.count());
    change.new_end = std::min(change.new_end, new_lines.count());
    if (!changes.empty() && change.old_first <= changes.back().old_end) {
      changes.back().old_end = std::max(changes.back().old_end, change.old_end);
      changes.back().new_end = std::max(changes.back().new_end, change.new_end);
    } else {
      changes.push_back(change);
    }
  }

  std::string diff = "--- " + diff_name(name) + "\n+++ " + diff_name(name) + "\n";
  for (std::size_t first = 0; first < changes.size();) {
    // One hunk: the changes whose unchanged lines between them fit in its context.
    std::size_t last = first;
    while (last + 1 < changes.size() &&
           changes[last + 1].old_first - changes[last].old_end <= 2 * kContextLines) {
      ++last;
    }
    const std::size_t before = std::min(kContextLines, changes[first].old_first);
    const std::size_t after = std::min(kContextLines, old_lines.count() - changes[last].old_end);
    const std::size_t old_start = changes[first].old_first - before;
    const std::size_t new_start = changes[first].new_first - before;
    const std::size_t old_count = changes[last].old_end + after - old_start;
    const std::size_t new_count = changes[last].new_end + after - new_start;
    diff += "@@ -" + range(old_start, old_count) + " +" + range(new_start, new_count) + " @@\n";
    old_lines.show(diff, ' ', old_start, changes[first].old_first);
    for (std::size_t at = first; at <= last; ++at) {
      const Change& change = changes[at];
      old_lines.show(diff, '-', change.old_first, change.old_end);
      new_lines.show(diff, '+', change.new_first, change.new_end);
      const std::size_t context_end =
          at < last ? changes[at + 1].old_first : change.old_end + after;
      old_lines.show(diff, ' ', change.old_end, context_end);
    }
    first = last + 1;
  }
  return diff;
}

}  // namespace fbwidth::fix_form
