// SPDX-License-Identifier: MIT
// A screen and a report sink that keep what they are given, for the tests of the code that
// writes statements.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "output/item.h"
#include "output/report.h"
#include "output/screen.h"

namespace fbwidth::output {

// The calls made on a recording screen and a recording sink that share it, in the order
// made: "colour 7/1", "clear", "screen A B line end" (each item after a blank), "bell",
// "report X", "report line end".
using CallLog = std::vector<std::string>;

// A screen that keeps each statement with the colour it was written in.
class RecordingScreen : public Screen {
 public:
  // One statement: its items' characters joined; a bell is kept as the text "\a".
  struct Line {
    Colour colour;
    std::string text;
    LineEnd line_end = LineEnd::kNo;
  };

  RecordingScreen() = default;
  // Also logs every call into the log.
  explicit RecordingScreen(CallLog& log) : log_(&log) {}

  using Screen::set_colour;
  void set_colour(int foreground, int background) override;
  void clear() override;
  void statement(std::initializer_list<Item> items, LineEnd line_end) override;
  void bell() override;
  void flush() override {}
  void finish() override {}

  const std::vector<Line>& lines() const { return lines_; }
  // The colour of the first statement that begins with the text; {-1, -1} for none.
  Colour colour_of(std::string_view prefix) const;
  // Whether a statement is exactly the text.
  bool shows(std::string_view text) const;
  // Every statement, one a line, for assertion messages.
  std::string all() const;

 private:
  CallLog* log_ = nullptr;
  Colour colour_;
  std::vector<Line> lines_;
};

// A report sink that keeps each write apart; a line end is the write "\r\n".
class RecordingSink : public ReportSink {
 public:
  RecordingSink() = default;
  // Also logs every call into the log.
  explicit RecordingSink(CallLog& log) : log_(&log) {}

  void write(std::string_view bytes) override;
  void write_line_end() override;

  const std::vector<std::string>& writes() const { return writes_; }
  // The bytes the report file receives.
  std::string bytes() const;

 private:
  CallLog* log_ = nullptr;
  std::vector<std::string> writes_;
};

}  // namespace fbwidth::output
