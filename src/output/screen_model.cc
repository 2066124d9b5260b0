// SPDX-License-Identifier: MIT
#include "output/screen_model.h"

#include <algorithm>

#include "failure/error_codes.h"
#include "failure/failure.h"

namespace fbwidth::output {

namespace {

// Bytes that act on the screen instead of being drawn.
constexpr unsigned char kBell = 7;
constexpr unsigned char kTab = 9;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kHome = 11;
constexpr unsigned char kClearScreen = 12;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kCursorRight = 28;
constexpr unsigned char kCursorLeft = 29;
constexpr unsigned char kCursorUp = 30;
constexpr unsigned char kCursorDown = 31;

// Tab columns are 9, 17, 25, ...: one more than a multiple of 8.
constexpr int kTabWidth = 8;

}  // namespace

Colour checked_colour(int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    throw failure::Failure(failure::kIllegalFunctionCall);
  }
  return Colour{foreground, background};
}

ScreenModel::ScreenModel(int rows, int columns, Observer* observer)
    : rows_(std::max(rows, 2)),
      columns_(std::max(columns, 1)),
      observer_(observer),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_),
             Cell{' ', kStartColour}) {}

void ScreenModel::set_colour(int foreground, int background) {
  colour_ = checked_colour(foreground, background);
}

void ScreenModel::clear() {
  std::fill(cells_.begin(), cells_.end(), Cell{' ', colour_});
  row_ = 1;
  column_ = 1;
  if (observer_ != nullptr) observer_->cleared();
}

void ScreenModel::statement(std::initializer_list<Item> items, LineEnd line_end_wanted) {
  for (const Item& each : items) item(each.characters());
  if (line_end_wanted == LineEnd::kYes) line_end();
}

void ScreenModel::item(std::string_view characters) {
  // An item longer than a row starts at column 1 and is then broken at the right edge.
  if (needs_new_row(column_, columns_, characters.size())) line_end();
  for (char byte : characters) character(static_cast<unsigned char>(byte));
}

void ScreenModel::character(unsigned char byte) {
  switch (byte) {
    case kBell:
      if (observer_ != nullptr) observer_->bell();
      break;
    case kTab:
      // Blanks up to the next tab column, or to the end of the row on a display whose width
      // is no multiple of 8 (on one narrower than 8 columns no tab column is ever reached).
      do {
        draw(' ');
      } while ((column_ - 1) % kTabWidth != 0 && column_ <= columns_);
      break;
    case kLineFeed:
    case kCarriageReturn:
      line_end();
      break;
    case kHome:
      row_ = 1;
      column_ = 1;
      moved();
      break;
    case kClearScreen:
      clear();
      break;
    case kCursorRight:
      // From the last column (or after it) to column 1 of the next row; on the last row of
      // the text window the cursor stays.
      if (column_ < columns_) {
        ++column_;
      } else if (row_ < last_window_row()) {
        ++row_;
        column_ = 1;
      }
      moved();
      break;
    case kCursorLeft:
      // From column 1 to the last column of the row above; on row 1 the cursor stays.
      if (column_ > 1) {
        --column_;
      } else if (row_ > 1) {
        --row_;
        column_ = columns_;
      }
      moved();
      break;
    case kCursorUp:
      if (row_ > 1) --row_;
      moved();
      break;
    case kCursorDown:
      if (row_ < last_window_row()) ++row_;
      moved();
      break;
    default:
      draw(byte);
      break;
  }
}

void ScreenModel::line_end() {
  const int from_row = row_;
  const bool scrolls = row_ >= last_window_row();
  if (scrolls) {
    // Rows 2 to R - 1 move up by one; the last row of the window comes in blank.
    const auto width = static_cast<std::ptrdiff_t>(columns_);
    const auto window_end = cells_.begin() + width * last_window_row();
    std::copy(cells_.begin() + width, window_end, cells_.begin());
    std::fill(window_end - width, window_end, Cell{' ', colour_});
  } else {
    ++row_;
  }
  column_ = 1;
  if (observer_ != nullptr) observer_->line_ended(from_row, scrolls);
}

const Cell& ScreenModel::cell(int row, int column) const {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

std::string ScreenModel::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    text += static_cast<char>(cell(row, column).byte);
  }
  return text;
}

void ScreenModel::draw(unsigned char byte) {
  if (column_ > columns_) line_end();
  Cell& target = cell_at(row_, column_);
  target = Cell{byte, colour_};
  ++column_;
  if (observer_ != nullptr) observer_->cell_drawn(row_, column_ - 1, target);
}

Cell& ScreenModel::cell_at(int row, int column) {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

void ScreenModel::moved() {
  if (observer_ != nullptr) observer_->cursor_moved();
}

}  // namespace fbwidth::output
