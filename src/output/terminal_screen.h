// SPDX-License-Identifier: MIT
// The screen on a terminal: the screen model, each change drawn at once with ANSI escape
// sequences (colours, clear, absolute cursor positions, a scroll region that keeps the
// bottom row out of the text window). File bytes are shown as their code page 437 glyphs
// and never reach the terminal as control or escape bytes.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "output/screen.h"
#include "output/screen_model.h"
#include "platform/platform.h"

namespace fbwidth::output {

class TerminalScreen : public Screen, private ScreenModel::Observer {
 public:
  // A model of the terminal's rows and columns; sets the scroll region to rows 1 to R - 1.
  explicit TerminalScreen(platform::Terminal& terminal);

  using Screen::set_colour;
  // Makes a colour current (drawn with the next character, clear or scroll).
  void set_colour(int foreground, int background) override;
  void clear() override;
  void statement(std::initializer_list<Item> items, LineEnd line_end) override;
  // Byte 7 to the terminal (the screen's bell and the model's byte 7 alike).
  void bell() override;
  // Puts the terminal's cursor where the model has it and flushes.
  void flush() override;
  void finish() override;

  // The model behind the drawing, for looking at it in tests.
  const ScreenModel& model() const { return model_; }

 private:
  void cell_drawn(int row, int column, const Cell& cell) override;
  void line_ended(int from_row, bool scrolled) override;
  void cleared() override;
  void cursor_moved() override;

  // Moves the terminal's cursor to a cell with an absolute position, unless it is there.
  void move_to(int row, int column);
  // Sets the terminal's colour, unless it is already in force or colours are off.
  void use_colour(Colour colour);
  // The terminal's cursor to the model's cursor.
  void place_cursor();
  // Hands the sequences gathered for one operation to the terminal.
  void send();

  platform::Terminal& terminal_;
  bool utf8_;
  bool escapes_;  // false for TERM=dumb: text and line ends only
  bool colours_;  // false for TERM=dumb or NO_COLOR
  ScreenModel model_;
  // Where the terminal's cursor is; 0 when not known. Column C + 1 is the terminal's
  // state after a character in the last column (the wrap still pending).
  int at_row_ = 0;
  int at_column_ = 0;
  std::optional<Colour> drawn_colour_;  // the colour in force on the terminal, if known
  std::string out_;
};

}  // namespace fbwidth::output
