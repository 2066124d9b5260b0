// SPDX-License-Identifier: MIT
#include "output/glyphs.h"

namespace fbwidth::output {

namespace {

// The printable ASCII range, each byte drawn as itself.
constexpr char kAscii[] =
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

// Bytes 0 to 31: 0 is a blank cell, 1 to 31 the display's symbols.
constexpr std::string_view kLow[32] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
};

// Bytes 127 to 255.
constexpr std::string_view kHigh[129] = {
    "⌂",                                                                                  // 127
    "Ç",      "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 128
    "É",      "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 144
    "á",      "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // 160
    "░",      "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // 176
    "└",      "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // 192
    "╨",      "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // 208
    "α",      "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // 224
    "≡",      "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■",
    "\u00a0",  // 240; 255 is the no-break space
};

}  // namespace

// The three tables meet without a gap: 31 is the last entry of kLow, 32 the first of kAscii, 127
// the first of kHigh. The view points into constant tables, so it stays valid for the whole run.
std::string_view utf8_glyph(unsigned char byte) {
  if (byte < 32) return kLow[byte];
  // The length 1 is needed because kAscii is one long string: a view made from the pointer alone
  // would run on to its end. Byte 65 takes index 33, "A".
  if (byte < 127) return std::string_view(&kAscii[byte - 32], 1);
  // Byte 255 gives index 128, the last of the 129 entries.
  return kHigh[byte - 127];
}

// 127 is left out of the range because it is the DEL control in ASCII.
char plain_glyph(unsigned char byte) {
  if (byte == 0) return ' ';
  if (byte >= 32 && byte < 127) return static_cast<char>(byte);
  return '?';
}

// One byte in is one character out, but with utf8 set it can add up to three bytes, so the length
// of out is no column count.
void append_glyph(std::string& out, unsigned char byte, bool utf8) {
  if (utf8) {
    out += utf8_glyph(byte);
  } else {
    out += plain_glyph(byte);
  }
}

}  // namespace fbwidth::output
