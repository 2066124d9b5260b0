// SPDX-License-Identifier: MIT
#include "output/stream_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure/error_codes.h"
#include "support/code_of.h"
#include "support/fake_platform.h"

namespace fbwidth::output {
namespace {

std::string text(std::size_t length, char fill = 'x') {
  return std::string(length, fill);
}

// One screen statement: its items and whether it ends with a line end.
struct Statement {
  std::vector<std::string> items;
  LineEnd line_end = LineEnd::kYes;
};

// The stream a series of statements gives.
std::string stream_of(const std::vector<Statement>& statements) {
  platform::FakeTerminal terminal;
  StreamScreen screen(terminal);
  for (const Statement& statement : statements) {
    // Statements of one, two or three items, as the run writes them.
    const auto& items = statement.items;
    if (items.size() == 1) {
      screen.statement({items[0]}, statement.line_end);
    } else if (items.size() == 2) {
      screen.statement({items[0], items[1]}, statement.line_end);
    } else {
      screen.statement({items[0], items[1], items[2]}, statement.line_end);
    }
  }
  screen.finish();
  EXPECT_EQ(terminal.flushed(), terminal.output()) << "finish flushes everything";
  return terminal.output();
}

// A text without a code below 32 written as a plain line: the very bytes and column of its
// statement with a line end, wherever the column stands before it.
TEST(StreamScreen, APlainLineIsItsStatementWithALineEnd) {
  for (const std::size_t before : {0, 1, 40, 79, 80, 81, 200}) {
    for (const std::size_t length : {0, 1, 39, 40, 41, 79, 80, 81, 300}) {
      SCOPED_TRACE(std::to_string(before) + " columns before, " + std::to_string(length) +
                   " characters");
      const std::string line = text(length, 'A') + (length > 1 ? "\xb3~" : "");
      platform::FakeTerminal stated_terminal;
      StreamScreen stated(stated_terminal);
      stated.statement({text(before, 'b')}, LineEnd::kNo);
      stated.statement({line}, LineEnd::kYes);
      platform::FakeTerminal plain_terminal;
      StreamScreen plain(plain_terminal);
      plain.statement({text(before, 'b')}, LineEnd::kNo);
      plain.plain_line(line);
      EXPECT_EQ(plain_terminal.output(), stated_terminal.output());
      EXPECT_EQ(plain.column(), stated.column());
    }
  }
}

TEST(StreamScreen, WritesTheBytesWithLineEndsAsCrLf) {
  static const struct {
    const char* name;
    std::vector<Statement> statements;
    std::string stream;
  } kCases[] = {
      {"a line", {{{"Hi"}}}, "Hi\r\n"},
      {"CR and LF each become CR LF", {{{"a\rb\nc\r\nd"}, LineEnd::kNo}}, "a\r\nb\r\nc\r\n\r\nd"},
      {"line ends at the edges of an item", {{{"\nab\r"}}}, "\r\nab\r\n\r\n"},
      {"a 100-character line is not broken", {{{text(100)}}}, text(100) + "\r\n"},
      {"bell, escape and high bytes go as they are", {{{"a\a\x1b[2J\xff"}}}, "a\a\x1b[2J\xff\r\n"},
      {"67-character input path fits the line",
       {{{"Input path : ", text(67)}}},
       "Input path : " + text(67) + "\r\n"},
      {"68-character input path starts a new line",
       {{{"Input path : ", text(68)}}},
       "Input path : \r\n" + text(68) + "\r\n"},
      {"100-character input path",
       {{{"Input path : ", text(100)}}},
       "Input path : \r\n" + text(100) + "\r\n"},
      {"printed number kept whole", {{{text(77), " 60 "}}}, text(77) + "\r\n 60 \r\n"},
      {"empty item after a full line", {{{text(80), ""}}}, text(80) + "\r\n"},
      {"column beyond 80 counts on", {{{text(100), "y"}}}, text(100) + "\r\ny\r\n"},
      {"tab moves to the next tab column", {{{"ab\t", text(72)}}}, "ab\t" + text(72) + "\r\n"},
      {"tab counted before the fit", {{{"ab\t", text(73)}}}, "ab\t\r\n" + text(73) + "\r\n"},
      {"two tabs", {{{"\t\t", text(65)}}}, "\t\t\r\n" + text(65) + "\r\n"},
      {"only the bytes after the last line end count",
       {{{text(50) + "\n" + "abc", text(77)}}},
       text(50) + "\r\nabc" + text(77) + "\r\n"},
      {"statements without line end add up",
       {{{text(40)}, LineEnd::kNo}, {{text(40)}, LineEnd::kNo}, {{"z"}, LineEnd::kNo}},
       text(80) + "\r\nz"},
      {"an item at column 1 never gets a line end first",
       {{{""}}, {{text(90)}}},
       "\r\n" + text(90) + "\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stream_of(c.statements), c.stream);
  }
}

TEST(StreamScreen, CountsTheColumnInTheStream) {
  platform::FakeTerminal terminal;
  StreamScreen screen(terminal);
  static const struct {
    std::string bytes;
    std::int64_t column;
  } kCases[] = {
      {"", 1},     {"abc", 4},    {"\t", 9},     {"abcdefgh\t", 17}, {"a\tb", 10},
      {"ab\r", 1}, {"ab\ncd", 3}, {"\a\x1b", 3}, {text(100), 101},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    screen.statement({""}, LineEnd::kYes);
    screen.statement({c.bytes}, LineEnd::kNo);
    EXPECT_EQ(screen.column(), c.column);
  }
}

// One byte that decides the layout (or a control byte that does not) at every place of
// texts of 1 to 24 bytes, so that it falls in a whole word, the last bytes or a short text:
// the stream and the column are what the bytes make one by one.
TEST(StreamScreen, FindsLineEndsAndTabsAtEveryPlace) {
  for (const char special : {'\t', '\n', '\r', '\a', '\x0d', '\x0e', '\x1b', '\xff'}) {
    for (std::size_t length = 1; length <= 24; ++length) {
      for (std::size_t place = 0; place < length; ++place) {
        std::string bytes(length, 'x');
        bytes[place] = special;
        std::string stream;
        std::int64_t column = 1;
        for (const char c : bytes) {
          if (c == '\r' || c == '\n') {
            stream += "\r\n";
            column = 1;
          } else {
            stream += c;
            column = c == '\t' ? (column - 1) / 8 * 8 + 9 : column + 1;
          }
        }
        SCOPED_TRACE("byte " + std::to_string(static_cast<unsigned char>(special)) + " at " +
                     std::to_string(place) + " of " + std::to_string(length));
        platform::FakeTerminal terminal;
        StreamScreen screen(terminal);
        screen.statement({bytes}, LineEnd::kNo);
        EXPECT_EQ(terminal.output(), stream);
        EXPECT_EQ(screen.column(), column);
      }
    }
  }
}

TEST(StreamScreen, ColourAndClearWriteNothing) {
  platform::FakeTerminal terminal;
  StreamScreen screen(terminal);
  screen.set_colour(kHighlightColour);
  screen.clear();
  screen.set_colour(31, 15);
  EXPECT_EQ(terminal.output(), "");
  EXPECT_EQ(failure::code_of([&] { screen.set_colour(32, 1); }), failure::kIllegalFunctionCall);
  EXPECT_EQ(failure::code_of([&] { screen.set_colour(7, 16); }), failure::kIllegalFunctionCall);
}

TEST(StreamScreen, BellIsByteSevenInPlace) {
  platform::FakeTerminal terminal;
  StreamScreen screen(terminal);
  screen.statement({"ab"}, LineEnd::kNo);
  screen.bell();
  screen.statement({"cd"}, LineEnd::kYes);
  EXPECT_EQ(terminal.output(), "ab\acd\r\n");
}

TEST(StreamScreen, LargeItemsKeepEveryByte) {
  // A big item with line ends scattered through it: the output is the item with each CR
  // and LF doubled up to CR LF, and nothing else.
  std::string item;
  std::string expected;
  for (int i = 0; i < 200000; ++i) {
    const char byte = static_cast<char>(i % 7 == 0 ? '\r' : i % 11 == 0 ? '\n' : 'a' + i % 26);
    item += byte;
    expected += (byte == '\r' || byte == '\n') ? std::string("\r\n") : std::string(1, byte);
  }
  platform::FakeTerminal terminal;
  StreamScreen screen(terminal);
  screen.statement({item}, LineEnd::kNo);
  EXPECT_EQ(terminal.output(), expected);
}

}  // namespace
}  // namespace fbwidth::output
