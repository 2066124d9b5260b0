// SPDX-License-Identifier: MIT
#include "files/line_feed_tally.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace fbwidth::files {
namespace {

// The place of every byte as an editor counts it, looked for the plain way.
EditorPlace plain_place(const std::string& bytes, std::size_t at) {
  EditorPlace place;
  for (std::size_t i = 0; i < at; ++i) {
    if (bytes[i] == '\n') {
      ++place.line;
      place.column_offset = 0;
    } else {
      ++place.column_offset;
    }
  }
  return place;
}

// The editor line the first line feed after no carriage return ends, 0 for none.
std::int64_t plain_first_stray(const std::string& bytes) {
  std::int64_t line = 1;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    if (i == 0 || bytes[i - 1] != '\r') return line;
    ++line;
  }
  return 0;
}

// Random carriage returns, line feeds and letters, passed in pieces of every size from 1 to
// 9 and asked at random places of each piece: the same places as counted the plain way.
TEST(LineFeedTally, CountsAsAnEditorInPiecesOfEverySize) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    const std::size_t size = random() % 300;
    for (std::size_t i = 0; i < size; ++i) bytes += "\r\n\r\naaaaa"[random() % 9];
    for (std::size_t piece_size = 1; piece_size <= 9; ++piece_size) {
      LineFeedTally tally;
      for (std::size_t piece = 0; piece < bytes.size(); piece += piece_size) {
        const std::size_t end = std::min(bytes.size(), piece + piece_size);
        tally.next_piece();
        const std::size_t asked = piece + random() % (end - piece + 1);
        const EditorPlace place = tally.place_at(bytes.data() + piece, asked - piece);
        const EditorPlace expected = plain_place(bytes, asked);
        ASSERT_EQ(place.line, expected.line) << bytes.size() << " at " << asked;
        ASSERT_EQ(place.column_offset, expected.column_offset) << bytes.size() << " at " << asked;
        tally.count(bytes.data() + piece, end - piece);
      }
      EXPECT_EQ(tally.here().line, plain_place(bytes, bytes.size()).line);
      EXPECT_EQ(tally.first_stray_line(), plain_first_stray(bytes)) << bytes.size();
    }
  }
}

TEST(LineFeedTally, PlaceInALine) {
  struct Case {
    const char* name;
    EditorPlace start;
    std::string line;
    std::size_t at;
    std::int64_t line_number;
    std::int64_t column;
  };
  const Case cases[] = {
      {"a line of its own", {4, 0}, "ABCDEF", 3, 4, 4},
      {"after a carriage return alone on the same line", {1, 10}, "ABCDEF", 3, 1, 14},
      {"after line feeds within the line", {2, 5}, "AB\nCD\nEFGH", 8, 4, 3},
      {"on the line feed's own line", {2, 5}, "AB\nCD", 1, 2, 7},
  };
  for (const Case& c : cases) {
    const LineAndColumn place = place_in_line(c.start, c.line, c.at);
    EXPECT_EQ(place.line, c.line_number) << c.name;
    EXPECT_EQ(place.column, c.column) << c.name;
  }
}

}  // namespace
}  // namespace fbwidth::files
