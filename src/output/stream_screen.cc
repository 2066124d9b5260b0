// SPDX-License-Identifier: MIT
#include "output/stream_screen.h"

#include <cstdint>
#include <cstring>

#include "output/screen_model.h"

namespace fbwidth::output {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::int64_t kTabWidth = 8;

// The first given byte at or after a position, or the end.
const char* find_byte(const char* from, const char* end, char byte) {
  const void* found = std::memchr(from, byte, static_cast<std::size_t>(end - from));
  return found != nullptr ? static_cast<const char*>(found) : end;
}

// Whether any byte of the text has a code below 14 (tab, line feed and carriage return are
// among them), eight bytes at a time: in a word, the high bit of a byte below 14 survives
// the subtraction, and no high bit is set where no byte is below 14.
bool holds_code_below_14(std::string_view text) {
  constexpr std::uint64_t kEachByte = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const std::size_t size = text.size();
  if (size < sizeof(std::uint64_t)) {
    for (const char c : text) {
      if (static_cast<unsigned char>(c) < 14) return true;
    }
    return false;
  }
  std::uint64_t found = 0;
  auto look_at = [&](std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    found |= (word - kEachByte * 14) & ~word;
  };
  for (std::size_t at = 0; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
    look_at(at);
  }
  look_at(size - sizeof(std::uint64_t));  // the last bytes, overlapping the word before
  return (found & kHighBits) != 0;
}

}  // namespace

StreamScreen::StreamScreen(platform::Terminal& terminal) : terminal_(terminal) {}

void StreamScreen::set_colour(int foreground, int background) {
  checked_colour(foreground, background);
}

void StreamScreen::clear() {}

void StreamScreen::statement(std::initializer_list<Item> items, LineEnd line_end_wanted) {
  for (const Item& item : items) {
    std::string_view characters = item.characters();
    if (needs_new_row(column_, kWidth, characters.size())) line_end();
    write_characters(characters);
  }
  if (line_end_wanted == LineEnd::kYes) line_end();
}

void StreamScreen::plain_line(std::string_view text) {
  if (needs_new_row(column_, kWidth, text.size())) line_end();
  terminal_.write(text, kLineEnd);
  column_ = 1;
}

void StreamScreen::bell() {
  terminal_.write("\a");
}

void StreamScreen::flush() {
  terminal_.flush();
}

void StreamScreen::finish() {
  terminal_.flush();
}

void StreamScreen::write_characters(std::string_view characters) {
  if (characters.empty()) return;
  // Most texts (a long entry, a count) hold no control byte at all: they go out whole, a
  // column a byte; the others are searched for line ends and tabs.
  if (!holds_code_below_14(characters)) {
    terminal_.write(characters);
    column_ += static_cast<std::int64_t>(characters.size());
    return;
  }
  const char* run = characters.data();
  const char* const end = run + characters.size();
  // The next carriage return and the next line feed, each searched again only once passed.
  const char* next_cr = find_byte(run, end, '\r');
  const char* next_lf = find_byte(run, end, '\n');
  while (true) {
    const char* stop = next_cr < next_lf ? next_cr : next_lf;
    if (stop == end) break;
    if (stop > run) terminal_.write(std::string_view(run, static_cast<std::size_t>(stop - run)));
    terminal_.write(kLineEnd);
    column_ = 1;
    run = stop + 1;
    if (stop == next_cr) next_cr = find_byte(run, end, '\r');
    if (stop == next_lf) next_lf = find_byte(run, end, '\n');
  }
  if (run == end) return;
  terminal_.write(std::string_view(run, static_cast<std::size_t>(end - run)));
  // Only the bytes after the last line end decide the column.
  count_columns(std::string_view(run, static_cast<std::size_t>(end - run)));
}

void StreamScreen::count_columns(std::string_view characters) {
  // A tab moves the column to the next tab column, every other byte one column on.
  const char* const end = characters.data() + characters.size();
  for (const char* at = characters.data(); at < end;) {
    const char* tab = find_byte(at, end, '\t');
    column_ += tab - at;
    if (tab == end) break;
    column_ = (column_ - 1) / kTabWidth * kTabWidth + kTabWidth + 1;
    at = tab + 1;
  }
}

void StreamScreen::line_end() {
  terminal_.write(kLineEnd);
  column_ = 1;
}

}  // namespace fbwidth::output
