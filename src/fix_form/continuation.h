// SPDX-License-Identifier: MIT
// The text a continuation line begins with: the one a list already uses for the lines that
// continue its entries, the one given on the command line, or blanks up to the column where
// an entry's description starts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fbwidth::fix_form {

// The continuation text a list's own continuation lines use, most often among them (the
// first found of the most used): the blanks a line following a file entry (or another such
// line) begins with, and a "| " right after them. Empty when the list has none.
std::string continuation_in_list(const std::vector<std::string>& lines);

// Blanks up to the column where an entry's description starts; a tab before it is kept as
// a tab, so the description's column is the same on the screen.
std::string description_indent(std::string_view entry);

// Why a continuation text given for the lists cannot be used under the line limit; empty
// when it can. A text is refused when it is empty or begins with a letter A to Z (the line
// would be a file entry), holds a byte that would end or break the line (carriage return,
// line feed, NUL, the end-of-file mark), or leaves no room within the limit.
std::string continuation_refusal(std::string_view text, std::int16_t line_limit);

// Whether a continuation line beginning with the text has room for at least one character.
bool leaves_room(std::string_view text, std::int16_t line_limit);

}  // namespace fbwidth::fix_form
