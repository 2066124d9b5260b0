// SPDX-License-Identifier: MIT
// The screen on a terminal fed arbitrary statements, colours, clears and bells. The drawn
// bytes must hold nothing but line ends, bells, glyphs and escape sequences of the shapes
// the product writes (cursor positions, colours, clear, the scroll region, save and
// restore of the cursor): no byte of content reaches the terminal as ESC or another control
// byte, a C1 control or broken UTF-8. They are then played on libvterm, a terminal
// emulator of its own, and what it shows must be what the model holds, glyph and colour,
// with the cursor where the model has it. The model's cursor stays inside the text window.
#include <vterm.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "fuzz_input.h"
#include "output/glyphs.h"
#include "output/item.h"
#include "output/screen_model.h"
#include "output/terminal_screen.h"
#include "platform/platform.h"
#include "support/code_of.h"
#include "support/fake_platform.h"

namespace {

using fbwidth::fuzz::check;
using fbwidth::output::Colour;

// The cells the product has neither drawn nor cleared keep this background, a colour of
// the 256-colour palette the product never asks for.
constexpr int kUntouchedBackground = 201;

// The colour a colour pair is drawn in, as palette indexes of the terminal: the console's
// colour order (blue before red) put into the ANSI one, 8 to 15 bright; blink from 16 on.
struct Rendition {
  int foreground = 0;
  int background = 0;
  bool blink = false;

  bool operator==(const Rendition&) const = default;
};

Rendition rendition_of(Colour colour) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int palette = colour.foreground & 15;
  return {(palette & 8) + kAnsi[palette & 7], kAnsi[colour.background & 7],
          colour.foreground >= 16};
}

// Checks the shape of the drawn bytes as they arrive, without acting on them: what may
// reach a terminal from the product, whatever the content.
class ByteCheck {
 public:
  ByteCheck(bool utf8, bool escapes, bool colours)
      : utf8_(utf8), escapes_(escapes), colours_(colours) {}

  // Takes the bytes; a sequence or glyph cut at their end waits for the next ones.
  void take(std::string_view bytes) {
    pending_ += bytes;
    std::size_t i = 0;
    while (i < pending_.size()) {
      const std::size_t used = step(std::string_view(pending_).substr(i));
      if (used == 0) break;
      i += used;
    }
    pending_.erase(0, i);
  }
  void finish() const { check(pending_.empty(), "the output ends inside a sequence or a glyph"); }
  // Whether the product has put the cursor in a place of its own choosing yet.
  bool cursor_placed() const { return cursor_placed_; }

 private:
  // The length of the sequence, control byte or glyph at the front; 0 when it is cut.
  std::size_t step(std::string_view bytes) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first == 0x1b) return escape(bytes);
    if (first == '\r') {
      if (bytes.size() < 2) return 0;
      check(bytes[1] == '\n', "a carriage return that is not part of a line end");
      return 2;
    }
    if (first == '\a') return 1;
    check(first >= 0x20 && first != 0x7f, "a control byte in the drawn output");
    if (first < 0x80) return 1;
    check(utf8_, "a byte above 127 on a terminal without UTF-8");
    const std::size_t length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc2 ? 2 : 0;
    check(length != 0 && first < 0xf5, "a broken UTF-8 lead byte");
    if (bytes.size() < length) return 0;
    std::uint32_t code_point = first & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[k]);
      check((next & 0xc0) == 0x80, "a broken UTF-8 continuation byte");
      code_point = (code_point << 6) | (next & 0x3f);
    }
    check(code_point >= 0xa0, "a C1 control or an overlong form in the drawn output");
    return length;
  }

  // ESC 7, ESC 8, or ESC [ digits and semicolons, then H, J, r or m.
  std::size_t escape(std::string_view bytes) {
    check(escapes_, "an escape byte with escape sequences off");
    if (bytes.size() < 2) return 0;
    if (bytes[1] == '7' || bytes[1] == '8') return 2;
    check(bytes[1] == '[', "an escape sequence of a shape the product does not write");
    std::size_t end = 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
      ++end;
    }
    if (end == bytes.size()) return 0;
    const char final_byte = bytes[end];
    check(std::string_view("HJrm").find(final_byte) != std::string_view::npos,
          "a control sequence the product does not write");
    check(final_byte != 'm' || colours_, "a colour sequence with colours off");
    if (final_byte == 'H' || final_byte == 'r') cursor_placed_ = true;
    return end + 1;
  }

  bool utf8_;
  bool escapes_;
  bool colours_;
  bool cursor_placed_ = false;
  std::string pending_;
};

// The glyph libvterm shows in a cell, as UTF-8 (a blank for an empty cell).
std::string shown_glyph(const VTermScreenCell& cell) {
  const std::uint32_t c = cell.chars[0];
  if (c == 0) return " ";
  std::string text;
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xc0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xe0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    text += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    text += static_cast<char>(0xf0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    text += static_cast<char>(0x80 | (c & 0x3f));
  }
  return text;
}

bool untouched(const VTermScreenCell& cell) {
  return VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == kUntouchedBackground;
}

// What libvterm shows must be what the model holds, cell by cell, for every cell the
// product has drawn or cleared.
void compare(const fbwidth::output::ScreenModel& model, VTermScreen& screen, bool utf8,
             bool colours) {
  for (int row = 1; row <= model.rows(); ++row) {
    for (int column = 1; column <= model.columns(); ++column) {
      VTermScreenCell shown;
      vterm_screen_get_cell(&screen, VTermPos{row - 1, column - 1}, &shown);
      if (untouched(shown)) continue;
      const fbwidth::output::Cell& held = model.cell(row, column);
      std::string glyph;
      fbwidth::output::append_glyph(glyph, held.byte, utf8);
      check(shown_glyph(shown) == glyph, "the terminal shows another glyph than the model holds");
      if (!colours) continue;
      check(VTERM_COLOR_IS_INDEXED(&shown.fg) && VTERM_COLOR_IS_INDEXED(&shown.bg),
            "the terminal shows a cell in its default colours");
      const Rendition rendition{shown.fg.indexed.idx, shown.bg.indexed.idx, shown.attrs.blink != 0};
      check(rendition == rendition_of(held.colour),
            "the terminal shows another colour than the model holds");
    }
  }
}

void check_cursor(const fbwidth::output::ScreenModel& model) {
  check(model.row() >= 1 && model.row() <= model.last_window_row(),
        "the model's cursor row left the text window");
  check(model.column() >= 1 && model.column() <= model.columns() + 1,
        "the model's cursor column left the row");
}

constexpr int kMostOperations = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fbwidth::fuzz::Input input(data, size);
  fbwidth::platform::TerminalInfo info;
  info.output_is_terminal = true;
  // A scroll region needs two rows, so the text window has two rows at least.
  info.rows = 3 + input.byte() % 40;
  // libvterm scrolls wrongly on a terminal one column wide (a line end after a glyph in the
  // only column), so the terminal has two columns at least.
  info.columns = 2 + input.byte() % 99;
  const std::uint8_t flags = input.byte();
  info.utf8 = (flags & 1) != 0;
  info.no_color = (flags & 2) != 0;
  info.dumb = (flags & 4) != 0;
  const bool escapes = !info.dumb;
  const bool colours = escapes && !info.no_color;

  // The terminal as the shell leaves it: every cell in the colour that marks it untouched,
  // the cursor anywhere.
  const std::unique_ptr<VTerm, decltype(&vterm_free)> vterm(vterm_new(info.rows, info.columns),
                                                            &vterm_free);
  vterm_set_utf8(vterm.get(), info.utf8 ? 1 : 0);
  VTermScreen* const shown = vterm_obtain_screen(vterm.get());
  vterm_screen_reset(shown, 1);
  const std::string start = "\x1b[48;5;" + std::to_string(kUntouchedBackground) +
                            "m\x1b[2J\x1b[0m\x1b[" + std::to_string(1 + input.byte() % info.rows) +
                            ";" + std::to_string(1 + input.byte() % info.columns) + "H";
  vterm_input_write(vterm.get(), start.data(), start.size());

  fbwidth::platform::FakeTerminal terminal(info);
  ByteCheck bytes(info.utf8, escapes, colours);
  std::size_t played = 0;
  // The bytes drawn since the last call go through the check, then to the terminal.
  auto play = [&] {
    const std::string drawn = terminal.output();
    const std::string_view fresh = std::string_view(drawn).substr(played);
    bytes.take(fresh);
    if (escapes) vterm_input_write(vterm.get(), fresh.data(), fresh.size());
    played = drawn.size();
  };

  fbwidth::output::TerminalScreen screen(terminal);
  const fbwidth::output::ScreenModel& model = screen.model();
  if ((flags & 8) != 0) screen.clear();
  for (int step = 0; step < kMostOperations && !input.empty(); ++step) {
    const std::uint8_t op = input.byte();
    const auto line_end =
        (op & 0x80) != 0 ? fbwidth::output::LineEnd::kYes : fbwidth::output::LineEnd::kNo;
    auto text = [&] {
      const std::uint8_t length = input.byte();
      return input.bytes((length & 0x40) != 0 ? (length & 0x3f) * 5u : length & 0x3fu);
    };
    switch (op & 7) {
      case 0:
        screen.statement({text()}, line_end);
        break;
      case 1: {
        const std::string_view first = text();
        const std::string_view second = text();
        screen.statement({first, second}, line_end);
        break;
      }
      case 2: {
        const auto number = static_cast<std::int16_t>(input.byte() << 8 | input.byte());
        const std::string_view after = text();
        screen.statement({"Processing area:", number, after}, line_end);
        break;
      }
      case 3: {
        const int foreground = input.byte() % 36 - 2;
        const int background = input.byte() % 20 - 2;
        const std::uint16_t code =
            fbwidth::failure::code_of([&] { screen.set_colour(foreground, background); });
        const bool in_range =
            foreground >= 0 && foreground <= 31 && background >= 0 && background <= 15;
        check(code == (in_range ? 0 : fbwidth::failure::kIllegalFunctionCall),
              "a colour in range was refused, or one out of range not refused with code 5");
        break;
      }
      case 4:
        screen.clear();
        break;
      case 5:
        screen.bell();
        break;
      default:
        screen.flush();
        play();
        if (escapes && bytes.cursor_placed()) {
          VTermPos cursor;
          vterm_state_get_cursorpos(vterm_obtain_state(vterm.get()), &cursor);
          check(cursor.row + 1 == model.row(), "the terminal's cursor row is not the model's");
          check(cursor.col + 1 == std::min(model.column(), model.columns()),
                "the terminal's cursor column is not the model's");
        }
        break;
    }
    play();
    check_cursor(model);
  }

  // The screen as the run leaves it, before the terminal is handed back to the shell.
  screen.flush();
  play();
  if (escapes) compare(model, *shown, info.utf8, colours);
  screen.finish();
  play();
  bytes.finish();
  return 0;
}
