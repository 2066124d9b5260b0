// SPDX-License-Identifier: MIT
// The screen when the standard output is redirected to a file or a pipe: the characters
// of screen statements as a plain byte stream. Every byte goes out as it is, except that
// each carriage return and each line feed is written as carriage return, line feed. No
// colour, nothing broken at column 80.
//
// The line-fit rule still applies, with the column counted in the stream at width 80:
// after a line end the column is 1, a tab moves it to the next tab column (9, 17, 25, ...)
// and every other byte, control bytes such as the bell included, counts one column.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "output/screen.h"
#include "platform/platform.h"

namespace fbwidth::output {

class StreamScreen : public Screen {
 public:
  // The columns a line of the stream has for the line-fit rule.
  static constexpr std::int64_t kWidth = 80;

  // A byte stream written through the terminal's buffered writes.
  explicit StreamScreen(platform::Terminal& terminal);

  using Screen::set_colour;
  // Checks the colour pair (code 5 when out of range); nothing is written.
  void set_colour(int foreground, int background) override;
  // Nothing: the stream has no display to clear.
  void clear() override;
  void statement(std::initializer_list<Item> items, LineEnd line_end) override;
  // The text and its line end into the stream at once: nothing in it is a line end or a tab.
  void plain_line(std::string_view text) override;
  // Byte 7 into the stream.
  void bell() override;
  void flush() override;
  void finish() override;

  // The column of the stream the next byte lands in, 1 after a line end.
  std::int64_t column() const { return column_; }

 private:
  // Writes an item's bytes, CR and LF each as CR LF, and counts the column.
  void write_characters(std::string_view characters);
  // Moves the column over bytes written that hold no line end.
  void count_columns(std::string_view characters);
  void line_end();

  platform::Terminal& terminal_;
  std::int64_t column_ = 1;
};

}  // namespace fbwidth::output
