// SPDX-License-Identifier: MIT
#include "output/screen_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure/error_codes.h"
#include "support/code_of.h"

namespace fbwidth::output {
namespace {

// A standard 25 x 80 console, cleared in the normal colour as the run starts it.
class ScreenModelTest : public ::testing::Test, protected ScreenModel::Observer {
 protected:
  // The base observer exists before model_ is built, and the model's constructor only stores the
  // pointer, so passing this here is sound. The colour must be set before the clear, since clear()
  // fills the cells with the current colour; the other way round they would stay blank in black.
  ScreenModelTest() : model_(25, 80, this) {
    model_.set_colour(kNormalColour);
    model_.clear();
  }

  // A row without its trailing blanks.
  std::string row(int number) const {
    std::string text = model_.row_text(number);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the result is "".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // Writes bytes one item at a time (no line-fit effect from column 1).
  void put(const std::string& bytes) { model_.item(bytes); }
  // Moves the cursor to column 1 of a row with line ends.
  void go_to_row(int number) {
    while (model_.row() < number) model_.line_end();
  }

  // The observer calls are pure virtual and need bodies, but the tests read the model's state
  // directly, so only the bell does anything.
  void cell_drawn(int, int, const Cell&) override {}
  void line_ended(int, bool) override {}
  void cleared() override {}
  void cursor_moved() override {}
  // The model keeps no trace of a bell, so counting the calls is the only way to see one.
  void bell() override { ++bells_; }

  ScreenModel model_;
  int bells_ = 0;
};

std::string text(std::size_t length, char fill = 'x') {
  return std::string(length, fill);
}

// The label is 13 characters and leaves the cursor in column 14, so 81 - 14 = 67 columns are left:
// a path of 67 fits and ends in column 81, one of 68 takes a line end first. In the same way " 60
// " needs 4 columns where 77 characters leave 3, and moves down whole.
TEST_F(ScreenModelTest, LineFitRuleNeverSplitsAnItem) {
  static const struct {
    const char* name;
    std::vector<std::string> items;
    std::vector<std::string> rows;  // rows 1, 2, 3 without trailing blanks
    int cursor_row, cursor_column;
  } kCases[] = {
      {"67-character path fits after the label",
       {"Input path : ", text(67)},
       {"Input path : " + text(67), "", ""},
       1,
       81},
      {"68-character path starts a new row",
       {"Input path : ", text(68)},
       {"Input path :", text(68), ""},
       2,
       69},
      {"100-character path fills a row and 20 columns of the next",
       {"Input path : ", text(100)},
       {"Input path :", text(80), text(20)},
       3,
       21},
      {"an item longer than a row at column 1 is only broken",
       {text(100)},
       {text(80), text(20), ""},
       2,
       21},
      {"an empty item fits after the last column", {text(80), ""}, {text(80), "", ""}, 1, 81},
      {"one character after the last column starts the next row",
       {text(80), "y"},
       {text(80), "y", ""},
       2,
       2},
      {"a number item keeps its blanks together", {text(77), " 60 "}, {text(77), " 60", ""}, 2, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    model_.clear();
    // Each string goes in as an item of its own, because the rule looks at one item's size at a
    // time; joined into one string from column 1 they would only be broken at the right edge.
    for (const std::string& item : c.items) model_.item(item);
    for (int r = 1; r <= 3; ++r)
      EXPECT_EQ(row(r), c.rows[static_cast<std::size_t>(r - 1)]) << "row " << r;
    EXPECT_EQ(model_.row(), c.cursor_row);
    EXPECT_EQ(model_.column(), c.cursor_column);
  }
}

TEST_F(ScreenModelTest, StatementEndsWithALineEndWhenAsked) {
  model_.statement({"Line Length:", std::int16_t{60}}, LineEnd::kYes);
  model_.statement({"next"}, LineEnd::kNo);
  // The whole row is compared, since row() would cut the blanks that end the expected text: 12
  // characters of label, " 60 " and one blank cell make 17.
  EXPECT_EQ(model_.row_text(1).substr(0, 17), "Line Length: 60  ");
  EXPECT_EQ(row(2), "next");
  EXPECT_EQ(model_.row(), 2);
  EXPECT_EQ(model_.column(), 5);
}

// A tab draws at least one blank before it looks at the column. After "abc" it fills columns 4 to
// 8 and X lands in 9; after "abcdefgh" the cursor is already in 9, so it fills 9 to 16 and X lands
// in 17.
TEST_F(ScreenModelTest, ActiveControlCharacters) {
  static const struct {
    const char* name;
    int start_row;  // the bytes are written from column 1 of this row
    std::string bytes;
    int cursor_row, cursor_column;
    std::vector<std::string> rows;  // rows from row 1, without trailing blanks
  } kCases[] = {
      {"tab from column 1", 1, "\tX", 1, 10, {"        X"}},
      {"tab after 3 characters", 1, "abc\tX", 1, 10, {"abc     X"}},
      {"tab on a tab column gives a full tab", 1, "abcdefgh\tX", 1, 18, {"abcdefgh        X"}},
      {"tab in the last tab stop ends after the last column",
       1,
       text(75) + "\t",
       1,
       81,
       {text(75)}},
      {"tab after the last column", 1, text(80) + "\tX", 2, 10, {text(80), "        X"}},
      {"line feed", 1, "ab\ncd", 2, 3, {"ab", "cd"}},
      {"carriage return is a line end too", 1, "ab\rcd", 2, 3, {"ab", "cd"}},
      {"home", 2, "abc\x0bX", 1, 2, {"X", "abc"}},
      {"clear", 2, "abc\x0cX", 1, 2, {"X", ""}},
      {"right",
       1,
       "a\x1c"
       "b",
       1,
       4,
       {"a b"}},
      {"right from the last column", 1, text(79) + "\x1cX", 2, 2, {text(79), "X"}},
      {"right after the last column", 1, text(80) + "\x1cX", 2, 2, {text(80), "X"}},
      {"right stays on the last column of the last window row",
       24,
       text(79) + "\x1c\x1c",
       24,
       80,
       {text(79)}},
      {"left", 1, "ab\x1dX", 1, 3, {"aX"}},
      {"left from column 1 to the last column above", 2, "\x1dX", 1, 81, {text(79) + "X"}},
      {"left stays on row 1, column 1", 1, "\x1d\x1dX", 1, 2, {"X"}},
      {"left after the last column", 1, text(80) + "\x1dY", 1, 81, {text(79) + "Y"}},
      {"up", 2, "ab\x1eX", 1, 4, {"  X", "ab"}},
      {"up stays on row 1", 1, "\x1e\x1eX", 1, 2, {"X"}},
      {"down", 1, "ab\x1fX", 2, 4, {"ab", "  X"}},
      {"bytes 0 to 6, 8, 14 to 27 and 127 are drawn",
       1,
       std::string("\x00\x01\x06\x08\x0e\x1a\x1b\x7f\xff", 9),
       1,
       10,
       {std::string("\x00\x01\x06\x08\x0e\x1a\x1b\x7f\xff", 9)}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    model_.clear();
    // This case needs text on row 1 to show that X lands in column 80 without disturbing the 79
    // characters before it. The name is compared as a std::string, by content and not by pointer.
    if (c.name == std::string("left from column 1 to the last column above")) {
      put(text(79));  // row 1 holds 79 characters before the cursor moves to row 2
    }
    // The row must be 24 at most: the cursor never goes below the last window row, so a larger
    // number would loop for ever. Reaching 24 from row 1 takes 23 line ends, none of which
    // scrolls.
    go_to_row(c.start_row);
    put(c.bytes);
    EXPECT_EQ(model_.row(), c.cursor_row);
    EXPECT_EQ(model_.column(), c.cursor_column);
    // The case on row 24 lists that row alone; the others list their rows from row 1, even when
    // they start on row 2.
    const int first = c.start_row == 24 ? 24 : 1;
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      EXPECT_EQ(row(first + static_cast<int>(r)), c.rows[r])
          << "row " << first + static_cast<int>(r);
    }
  }
}

TEST_F(ScreenModelTest, DownStaysOnTheLastWindowRow) {
  go_to_row(24);
  put("\x1f\x1fX");
  EXPECT_EQ(model_.row(), 24);
  EXPECT_EQ(row(24), "X");
  // Row 25 stays blank because the cursor cannot leave the text window.
  EXPECT_EQ(row(25), "");
}

TEST_F(ScreenModelTest, BellMovesNothingAndChangesNoCell) {
  put("ab\acd");
  EXPECT_EQ(bells_, 1);
  EXPECT_EQ(row(1), "abcd");
  // Five bytes went in but four were drawn, so the cursor is in column 5.
  EXPECT_EQ(model_.column(), 5);
}

TEST_F(ScreenModelTest, WritesInTheCurrentColourAndClearsInIt) {
  put("a");
  model_.set_colour(kHighlightColour);
  put("b");
  EXPECT_EQ(model_.cell(1, 1), (Cell{'a', kNormalColour}));
  EXPECT_EQ(model_.cell(1, 2), (Cell{'b', kHighlightColour}));
  model_.set_colour(kErrorColour);
  model_.clear();
  // The last cell of the bottom row shows that a clear reaches beyond the text window, which ends
  // at row 24.
  EXPECT_EQ(model_.cell(25, 80), (Cell{' ', kErrorColour}));
  EXPECT_EQ(model_.row(), 1);
  EXPECT_EQ(model_.column(), 1);
}

TEST_F(ScreenModelTest, LineEndAfterExactlyEightyCharactersLeavesNoEmptyRow) {
  // The 80th character leaves the cursor in column 81 of row 1; the row is broken only by a
  // further character. The line end therefore goes to row 2, not to row 3.
  model_.statement({text(80)}, LineEnd::kYes);
  model_.statement({"next"}, LineEnd::kYes);
  EXPECT_EQ(row(1), text(80));
  EXPECT_EQ(row(2), "next");
  EXPECT_EQ(model_.row(), 3);
}

TEST_F(ScreenModelTest, ScrollingKeepsTheBottomRowOutsideTheWindow) {
  // The bottom row holds what the clear left there, in the normal colour.
  for (int r = 1; r <= 24; ++r) {
    // Row 24 gets no line end, so nothing has scrolled when the loop is done and "row 1" is still
    // on row 1.
    model_.statement({"row " + std::to_string(r)}, r < 24 ? LineEnd::kYes : LineEnd::kNo);
  }
  // A colour other than that of the rows written so far tells the row that scrolls in from the old
  // ones.
  model_.set_colour(kHighlightColour);
  model_.line_end();
  EXPECT_EQ(row(1), "row 2");
  EXPECT_EQ(row(23), "row 24");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(model_.cell(24, 1).colour, kHighlightColour);  // the new row in the current colour
  EXPECT_EQ(model_.cell(25, 1), (Cell{' ', kNormalColour}));
  EXPECT_EQ(model_.row(), 24);
  EXPECT_EQ(model_.column(), 1);

  // Breaking at the right edge of the last window row scrolls as well.
  model_.item(text(85));
  // From column 1 the item takes no line end first. Its 81st character finds the cursor in column
  // 81 and scrolls, which lifts the 80 characters to row 23 and leaves 5 for row 24.
  EXPECT_EQ(row(23), text(80));
  EXPECT_EQ(row(24), text(5));
  EXPECT_EQ(row(22), "row 24");
  EXPECT_EQ(row(25), "");
}

TEST_F(ScreenModelTest, SetColourChecksItsRange) {
  static const struct {
    int foreground, background;
    bool valid;
  } kCases[] = {
      {0, 0, true},   {31, 15, true}, {16, 8, true},  {32, 1, false},
      {-1, 1, false}, {7, 16, false}, {7, -1, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.foreground) + " on " + std::to_string(c.background));
    // Each case starts from a known colour, so that a rejected pair can be seen to leave it
    // unchanged.
    model_.set_colour(kNormalColour);
    if (c.valid) {
      model_.set_colour(c.foreground, c.background);
      EXPECT_EQ(model_.colour(), (Colour{c.foreground, c.background}));
    } else {
      // The range check throws before the assignment to the current colour.
      EXPECT_EQ(failure::code_of([&] { model_.set_colour(c.foreground, c.background); }),
                failure::kIllegalFunctionCall);
      EXPECT_EQ(model_.colour(), kNormalColour);  // the colour in force stays
    }
  }
}

TEST(ScreenModel, UsesTheDisplaysSize) {
  ScreenModel model(10, 40);
  model.item(text(41));
  EXPECT_EQ(model.row(), 2);
  EXPECT_EQ(model.column(), 2);
  // From row 2, seven line ends reach row 9 and the other thirteen scroll there.
  for (int i = 0; i < 20; ++i) model.line_end();
  EXPECT_EQ(model.row(), 9);  // the text window is rows 1 to 9
  EXPECT_EQ(model.last_window_row(), 9);
}

// A tab on a display whose width is no multiple of 8 stops at the end of the row; on one
// narrower than 8 columns it once never reached a tab column and looped for ever (found by
// fuzzing with the entry bytes "~\t").
TEST(ScreenModel, TabStopsAtTheEndOfARowOfAnyWidth) {
  // A tab also stops once the cursor is past the last column. With 1 column, the first tab fills
  // row 1, the second breaks to row 2 and fills it, and X breaks to row 3, leaving the cursor in
  // column 2.
  static const struct {
    int columns;
    std::string bytes;
    int cursor_row, cursor_column;
    std::string first_row;
  } kCases[] = {
      {2, "~\t", 1, 3, "~ "},
      {1, "\t\tX", 3, 2, " "},
      {7, "abc\tX", 2, 2, "abc    "},
      {75, text(73) + "\tX", 2, 2, text(73) + "  "},
      {75, text(75) + "\tX", 2, 10, text(75)},  // after the last column: a full tab below
      {80, text(75) + "\tX", 2, 2, text(75) + "     "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns, bytes " + c.bytes);
    // The width is fixed at construction, so each case needs a model of its own.
    ScreenModel model(10, c.columns);
    model.item(c.bytes);
    EXPECT_EQ(model.row(), c.cursor_row);
    EXPECT_EQ(model.column(), c.cursor_column);
    EXPECT_EQ(model.row_text(1), c.first_row);
  }
}

}  // namespace
}  // namespace fbwidth::output
