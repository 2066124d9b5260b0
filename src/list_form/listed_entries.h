// SPDX-License-Identifier: MIT
// The long entries of `fbwidth --list`: one line each on the standard output, in the form
// editors and scripts read (`HOSTPATH:LINE:COLUMN: LENGTH > LIMIT: ENTRY`).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "files/channels.h"
#include "files/line_feed_tally.h"
#include "platform/platform.h"
#include "scan/files_list_scan.h"

namespace fbwidth::list_form {

// The bytes with every byte below 32 and 127 in caret notation (^@ to ^_, ^?), so that
// they print as one line and reach no terminal as a control sequence; the others as they
// are.
std::string caret_notation(std::string_view bytes);

// The 1-based byte column of a long entry's first printable character (code 32 to 125)
// beyond the line limit: the limit + 1-th such character; 1 when the limit is below 0.
std::int64_t column_beyond_limit(std::string_view entry, std::int16_t line_limit);

// The listed line of a long entry at an editor's line and column, ended by a line feed:
// "HOSTPATH:LINE:COLUMN: LENGTH > LIMIT: ENTRY", LENGTH its printable length.
std::string listed_line(std::string_view host_path, files::LineAndColumn place,
                        std::string_view entry, std::int16_t line_limit);

// The text a listed line begins with, up to and including its line number: what comes
// before the number made once, the number kept in decimal after it. Within a files list the
// lines only grow, mostly by a few: a step below a hundred writes the last two digits, and
// where it passes into the next hundred carries one into the digits before.
class LineHead {
 public:
  explicit LineHead(std::string_view before_number);

  // The text with the line number `line`.
  std::string_view with_line(std::int64_t line) {
    if (numbered_ && line >= line_ && line - line_ < 100 && line_ >= 100) {
      last_two_ += line - line_;
      line_ = line;
      if (last_two_ >= 100) {
        last_two_ -= 100;
        carry_into_hundreds();
      }
      std::memcpy(text_.data() + size_ - 2, digit_pair(last_two_), 2);
    } else {
      write_line(line);
    }
    return {text_.data(), size_};
  }
  // The text before the number.
  std::string_view before_number() const { return {text_.data(), number_at_}; }

 private:
  // The two digits of a number below 100.
  static const char* digit_pair(std::int64_t number);
  // Writes the line number afresh.
  void write_line(std::int64_t line);
  // Adds one to the number's digits before its last two.
  void carry_into_hundreds();

  std::string text_;  // the text before the number, the number's digits, room for 20 more
  std::size_t number_at_;
  std::size_t size_;  // of the text and the digits
  std::int64_t line_ = 0;
  std::int64_t last_two_ = 0;  // the line number's last two digits, as a number
  bool numbered_ = false;
};

// The listed lines of one files list as text: what every line holds besides its place,
// length and entry (the host path in caret notation, the limit, the column after it that
// nearly every entry has) made once, each line written in place.
class ListedLineForm {
 public:
  ListedLineForm(std::string_view host_path, std::int16_t line_limit);

  // The most bytes the listed line of an entry of the size takes.
  std::size_t most_size(std::size_t entry_size, bool in_caret_notation) const;
  // Writes the listed line of an entry and its line feed at `at`, where there is room for
  // most_size() bytes; where it ends. The entry in caret notation when asked, else as it
  // is.
  char* put(char* at, files::LineAndColumn place, std::int64_t length, std::string_view entry,
            bool in_caret_notation);

 private:
  // A short text (":COLUMN: ", " > LIMIT: ") held in 16 bytes and copied in one step.
  struct ShortText {
    static constexpr std::size_t kSize = 16;
    explicit ShortText(std::string_view text);
    // Writes the text at `at`, with room for kSize bytes; where the text ends.
    char* put(char* at) const {
      std::memcpy(at, bytes.data(), kSize);
      return at + size;
    }
    std::array<char, kSize> bytes{};
    std::size_t size;
  };

  LineHead head_;         // the host path in caret notation, ':' and the line number
  ShortText limit_text_;  // " > LIMIT: "
  std::int64_t usual_column_;
  ShortText usual_column_text_;  // ":COLUMN: " for the usual column
};

// How the listed lines are written: text, coloured on a terminal as grep colours its lines
// (the path, the line and column, the part of the entry past the limit), or one JSON object
// a line.
struct ListStyle {
  // JSON: {"path":..., "area":..., "dos_path":..., "line":..., "column":..., "length":...,
  // "limit":..., "entry":...} and a line feed, area and dos_path null for a files list given
  // by itself.
  bool json = false;
  // Colours as grep's: the path magenta, the line and column green, the colons cyan, the
  // part of the entry past the limit bold red.
  bool color = false;
};

// The files list the entries come from, as a JSON line names it.
struct ListedList {
  int area_number = 0;   // 0 for a files list given by itself
  std::string dos_path;  // the DOS path the area names, empty for one given by itself
};

// The bytes as a JSON string, quotes included: each byte is the character of its own number
// (U+0000 to U+00FF), printable ASCII as it is, a quote and a backslash escaped, every other
// byte as \u00XX, so that any bytes make valid JSON and come back exactly.
std::string json_string(std::string_view bytes);

// The long entries of one files list written as listed lines and counted. The line's form
// is made once for the list, and each line is made where it goes out, in the output's
// buffer.
class ListedLongEntries final : public scan::LongEntrySink {
 public:
  // The entries come from the files list read on the channel, which counts its line feeds:
  // each is listed at the line and column an editor shows it.
  ListedLongEntries(platform::Terminal& output, std::string_view host_path, std::int16_t line_limit,
                    scan::Counters& counters, files::Channels& channels, int channel,
                    ListedList list = {}, ListStyle style = {});
  // The lines of the files list go out before anything standard error says after it.
  ~ListedLongEntries() override { output_.flush(); }
  ListedLongEntries(const ListedLongEntries&) = delete;
  ListedLongEntries& operator=(const ListedLongEntries&) = delete;

  void long_entry(std::string_view line) override;
  // An entry without a code below 32: every byte of it printable and shown as it is.
  void plain_long_entry(std::string_view line) override;

  // The entries listed, and the printable length of the longest.
  std::int64_t listed() const { return listed_count_; }
  std::int64_t longest() const { return longest_; }

 private:
  // Counts the entry and writes its line: the line and column of its byte `at` (the first
  // past the limit), its printable length and its bytes, in caret notation when asked.
  void write_listed(files::LineAndColumn place, std::size_t at, std::int64_t length,
                    std::string_view entry, bool in_caret_notation);

  platform::Terminal& output_;
  ListedLineForm form_;
  std::int16_t line_limit_;
  scan::Counters& counters_;
  files::Channels& channels_;
  int channel_;
  ListStyle style_;
  LineHead styled_head_;    // a JSON or coloured line's text up to its line number, and it
  std::string json_limit_;  // a JSON line's text between its length and its entry
  std::string limit_text_;  // a coloured line's " > LIMIT: "
  std::int64_t listed_count_ = 0;
  std::int64_t longest_ = 0;
};

}  // namespace fbwidth::list_form
