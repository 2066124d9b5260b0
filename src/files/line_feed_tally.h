// SPDX-License-Identifier: MIT
// Where the line feeds of a file lie, counted as its pieces pass: lines as an editor counts
// them (each ends at a line feed), so that a long entry is named by the line and column an
// editor jumps to, and the line feeds that follow no carriage return (lines a Linux tool
// added to a DOS list).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fbwidth::files {

// A place in a file as an editor counts it: its line from 1, and the bytes of that line
// before it.
struct EditorPlace {
  std::int64_t line = 1;
  std::int64_t column_offset = 0;
};

class LineFeedTally {
 public:
  // Counts the bytes of the piece from where the count stands up to `upto`.
  void count(const char* piece, std::size_t upto);
  // A new piece follows: its count begins at its first byte.
  void next_piece() { counted_ = 0; }

  // The place of the piece's byte at `at`, counted up to it first (`at` is not before the
  // bytes counted).
  EditorPlace place_at(const char* piece, std::size_t at) {
    count(piece, at);
    return here();
  }
  // The place after the bytes counted.
  EditorPlace here() const { return {line_feeds_ + 1, since_line_feed_}; }
  // The line feeds counted that come directly after no carriage return.
  std::int64_t stray_line_feeds() const { return stray_line_feeds_; }
  // The editor line that the first of them ends, 0 when there is none.
  std::int64_t first_stray_line() const { return first_stray_line_; }

 private:
  std::int64_t line_feeds_ = 0;
  std::int64_t since_line_feed_ = 0;  // the bytes counted after the last line feed
  std::int64_t stray_line_feeds_ = 0;
  std::int64_t first_stray_line_ = 0;
  bool carriage_return_last_ = false;  // the last byte counted is a carriage return
  std::size_t counted_ = 0;            // the bytes of the piece counted
};

// An editor's line and 1-based byte column.
struct LineAndColumn {
  std::int64_t line = 1;
  std::int64_t column = 1;
};

// The editor's line and column of the byte `at` of a line that starts at `start`: the line
// feeds of the line before it begin lines of their own.
LineAndColumn place_in_line(EditorPlace start, std::string_view line, std::size_t at);

}  // namespace fbwidth::files
