// SPDX-License-Identifier: MIT
#include "output/terminal_screen.h"

#include <algorithm>

#include "output/glyphs.h"

namespace fbwidth::output {

namespace {

// Save and restore the cursor (DECSC, DECRC).
constexpr std::string_view kSaveCursor = "\x1b\x37";
constexpr std::string_view kRestoreCursor = "\x1b\x38";

// What hands the terminal back from where its cursor is: the whole screen its scroll
// region again (setting it homes the cursor, so the cursor is saved and restored around
// it); with colours, the terminal's own attributes, then everything from the cursor to the
// end of the screen erased in them. Terminals that erase with the current background
// (xterm, VTE, Konsole) would otherwise leave the rows below the run blue under the shell.
std::string hand_back_sequence(bool colours) {
  std::string sequence(kSaveCursor);
  sequence += "\x1b[r";
  sequence += kRestoreCursor;
  if (colours) sequence += "\x1b[0m\x1b[J";
  return sequence;
}

// The ANSI colour number of each of the eight base colours of the text palette (black,
// blue, green, cyan, red, magenta, brown, light grey).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The select-graphic-rendition sequence of a colour pair: foreground 0 to 7 as SGR 30 to
// 37, 8 to 15 as the bright 90 to 97, 16 to 31 the same blinking; background 8 to 15 shows
// as 0 to 7.
std::string colour_sequence(Colour colour) {
  const int palette = colour.foreground & 15;
  const int foreground = (palette < 8 ? 30 : 90) + kAnsiColour[palette & 7];
  const int background = 40 + kAnsiColour[colour.background & 7];
  std::string sequence = "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background);
  if (colour.foreground >= 16) sequence += ";5";
  sequence += "m";
  return sequence;
}

}  // namespace

TerminalScreen::TerminalScreen(platform::Terminal& terminal)
    : terminal_(terminal),
      utf8_(terminal.info().utf8),
      escapes_(!terminal.info().dumb),
      colours_(!terminal.info().dumb && !terminal.info().no_color),
      model_(terminal.info().rows, terminal.info().columns, this) {
  if (escapes_) {
    // Rows 1 to R - 1 scroll; the bottom row stays outside the text window. Setting the
    // region homes the cursor, so it is saved and restored around it: until the screen is
    // first cleared, the terminal's cursor stays where the shell left it (its place is not
    // known here, so the first drawing sets it absolutely).
    out_ += kSaveCursor;
    out_ += "\x1b[1;" + std::to_string(model_.last_window_row()) + "r";
    out_ += kRestoreCursor;
    send();
    // Interrupted before finish(), the process still hands the whole screen back.
    terminal_.set_hand_back(hand_back_sequence(colours_));
  }
}

void TerminalScreen::set_colour(int foreground, int background) {
  model_.set_colour(foreground, background);
}

void TerminalScreen::clear() {
  model_.clear();
  send();
}

void TerminalScreen::statement(std::initializer_list<Item> items, LineEnd line_end) {
  model_.statement(items, line_end);
  send();
}

void TerminalScreen::bell() {
  out_ += '\a';
  send();
}

void TerminalScreen::flush() {
  place_cursor();
  send();
  terminal_.flush();
}

void TerminalScreen::finish() {
  if (escapes_) {
    // The erase starts where the shell goes on. After a character in the last column that
    // is the start of the next row (the cursor is never on the bottom row): erasing from
    // the pending wrap would take that character too.
    if (model_.column() > model_.columns()) {
      move_to(model_.row() + 1, 1);
    } else {
      place_cursor();
    }
    out_ += hand_back_sequence(colours_);
    at_row_ = 0;  // a wrap pending after the last column may not survive the restore
  }
  drawn_colour_.reset();
  send();
  terminal_.flush();
  terminal_.set_hand_back("");
}

void TerminalScreen::cell_drawn(int row, int column, const Cell& cell) {
  if (escapes_) {
    move_to(row, column);
    use_colour(cell.colour);
  }
  append_glyph(out_, cell.byte, utf8_);
  at_row_ = row;
  at_column_ = column + 1;
}

void TerminalScreen::line_ended(int from_row, bool scrolled) {
  if (escapes_) {
    if (at_row_ != from_row) move_to(from_row, 1);
    // The row that scrolls in takes the colour in force on the terminal.
    if (scrolled) use_colour(model_.colour());
  }
  out_ += "\r\n";
  at_row_ = model_.row();
  at_column_ = 1;
}

void TerminalScreen::cleared() {
  if (!escapes_) return;
  use_colour(model_.colour());
  out_ += "\x1b[2J\x1b[H";
  at_row_ = 1;
  at_column_ = 1;
}

void TerminalScreen::cursor_moved() {
  if (escapes_) place_cursor();
}

void TerminalScreen::move_to(int row, int column) {
  if (at_row_ == row && at_column_ == column) return;
  out_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  at_row_ = row;
  at_column_ = column;
}

void TerminalScreen::use_colour(Colour colour) {
  if (!colours_ || drawn_colour_ == colour) return;
  out_ += colour_sequence(colour);
  drawn_colour_ = colour;
}

void TerminalScreen::place_cursor() {
  if (!escapes_) return;
  // After the last column the model's cursor and the terminal's pending wrap agree; any
  // other place is set absolutely, the column after the last one shown on the last one.
  if (at_row_ == model_.row() && at_column_ == model_.column()) return;
  move_to(model_.row(), std::min(model_.column(), model_.columns()));
}

void TerminalScreen::send() {
  if (out_.empty()) return;
  terminal_.write(out_);
  out_.clear();
}

}  // namespace fbwidth::output
