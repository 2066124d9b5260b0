// SPDX-License-Identifier: MIT
// The glyphs a terminal shows for the bytes of the screen: code page 437, the character set
// of the DOS display. No byte ever leaves as a control or escape byte of its own.
#pragma once

#include <string>
#include <string_view>

namespace fbwidth::output {

// The code page 437 glyph of a byte as UTF-8: 0 as a blank, 1 to 31 and 127 as the
// display's symbols (smiley, notes, arrows, house), 128 to 255 as the code page's letters,
// box drawing and mathematical signs.
std::string_view utf8_glyph(unsigned char byte);

// The glyph for a terminal without UTF-8: 32 to 126 as themselves, 0 as a blank, every
// other byte "?".
char plain_glyph(unsigned char byte);

// Appends the glyph of a byte in the form the terminal shows.
void append_glyph(std::string& out, unsigned char byte, bool utf8);

}  // namespace fbwidth::output
