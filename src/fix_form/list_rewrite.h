// SPDX-License-Identifier: MIT
// A whole files list rewritten with its long entries wrapped: the lines are read exactly as
// the scan reads them (read one line over the list's bytes), only long file entries change,
// and every other byte stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fbwidth::fix_form {

// One stretch of the list replaced: the bytes [old_begin, old_end) of the old list become
// `bytes`.
struct Replacement {
  std::size_t old_begin = 0;
  std::size_t old_end = 0;
  std::string bytes;
};

// A long entry left as it is, since it cannot be wrapped within the limit: its line
// (numbered as the scan counts lines) and the entry as the scan reads it.
struct LeftEntry {
  std::int64_t line = 0;
  std::string entry;

  bool operator==(const LeftEntry&) const = default;
};

// What the rewrite of one list found and made.
struct ListRewrite {
  // The list holds line feeds without carriage returns among its lines: nothing is changed.
  bool stray_line_feeds = false;
  std::int64_t first_stray_line_feed_line = 0;  // the line holding the first of them
  std::vector<Replacement> replacements;        // in the order of the list, none overlapping
  std::string bytes;                            // the new list (the old one when unchanged)
  std::int64_t entries_wrapped = 0;
  std::int64_t lines_added = 0;
  std::vector<LeftEntry> unwrappable;  // the long entries left as they are

  bool changed() const { return !replacements.empty(); }
};

// The list's bytes with each long entry wrapped under the line limit. Continuation lines
// begin with `continuation` when one is given, else with the text the list's own
// continuation lines use where it leaves room, else with blanks to the entry's description.
// A new line ends as the entry's line ends (as the list's first line ends, after a last line
// without a line end). Raises what read one line raises (5 for a line over 32766 bytes,
// 14 when no memory is left for a line).
ListRewrite rewrite_list(std::string_view bytes, std::int16_t line_limit,
                         const std::optional<std::string>& continuation);

}  // namespace fbwidth::fix_form
