// SPDX-License-Identifier: MIT
#include "output/glyphs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace fbwidth::output {
namespace {

// Decodes one UTF-8 sequence; -1 when it is not a well-formed sequence of one code point.
long decode_single(std::string_view bytes) {
  // Without this the read of bytes[0] below would be out of range.
  if (bytes.empty()) return -1;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  // A lead of 0x80 to 0xBF is a continuation byte and gets length 0, which the next line refuses
  // along with missing or surplus bytes.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || length != bytes.size()) return -1;
  // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  // For C3 87 the lead gives 3, and the loop makes it (3 << 6) | 7 = 0xC7.
  long code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    // A continuation byte has 10 as its top two bits; the other six carry the code.
    if ((next & 0xC0) != 0x80) return -1;
    code = (code << 6) | (next & 0x3F);
  }
  return code;
}

TEST(Glyphs, KnownBytesShowTheirCodePageGlyph) {
  static const struct {
    int byte;
    const char* utf8;
    char plain;
  } kCases[] = {
      {0, " ", ' '},   {1, "☺", '?'},        {7, "•", '?'},   {9, "○", '?'},   {10, "◙", '?'},
      {13, "♪", '?'},  {26, "→", '?'},       {27, "←", '?'},  {31, "▼", '?'},  {32, " ", ' '},
      {65, "A", 'A'},  {126, "~", '~'},      {127, "⌂", '?'}, {128, "Ç", '?'}, {155, "¢", '?'},
      {176, "░", '?'}, {196, "─", '?'},      {219, "█", '?'}, {225, "ß", '?'}, {227, "π", '?'},
      {254, "■", '?'}, {255, "\u00a0", '?'},
  };
  for (const auto& c : kCases) {
    const auto byte = static_cast<unsigned char>(c.byte);
    EXPECT_EQ(utf8_glyph(byte), c.utf8) << "byte " << c.byte;
    EXPECT_EQ(plain_glyph(byte), c.plain) << "byte " << c.byte;
  }
}

TEST(Glyphs, NoByteLeavesAsAControlOrEscapeByte) {
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<unsigned char>(value);
    const long code = decode_single(utf8_glyph(byte));
    // A malformed glyph decodes to -1, so it fails here too.
    EXPECT_GE(code, 0x20) << "byte " << value;
    // 0x80 to 0x9F are well-formed in UTF-8 but are still control characters, which the lower
    // bound alone would let through.
    EXPECT_FALSE(code >= 0x7F && code <= 0x9F) << "byte " << value << " gives C1/DEL";
    const auto plain = static_cast<unsigned char>(plain_glyph(byte));
    EXPECT_TRUE(plain >= 0x20 && plain < 0x7F) << "byte " << value;
    if (value >= 32 && value < 127) {
      EXPECT_EQ(utf8_glyph(byte), std::string(1, static_cast<char>(value))) << "byte " << value;
      EXPECT_EQ(plain, value) << "byte " << value;
    }
  }
}

TEST(Glyphs, HighBytesAreDistinctCharacters) {
  // 128 to 255 are 128 different characters of the code page, none plain ASCII.
  std::set<std::string_view> seen;
  for (int value = 128; value < 256; ++value) {
    std::string_view glyph = utf8_glyph(static_cast<unsigned char>(value));
    // 0xA0 is the no-break space of byte 255, the lowest code allowed here.
    EXPECT_GE(decode_single(glyph), 0xA0) << "byte " << value;
    // The set compares the characters, not the addresses, so a glyph entered twice in the table is
    // caught.
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << value << " repeats " << glyph;
  }
}

TEST(Glyphs, AppendFollowsTheTerminalsCharacterSet) {
  std::string utf8;
  std::string plain;
  // The cast below matters where char is signed: 0xE9 would be negative there, while the table
  // needs 233.
  for (char byte : std::string("a\x1b[2J\a\xe9")) {
    append_glyph(utf8, static_cast<unsigned char>(byte), true);
    append_glyph(plain, static_cast<unsigned char>(byte), false);
  }
  EXPECT_EQ(utf8, "a←[2J•Θ");
  EXPECT_EQ(plain, "a?[2J??");
}

}  // namespace
}  // namespace fbwidth::output
