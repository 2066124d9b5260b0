// SPDX-License-Identifier: MIT
// The screen on a terminal fed arbitrary statements, colours, clears and bells. The drawn
// bytes are played on a small terminal emulator and must hold nothing but the product's own
// sequences (cursor positions inside the text window, colours, clear, the scroll region,
// save and restore of the cursor), line ends, bells and glyphs: no byte of content reaches
// the terminal as ESC or another control byte, a C1 control or broken UTF-8. The model's
// cursor stays inside the window, and what the emulator shows is what the model holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "fuzz_input.h"
#include "output/glyphs.h"
#include "output/item.h"
#include "output/screen_model.h"
#include "output/terminal_screen.h"
#include "platform/platform.h"

namespace {

using fbwidth::fuzz::check;
using fbwidth::fuzz::finding;
using fbwidth::output::Colour;

// The graphic rendition a colour pair is drawn with: SGR foreground, background and blink.
struct Rendition {
  int foreground = 0;
  int background = 0;
  bool blink = false;

  bool operator==(const Rendition&) const = default;
};

Rendition rendition_of(Colour colour) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int palette = colour.foreground & 15;
  return {(palette < 8 ? 30 : 90) + kAnsi[palette & 7], 40 + kAnsi[colour.background & 7],
          colour.foreground >= 16};
}

struct EmulatedCell {
  bool known = false;  // drawn or cleared since the start
  std::string glyph;
  std::optional<Rendition> rendition;
};

// A terminal as far as the product drives it: absolute cursor positions, a scroll region,
// the pending wrap after the last column, erasing in the current colour.
class Emulator {
 public:
  Emulator(int rows, int columns, bool utf8, bool escapes, bool colours)
      : rows_(rows),
        columns_(columns),
        utf8_(utf8),
        escapes_(escapes),
        colours_(colours),
        cells_(static_cast<std::size_t>(rows),
               std::vector<EmulatedCell>(static_cast<std::size_t>(columns))),
        bottom_(rows) {}

  void play(std::string_view bytes) {
    pending_ += bytes;
    std::size_t i = 0;
    while (i < pending_.size()) {
      const std::size_t used = step(std::string_view(pending_).substr(i));
      if (used == 0) break;  // an incomplete sequence: wait for more bytes
      i += used;
    }
    pending_.erase(0, i);
  }

  void finish() { check(pending_.empty(), "the output ends inside a sequence or a glyph"); }

  bool cursor_known() const { return row_ != 0; }
  int row() const { return row_; }
  int column() const { return column_; }
  const EmulatedCell& cell(int row, int column) const {
    return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }

 private:
  EmulatedCell& cell_at(int row, int column) {
    return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }

  // Takes one sequence, control byte or glyph from the front; 0 when it is incomplete.
  std::size_t step(std::string_view bytes) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first == 0x1b) {
      check(escapes_, "an escape byte with escape sequences off");
      if (bytes.size() < 2) return 0;
      if (bytes[1] == '7') {
        saved_row_ = row_;
        saved_column_ = column_;
        return 2;
      }
      if (bytes[1] == '8') {
        row_ = saved_row_;
        column_ = saved_column_;
        wrap_pending_ = false;
        return 2;
      }
      check(bytes[1] == '[', "an escape sequence that is not the product's own");
      std::size_t end = 2;
      while (end < bytes.size() &&
             ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
        ++end;
      }
      if (end == bytes.size()) return 0;
      control_sequence(bytes.substr(2, end - 2), bytes[end]);
      return end + 1;
    }
    if (first == '\r') {
      if (bytes.size() < 2) return 0;
      check(bytes[1] == '\n', "a carriage return that is not part of a line end");
      line_end();
      return 2;
    }
    if (first == '\a') return 1;
    check(first >= 0x20 && first != 0x7f, "a control byte in the drawn output");
    std::size_t length = 1;
    if (first >= 0x80) {
      check(utf8_, "a byte above 127 on a terminal without UTF-8");
      length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc2 ? 2 : 0;
      check(length != 0 && first < 0xf5, "a broken UTF-8 lead byte");
      if (bytes.size() < length) return 0;
      std::uint32_t code_point = first & (0x7f >> length);
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[k]);
        check((next & 0xc0) == 0x80, "a broken UTF-8 continuation byte");
        code_point = (code_point << 6) | (next & 0x3f);
      }
      check(code_point >= 0xa0, "a C1 control or an overlong form in the drawn output");
    }
    glyph(bytes.substr(0, length));
    return length;
  }

  std::vector<int> parameters(std::string_view text) {
    std::vector<int> values;
    std::size_t start = 0;
    while (start <= text.size() && !text.empty()) {
      std::size_t end = text.find(';', start);
      if (end == std::string_view::npos) end = text.size();
      int value = 0;
      for (char c : text.substr(start, end - start))
        value = std::min(value * 10 + (c - '0'), 100000);
      values.push_back(value);
      start = end + 1;
    }
    return values;
  }

  void control_sequence(std::string_view text, char final_byte) {
    const std::vector<int> values = parameters(text);
    switch (final_byte) {
      case 'H':
        if (values.empty()) {
          row_ = column_ = 1;
        } else {
          check(values.size() == 2, "a cursor position without row and column");
          check(values[0] >= 1 && values[0] <= rows_ - 1,
                "a cursor position outside the text window");
          check(values[1] >= 1 && values[1] <= columns_, "a cursor position outside the row");
          row_ = values[0];
          column_ = values[1];
        }
        wrap_pending_ = false;
        return;
      case 'J':
        check(values.size() == 1 && values[0] == 2, "an erase other than the whole display");
        for (std::vector<EmulatedCell>& row : cells_) {
          for (EmulatedCell& each : row) each = {true, " ", rendition_};
        }
        return;
      case 'r':
        if (values.empty()) {
          bottom_ = rows_;
        } else {
          check(values.size() == 2 && values[0] == 1 && values[1] == rows_ - 1,
                "a scroll region other than the text window");
          bottom_ = values[1];
        }
        row_ = column_ = 1;
        wrap_pending_ = false;
        return;
      case 'm':
        check(colours_, "a colour sequence with colours off");
        if (values.size() == 1 && values[0] == 0) {
          rendition_.reset();
          return;
        }
        check((values.size() == 3 || (values.size() == 4 && values[3] == 5)) && values[0] == 0,
              "a colour sequence that is not the product's own");
        rendition_ = Rendition{values[1], values[2], values.size() == 4};
        return;
      default:
        finding("a control sequence that is not the product's own");
    }
  }

  void scroll_up() {
    std::rotate(cells_.begin(), cells_.begin() + 1, cells_.begin() + bottom_);
    for (EmulatedCell& each : cells_[static_cast<std::size_t>(bottom_ - 1)]) {
      each = {true, " ", rendition_};
    }
  }

  void line_end() {
    if (!escapes_) return;  // text only: the terminal's own cursor is not followed
    check(cursor_known(), "a line end while the cursor's place is not known");
    column_ = 1;
    wrap_pending_ = false;
    if (row_ == bottom_) {
      scroll_up();
    } else {
      check(row_ < rows_, "a line end below the last row");
      ++row_;
    }
  }

  void glyph(std::string_view text) {
    if (!escapes_) return;
    check(cursor_known(), "a glyph drawn while the cursor's place is not known");
    if (wrap_pending_) {
      line_end();
    }
    cell_at(row_, column_) = {true, std::string(text), rendition_};
    if (column_ < columns_) {
      ++column_;
    } else {
      wrap_pending_ = true;
    }
  }

  int rows_;
  int columns_;
  bool utf8_;
  bool escapes_;
  bool colours_;
  std::vector<std::vector<EmulatedCell>> cells_;
  int bottom_;
  int row_ = 0;  // 0: not known (where the shell left it)
  int column_ = 0;
  bool wrap_pending_ = false;
  int saved_row_ = 0;
  int saved_column_ = 0;
  std::optional<Rendition> rendition_;
  std::string pending_;
};

// The standard output of a terminal: every byte written goes to the emulator at once.
class EmulatedTerminal : public fbwidth::platform::Terminal {
 public:
  EmulatedTerminal(const fbwidth::platform::TerminalInfo& info, Emulator& emulator)
      : info_(info), emulator_(emulator) {}

  const fbwidth::platform::TerminalInfo& info() const override { return info_; }
  void write(std::string_view bytes) override { emulator_.play(bytes); }
  void flush() override {}

 private:
  fbwidth::platform::TerminalInfo info_;
  Emulator& emulator_;
};

// What the emulator shows must be what the model holds, cell by cell, for every cell the
// terminal has been told about.
void compare(const fbwidth::output::ScreenModel& model, const Emulator& emulator, bool utf8,
             bool colours) {
  for (int row = 1; row <= model.rows(); ++row) {
    for (int column = 1; column <= model.columns(); ++column) {
      const EmulatedCell& shown = emulator.cell(row, column);
      if (!shown.known) continue;
      const fbwidth::output::Cell& held = model.cell(row, column);
      std::string glyph;
      fbwidth::output::append_glyph(glyph, held.byte, utf8);
      check(shown.glyph == glyph, "the terminal shows another glyph than the model holds");
      if (colours) {
        check(shown.rendition == rendition_of(held.colour),
              "the terminal shows another colour than the model holds");
      }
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
  info.columns = 1 + input.byte() % 100;
  const std::uint8_t flags = input.byte();
  info.utf8 = (flags & 1) != 0;
  info.no_color = (flags & 2) != 0;
  info.dumb = (flags & 4) != 0;
  const bool escapes = !info.dumb;
  const bool colours = escapes && !info.no_color;

  Emulator emulator(info.rows, info.columns, info.utf8, escapes, colours);
  EmulatedTerminal terminal(info, emulator);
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
        try {
          screen.set_colour(foreground, background);
        } catch (const fbwidth::failure::Failure& failure) {
          check(failure.code() == fbwidth::failure::kIllegalFunctionCall,
                "a colour out of range raised another code than 5");
          check(foreground < 0 || foreground > 31 || background < 0 || background > 15,
                "a colour in range was refused");
        }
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
        if (escapes && emulator.cursor_known()) {
          check(emulator.row() == model.row(), "the terminal's cursor row is not the model's");
          check(emulator.column() == std::min(model.column(), model.columns()),
                "the terminal's cursor column is not the model's");
        }
        break;
    }
    check_cursor(model);
  }

  screen.finish();
  emulator.finish();
  if (escapes) compare(model, emulator, info.utf8, colours);
  return 0;
}
