// SPDX-License-Identifier: MIT
// The screen model: the cells, the cursor, the text window and the current colour of the
// colour text console, kept in memory. A drawing of it (the terminal screen) is told of
// every change through its observer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "output/item.h"
#include "output/screen.h"

namespace fbwidth::output {

// One character cell of the display: the byte written there and the colour it was
// written in.
struct Cell {
  unsigned char byte = ' ';
  Colour colour;

  bool operator==(const Cell&) const = default;
};

// The colour the console starts in, before the first set colour: light grey on black.
inline constexpr Colour kStartColour{7, 0};

// The colour pair when both numbers are in range (foreground 0 to 31, background 0 to 15);
// otherwise raises Failure(kIllegalFunctionCall).
Colour checked_colour(int foreground, int background);

// The line-fit rule: whether an item of `size` characters takes a line end first, the cursor
// being in `column` (the width + 1 after the last column) of a row `width` columns wide. It
// never splits an item: only an item that does not fit in what is left of a row that has
// something on it starts on the next row; an empty item always fits.
constexpr bool needs_new_row(std::int64_t column, std::int64_t width, std::size_t size) {
  const std::int64_t columns_left = column <= width + 1 ? width + 1 - column : 0;
  return column != 1 && static_cast<std::int64_t>(size) > columns_left;
}

class ScreenModel {
 public:
  // Told of each change of the model right after it happened; the model is already in
  // its new state when a call arrives.
  class Observer {
   public:
    virtual ~Observer() = default;

    // A byte was put in a cell (row 1 to R - 1, column 1 to C).
    virtual void cell_drawn(int row, int column, const Cell& cell) = 0;
    // A line end from the given row: the cursor went to column 1 of the next row, or, on
    // the last row of the text window, the window scrolled up by one row.
    virtual void line_ended(int from_row, bool scrolled) = 0;
    // The whole display was cleared in the current colour; the cursor is home.
    virtual void cleared() = 0;
    // The cursor moved without drawing (home, right, left, up, down).
    virtual void cursor_moved() = 0;
    // Byte 7: the bell, outside the model.
    virtual void bell() = 0;
  };

  // A display of the given rows and columns (at least 2 rows and 1 column are kept), blank
  // in the start colour, the cursor home.
  ScreenModel(int rows, int columns, Observer* observer = nullptr);

  // Makes a colour current; raises Failure(kIllegalFunctionCall) for a number out of range.
  void set_colour(int foreground, int background);
  // Makes one of the colour pairs current.
  void set_colour(Colour colour) { set_colour(colour.foreground, colour.background); }
  // The whole display, bottom row included, blank in the current colour; cursor home.
  void clear();
  // A screen statement: each item under the line-fit rule, then a line end when asked.
  void statement(std::initializer_list<Item> items, LineEnd line_end);
  // One item: a line end first when it does not fit the rest of the row, then its bytes.
  void item(std::string_view characters);
  // One byte: an active control character takes its effect, any other byte is drawn.
  void character(unsigned char byte);
  // To column 1 of the next row, scrolling the text window on its last row.
  void line_end();

  // Rows of the display (R); the text window is rows 1 to R - 1.
  int rows() const { return rows_; }
  // Columns of a row (C); the cursor column C + 1 stands for "after the last column".
  int columns() const { return columns_; }
  // The last row of the text window (R - 1).
  int last_window_row() const { return rows_ - 1; }
  // The cursor row, 1 to R - 1.
  int row() const { return row_; }
  // The cursor column, 1 to C + 1.
  int column() const { return column_; }
  // The current colour.
  Colour colour() const { return colour_; }
  // The cell at a row (1 to R) and column (1 to C).
  const Cell& cell(int row, int column) const;
  // The bytes of one row, for the tests and for looking at the model.
  std::string row_text(int row) const;

 private:
  // Puts a byte in the cursor's cell, after a line end when the cursor is after the last
  // column.
  void draw(unsigned char byte);
  Cell& cell_at(int row, int column);
  void moved();

  int rows_;
  int columns_;
  Observer* observer_;
  std::vector<Cell> cells_;
  int row_ = 1;
  int column_ = 1;
  Colour colour_ = kStartColour;
};

}  // namespace fbwidth::output
