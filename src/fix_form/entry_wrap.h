// SPDX-License-Identifier: MIT
// One long entry wrapped within the line limit: its file name and as much of its
// description as fits on the first line, the rest on continuation lines right after it.
// Lengths are counted as the scan counts them (printable characters), so none of the lines
// is a long entry afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fbwidth::fix_form {

// The number of characters of a text that the long-entry rule counts: its length minus its
// unprintable count.
std::int64_t printable_length(std::string_view text);

// Where an entry's file name ends: at its first blank or tab (or its end).
std::size_t file_name_end(std::string_view entry);

// Where an entry's description begins: after its file name and the blanks and tabs that
// follow it (the entry's end when it has none).
std::size_t description_start(std::string_view entry);

// The lines an entry becomes under the line limit: the first holds the file name, each
// continuation line begins with `continuation`. Every line's printable length is within the
// limit. Words stay whole and in order, broken only after the last blank that fits; a word
// longer than the room is broken where the room ends. Only the blanks at a break go, and
// trailing blanks only as far as they do not fit. None when the entry cannot be wrapped:
// a limit below 1, a file name longer than the limit, or continuation lines needed and the
// continuation text leaving no room on them.
std::optional<std::vector<std::string>> wrap_entry(std::string_view entry, std::int16_t line_limit,
                                                   std::string_view continuation);

}  // namespace fbwidth::fix_form
