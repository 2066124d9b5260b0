// SPDX-License-Identifier: MIT
// Where the line feeds of a file lie, counted as its pieces pass: lines as an editor counts
// them (each ends at a line feed), so that a long entry is named by the line and column an
// editor jumps to, and the line feeds that follow no carriage return (lines a Linux tool
// added to a DOS list).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/line_blocks.h"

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
  // The editor line that the first line feed directly after no carriage return ends, 0 when
  // there is none.
  std::int64_t first_stray_line() const { return first_stray_line_; }
  // Whether the last byte counted is a carriage return.
  bool carriage_return_last() const { return carriage_return_last_; }

  // The block scanner goes over the piece from `from` on and counts the line feeds of the
  // blocks it passes (PassedLineFeeds): the tally counts up to `from` first, and then takes
  // the scanner's counts for those bytes instead of reading them again.
  void begin_pass(const char* piece, std::size_t from);
  // While the pass goes on: the place of the byte at `at` of the pass (not before the bytes
  // counted), found from the scanner's count at the line it hands on.
  EditorPlace place_in_pass(const char* piece, std::size_t at, const PassedLineFeeds& passed);
  // The same for a byte of a line that holds no line feed: none lies between it and the
  // line's carriage return, and none is looked for.
  EditorPlace place_in_pass_without_line_feed(const char* piece, std::size_t at,
                                              const PassedLineFeeds& passed) {
    move_to(piece, at, pass_start_.line_feeds + passed.before_line_end);
    return here();
  }
  // The pass ended at `next` (where the next line starts) with the scanner's counts: the
  // count stands at `next`.
  void end_pass(const char* piece, std::size_t next, const PassedLineFeeds& passed);
  // The pass failed: the count goes back to where the pass began.
  void abandon_pass();
  bool in_pass() const { return in_pass_; }

 private:
  struct Count {
    std::int64_t line_feeds = 0;
    std::int64_t since_line_feed = 0;   // the bytes counted after the last line feed
    bool carriage_return_last = false;  // the last byte counted is a carriage return
    std::size_t counted = 0;            // the bytes of the piece counted
  };

  // Counts the piece's bytes up to `upto` one by one; the first line feed after no carriage
  // return is looked for only when `strays` says so.
  void count_bytes(const char* piece, std::size_t upto, bool strays);
  // Moves the count to `at` (not before the bytes counted), given the line feeds before it.
  void move_to(const char* piece, std::size_t at, std::int64_t line_feeds) {
    if (at <= counted_) return;
    if (line_feeds == line_feeds_) {
      since_line_feed_ += static_cast<std::int64_t>(at - counted_);
    } else {
      // The last line feed before `at` lies after the bytes counted: in a list of lines that
      // end with a carriage return and a line feed, the byte before.
      std::size_t last = at - 1;
      while (last > counted_ && piece[last] != '\n') --last;
      since_line_feed_ = static_cast<std::int64_t>(at - last - 1);
    }
    line_feeds_ = line_feeds;
    carriage_return_last_ = piece[at - 1] == '\r';
    counted_ = at;
  }

  std::int64_t line_feeds_ = 0;
  std::int64_t since_line_feed_ = 0;
  std::int64_t first_stray_line_ = 0;
  bool carriage_return_last_ = false;
  std::size_t counted_ = 0;
  // The count where the pass began, while one goes on.
  bool in_pass_ = false;
  Count pass_start_;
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
