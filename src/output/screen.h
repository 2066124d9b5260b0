// SPDX-License-Identifier: MIT
// The screen of the system: a colour text console. On a terminal it is a model in memory
// drawn with ANSI sequences; with the standard output redirected, the plain byte stream.
#pragma once

#include <initializer_list>
#include <memory>
#include <string_view>

#include "output/item.h"
#include "platform/platform.h"

namespace fbwidth::output {

// A colour pair: foreground 0 to 31, background 0 to 15.
struct Colour {
  int foreground = 7;
  int background = 1;

  bool operator==(const Colour&) const = default;
};

inline constexpr Colour kNormalColour{7, 1};      // light grey on blue
inline constexpr Colour kErrorColour{12, 1};      // light red on blue
inline constexpr Colour kHighlightColour{14, 1};  // yellow on blue

// Whether an output statement ends with a line end.
enum class LineEnd { kNo, kYes };

class Screen {
 public:
  virtual ~Screen() = default;

  // Makes a colour current for every character written afterwards; a number outside its
  // range fails with code 5.
  virtual void set_colour(int foreground, int background) = 0;
  void set_colour(Colour colour) { set_colour(colour.foreground, colour.background); }
  // The whole display blank in the current colour, cursor to row 1, column 1.
  virtual void clear() = 0;
  // A screen statement: each item under the line-fit rule, then a line end when asked.
  virtual void statement(std::initializer_list<Item> items, LineEnd line_end) = 0;
  // The statement of one text that holds no character with a code below 32 (a long entry
  // the scan knows as such), then a line end: as statement({text}, LineEnd::kYes).
  virtual void plain_line(std::string_view text) { statement({text}, LineEnd::kYes); }
  // Byte 7 to the standard output, outside the screen model.
  virtual void bell() = 0;
  // Sends everything drawn so far to the standard output.
  virtual void flush() = 0;
  // At exit: flushes and hands the terminal back (scroll region and attributes reset, the
  // rows below the cursor erased in the terminal's own colours, the contents above and the
  // cursor kept); nothing for the byte stream beyond the flush.
  virtual void finish() = 0;
};

// The screen for this terminal, decided once at start-up: the drawn model on a terminal,
// the byte stream when the standard output is redirected.
std::unique_ptr<Screen> make_screen(platform::Terminal& terminal);

}  // namespace fbwidth::output
