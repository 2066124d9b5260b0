// SPDX-License-Identifier: MIT
#include "output/terminal_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_platform.h"

namespace fbwidth::output {
namespace {

// Compares the exact bytes a TerminalScreen sends to a fake terminal with strings put together
// from the sequence constants below. A test describes the terminal with terminal_info(), wraps it
// in a Drawing, drives the screen and then reads drawn(), which returns what was written since the
// previous read. For that reason several tests call drawn() and drop the result: it takes the
// setup bytes out of the next comparison. Tests on the fixture start with the normal colour in
// force and the cursor known to be at row 1, column 1, so their expected strings need neither a
// colour nor a first cursor position.
platform::TerminalInfo terminal_info(bool utf8 = true, bool no_color = false, bool dumb = false) {
  platform::TerminalInfo info;
  info.output_is_terminal = true;
  info.rows = 25;
  info.columns = 80;
  info.utf8 = utf8;
  info.no_color = no_color;
  info.dumb = dumb;
  return info;
}

// A terminal screen on a fake terminal, started as the run starts it (normal colour, clear);
// drawn() gives what was written since the last call.
class Drawing {
 public:
  explicit Drawing(platform::TerminalInfo info) : terminal_(info), screen_(terminal_) {}

  TerminalScreen& screen() { return screen_; }
  platform::FakeTerminal& terminal() { return terminal_; }
  // Each read moves seen_ to the end of the output, so a second call in a row gives an empty
  // string. The first call also returns the scroll region sequence the constructor sent.
  std::string drawn() {
    std::string all = terminal_.output();
    std::string fresh = all.substr(seen_);
    seen_ = all.size();
    return fresh;
  }

 private:
  // Must stay declared before screen_: members are built in this order, and the screen's
  // constructor already reads the terminal's info and writes to it.
  platform::FakeTerminal terminal_;
  TerminalScreen screen_;
  std::size_t seen_ = 0;
};

// The literals are split because a hex escape takes in every hex digit after it: "\x1b7" would be
// one escape, not ESC and a 7. The 24 is the 25 rows less the bottom one.
const std::string kRegion =
    "\x1b"
    "7\x1b[1;24r\x1b"
    "8";
const std::string kNormal = "\x1b[0;37;44m";
// Foreground 12 gives 91: 12 & 7 is 4, whose ANSI number is 1, added to 90 for the bright half.
// Background 1 has ANSI number 4, hence 44.
const std::string kError = "\x1b[0;91;44m";
const std::string kHighlight = "\x1b[0;93;44m";
const std::string kClear = "\x1b[2J\x1b[H";
// The complete ending when colours are off; with colours, kHandBack adds the attribute reset and
// the erase.
const std::string kFinish =
    "\x1b"
    "7\x1b[r\x1b"
    "8";
// The whole screen the scroll region again, then the rows from the cursor down erased in
// the terminal's own colours.
const std::string kHandBack = kFinish + "\x1b[0m\x1b[J";

// A short run's screen: the banner, an error line, a long entry, the totals, then exit.
void short_run(Screen& screen) {
  // Writes nothing yet: clear() sends the colour ahead of its erase, so the erased screen takes
  // it.
  screen.set_colour(kNormalColour);
  screen.clear();
  screen.statement({"Hi"}, LineEnd::kYes);
  screen.set_colour(kErrorColour);
  screen.statement({"Oops"}, LineEnd::kYes);
  screen.set_colour(kHighlightColour);
  screen.statement({"ZIP"}, LineEnd::kYes);
  screen.set_colour(kNormalColour);
  // The number comes out with a blank on both sides, so the expected line is "Total: 3 " with a
  // blank before its line end.
  screen.statement({"Total:", std::int32_t{3}}, LineEnd::kYes);
  screen.finish();
}

TEST(TerminalScreen, DrawsTheThreeColourPairs) {
  Drawing drawing(terminal_info());
  short_run(drawing.screen());
  // A colour sequence stands after the previous line's CR LF, because a new colour waits for the
  // next character. No cursor positions appear, since every character lands where the last one
  // left the cursor.
  EXPECT_EQ(drawing.drawn(), kRegion + kNormal + kClear + "Hi\r\n" + kError + "Oops\r\n" +
                                 kHighlight + "ZIP\r\n" + kNormal + "Total: 3 \r\n" + kHandBack);
  EXPECT_EQ(drawing.terminal().flushed(), drawing.terminal().output());
}

TEST(TerminalScreen, NoColorKeepsCursorClearAndScrollSequences) {
  Drawing drawing(terminal_info(true, true));
  short_run(drawing.screen());
  // The hand-back has no erase here: without colours the screen never changed the terminal's
  // attributes.
  EXPECT_EQ(drawing.drawn(), kRegion + kClear + "Hi\r\nOops\r\nZIP\r\nTotal: 3 \r\n" + kFinish);
}

TEST(TerminalScreen, DumbTerminalGetsTextAndLineEndsOnly) {
  Drawing drawing(terminal_info(true, false, true));
  short_run(drawing.screen());
  // The literal is split so that the c and d after \x0b are not read as more hex digits.
  drawing.screen().statement({"ab\x1d\x0b"
                              "cd\x1e"},
                             LineEnd::kNo);  // cursor moves ignored
  // Adds no bytes: place_cursor() returns at once when escapes are off, although the model's
  // cursor has moved away from the text's end.
  drawing.screen().flush();
  EXPECT_EQ(drawing.drawn(), "Hi\r\nOops\r\nZIP\r\nTotal: 3 \r\nabcd");
}

// The pair 30 on 9 covers the folding: 30 & 15 is 14, giving 93; 9 & 7 is 1, giving 44; and a
// foreground from 16 on adds ";5" for blinking.
TEST(TerminalScreen, ColourSequences) {
  static const struct {
    int foreground, background;
    const char* sequence;
  } kCases[] = {
      {7, 1, "\x1b[0;37;44m"}, {12, 1, "\x1b[0;91;44m"}, {14, 1, "\x1b[0;93;44m"},
      {0, 0, "\x1b[0;30;40m"}, {15, 7, "\x1b[0;97;47m"}, {4, 12, "\x1b[0;31;41m"},
      {6, 3, "\x1b[0;33;46m"}, {8, 2, "\x1b[0;90;42m"},  {30, 9, "\x1b[0;93;44;5m"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.foreground) + " on " + std::to_string(c.background));
    // A new screen for each case has no colour in force yet, so the sequence is sure to be sent.
    Drawing drawing(terminal_info());
    drawing.screen().set_colour(c.foreground, c.background);
    drawing.screen().clear();
    EXPECT_EQ(drawing.drawn(), kRegion + std::string(c.sequence) + kClear);
  }
}

class TerminalScreenTest : public ::testing::Test {
 protected:
  TerminalScreenTest() : drawing_(terminal_info()) {
    screen().set_colour(kNormalColour);
    screen().clear();
    drawing_.drawn();
  }
  TerminalScreen& screen() { return drawing_.screen(); }
  std::string drawn() { return drawing_.drawn(); }

  Drawing drawing_;
};

TEST_F(TerminalScreenTest, BreaksAtTheRightEdgeWithItsOwnLineEnd) {
  screen().statement({std::string(81, 'x')}, LineEnd::kNo);
  // The 81st character makes the screen write CR LF itself instead of leaving the wrap to the
  // terminal. The tracked position is then row 2, column 1, so no cursor sequence comes before the
  // last x.
  EXPECT_EQ(drawn(), std::string(80, 'x') + "\r\nx");
  EXPECT_EQ(screen().model().row(), 2);
}

TEST_F(TerminalScreenTest, EightyCharactersAndALineEndGiveOneRow) {
  screen().statement({std::string(80, 'x')}, LineEnd::kYes);
  screen().statement({"next"}, LineEnd::kNo);
  // The line end uses up the wrap pending after column 80; a second CR LF here would mean an empty
  // row in between.
  EXPECT_EQ(drawn(), std::string(80, 'x') + "\r\nnext");
}

TEST_F(TerminalScreenTest, ScrollsInsideTheRegionWithTheCurrentColour) {
  // 23 line ends take the cursor from row 1 to row 24, the last row of the window, so the next
  // line end scrolls.
  for (int r = 1; r < 24; ++r) screen().statement({""}, LineEnd::kYes);
  screen().statement({"last"}, LineEnd::kNo);
  drawn();
  screen().set_colour(kHighlightColour);
  screen().statement({""}, LineEnd::kYes);
  // The colour goes out before the CR LF, as the row that scrolls in is filled with the colour in
  // force at that moment.
  EXPECT_EQ(drawn(), kHighlight + "\r\n");
  EXPECT_EQ(screen().model().row_text(23).substr(0, 4), "last");
}

// Positions count from 1: after "ab" the cursor is at column 3, so a move left gives 1;2. A tab is
// drawn as blanks up to the next tab column, here seven of them, and needs no position.
TEST_F(TerminalScreenTest, CursorMovesAreAbsolutePositions) {
  static const struct {
    const char* name;
    std::string bytes;
    std::string drawn;
  } kCases[] = {
      {"left", "ab\x1dX", "ab\x1b[1;2HX"},
      {"right",
       "a\x1c"
       "b",
       "a\x1b[1;3Hb"},
      {"down",
       "a\x1f"
       "b",
       "a\x1b[2;2Hb"},
      {"up at row 1 stays",
       "a\x1e"
       "b",
       "ab"},
      {"home", "abc\x0bX", "abc\x1b[1;1HX"},
      {"clear", "abc\x0cX", "abc" + kClear + "X"},  // the colour is in force already
      {"tab", "a\tb", "a       b"},
      {"line feed and carriage return", "a\nb\rc", "a\r\nb\r\nc"},
      {"bell in the text", "a\ab", "a\ab"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Homes the cursor for each case; the clear sequence it writes is dropped by the read that
    // follows.
    screen().clear();
    drawn();
    screen().statement({c.bytes}, LineEnd::kNo);
    EXPECT_EQ(drawn(), c.drawn);
  }
}

TEST_F(TerminalScreenTest, FlushPutsTheTerminalCursorWhereTheModelHasIt) {
  // Up on row 1 changes nothing; down then goes to row 2 and keeps column 3.
  screen().statement({"ab\x1e\x1f"}, LineEnd::kNo);
  screen().flush();
  EXPECT_EQ(drawn(), "ab\x1b[2;3H");
  screen().statement({std::string(80, 'y')}, LineEnd::kNo);  // wrap pending after column 80
  drawn();
  screen().flush();
  // Model and terminal agree on column 81, so nothing is sent. A move to column 80 would cancel
  // the pending wrap.
  EXPECT_EQ(drawn(), "");
}

// The erase at the end starts where the shell goes on, so that it takes no character of
// the run's screen; an end by a signal, whose cursor is not known, erases from the cursor.
TEST_F(TerminalScreenTest, HandsTheTerminalBackFromWhereTheShellGoesOn) {
  static const struct {
    const char* name;
    std::string last_text;
    LineEnd line_end;
    std::string drawn;
  } kCases[] = {
      {"after a line end", "All done", LineEnd::kYes, "All done\r\n" + kHandBack},
      {"in the middle of a row", "Hit any key", LineEnd::kNo, "Hit any key" + kHandBack},
      {"after the last column", std::string(80, 'x'), LineEnd::kNo,
       std::string(80, 'x') + "\x1b[2;1H" + kHandBack},
      {"cursor moved up", "a\nb\x1e", LineEnd::kNo, "a\r\nb\x1b[1;2H" + kHandBack},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own screen, because the constructor sets the hand-back sequence and
    // finish() empties it.
    Drawing drawing(terminal_info());
    drawing.screen().set_colour(kNormalColour);
    drawing.screen().clear();
    drawing.drawn();
    // Already in place before finish(), so that an interrupted process can restore the terminal
    // too.
    EXPECT_EQ(drawing.terminal().hand_back(), kHandBack);
    drawing.screen().statement({c.last_text}, c.line_end);
    drawing.screen().finish();
    EXPECT_EQ(drawing.drawn(), c.drawn);
    EXPECT_EQ(drawing.terminal().hand_back(), "") << "handed back once";
  }
}

TEST_F(TerminalScreenTest, FileBytesBecomeGlyphsNeverEscapes) {
  // Split after \x9b so that the 1 is not taken as a hex digit. Byte 7 is the exception among
  // these control bytes: it stays a bell.
  screen().statement({"A\x1b[2J\x9b"
                      "1m\x07Z\x7f\xff"},
                     LineEnd::kNo);
  EXPECT_EQ(drawn(), "A←[2J¢1m\aZ⌂\u00a0");
}

TEST(TerminalScreen, EveryByteDrawnIsSafeForTheTerminal) {
  // Without escape sequences of its own, the output may hold only text, CR LF and the bell.
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "plain");
    Drawing drawing(terminal_info(utf8, false, true));
    std::string all_bytes;
    for (int value = 0; value < 256; ++value) all_bytes += static_cast<char>(value);
    drawing.screen().statement({all_bytes}, LineEnd::kYes);
    // Read as unsigned char: where char is signed, bytes from 0x80 on would be negative and fail
    // the first check.
    for (unsigned char byte : drawing.drawn()) {
      if (byte == '\r' || byte == '\n' || byte == '\a') continue;
      EXPECT_GE(byte, 0x20) << "control byte " << int{byte};
      EXPECT_NE(byte, 0x7f);
      // With UTF-8, bytes from 0x80 on are expected, as parts of the glyphs.
      if (!utf8) {
        EXPECT_LT(byte, 0x80) << "byte " << int{byte};
      }
    }
  }
}

TEST(TerminalScreen, PlainTerminalShowsQuestionMarks) {
  Drawing drawing(terminal_info(false));
  // Makes the cursor position known and puts the colour in force; otherwise both sequences would
  // come before the text.
  drawing.screen().clear();
  drawing.drawn();
  drawing.screen().statement({"a\x1b\xe9~"}, LineEnd::kNo);
  EXPECT_EQ(drawing.drawn(), "a??~");
}

TEST(TerminalScreen, BellIsByteSeven) {
  Drawing drawing(terminal_info());
  drawing.drawn();
  drawing.screen().bell();
  EXPECT_EQ(drawing.drawn(), "\a");
}

TEST(TerminalScreen, UsesTheTerminalsSize) {
  platform::TerminalInfo info = terminal_info();
  info.rows = 10;
  info.columns = 40;
  Drawing drawing(info);
  drawing.screen().clear();
  drawing.screen().statement({std::string(41, 'x')}, LineEnd::kNo);
  // Ten rows give the region 1 to 9. No colour was set, so the clear uses the model's starting
  // colour, 7 on 0.
  EXPECT_EQ(drawing.drawn(),
            "\x1b"
            "7\x1b[1;9r\x1b"
            "8\x1b[0;37;40m" +
                kClear + std::string(40, 'x') + "\r\nx");
}

}  // namespace
}  // namespace fbwidth::output
