// SPDX-License-Identifier: MIT
#include "fix_form/entry_wrap.h"

#include <algorithm>
#include <utility>

#include "scan/files_list_scan.h"

namespace fbwidth::fix_form {

std::int64_t printable_length(std::string_view text) {
  return static_cast<std::int64_t>(text.size()) - scan::unprintable_count(text);
}

std::size_t file_name_end(std::string_view entry) {
  return std::min(entry.find_first_of(" \t"), entry.size());
}

std::size_t description_start(std::string_view entry) {
  return std::min(entry.find_first_not_of(" \t", file_name_end(entry)), entry.size());
}

namespace {

constexpr char kBlank = ' ';

// The longest start of the bytes whose printable length is at most `room`; the bytes that
// count nothing right after it go with it.
std::size_t fitting(std::string_view bytes, std::int64_t room) {
  std::int64_t used = 0;
  std::size_t taken = 0;
  for (; taken < bytes.size(); ++taken) {
    used += printable_length(bytes.substr(taken, 1));
    if (used > room) break;
  }
  return taken;
}

// The lines of one entry, filled word by word.
class LineFiller {
 public:
  LineFiller(std::int64_t line_limit, std::string_view continuation)
      : limit_(line_limit),
        continuation_(continuation),
        continuation_room_(line_limit - printable_length(continuation)) {}

  // Places a word and the blanks before it: on this line when both fit, else the blanks go
  // and the word begins the next line; a word longer than a whole continuation line is
  // broken where the room ends. False when a continuation line is needed and has no room.
  bool place(std::string_view blanks, std::string_view word) {
    const std::int64_t length = printable_length(word);
    if (!holds_word_) {
      if (length <= left()) return append(word), true;
      return split(word);
    }
    const auto blanks_length = static_cast<std::int64_t>(blanks.size());
    if (blanks_length + length <= left()) {
      append(blanks);
      return append(word), true;
    }
    if (length <= continuation_room_) {
      if (!next_line()) return false;
      return append(word), true;
    }
    if (blanks_length < left()) {
      append(blanks);
      return split(word);
    }
    return next_line() && split(word);
  }

  // Blanks that end the entry: as many as fit.
  void place_trailing(std::string_view blanks) {
    const auto fit = static_cast<std::size_t>(std::max<std::int64_t>(left(), 0));
    line_ += blanks.substr(0, std::min(blanks.size(), fit));
    used_ += static_cast<std::int64_t>(std::min(blanks.size(), fit));
  }

  std::vector<std::string> lines() && {
    lines_.push_back(std::move(line_));
    return std::move(lines_);
  }

 private:
  std::int64_t left() const { return limit_ - used_; }

  void append(std::string_view bytes) {
    line_ += bytes;
    used_ += printable_length(bytes);
    holds_word_ = true;
  }

  // A word broken over as many lines as it needs, each filled to the limit.
  bool split(std::string_view word) {
    while (!word.empty()) {
      const std::size_t taken = fitting(word, left());
      if (taken == 0) {
        if (!next_line()) return false;
        continue;
      }
      append(word.substr(0, taken));
      word.remove_prefix(taken);
      if (!word.empty() && !next_line()) return false;
    }
    return true;
  }

  bool next_line() {
    if (continuation_room_ < 1) return false;
    lines_.push_back(std::move(line_));
    line_ = std::string(continuation_);
    used_ = printable_length(continuation_);
    holds_word_ = false;
    return true;
  }

  std::int64_t limit_;
  std::string_view continuation_;
  std::int64_t continuation_room_;
  std::vector<std::string> lines_;
  std::string line_;
  std::int64_t used_ = 0;
  bool holds_word_ = false;
};

}  // namespace

std::optional<std::vector<std::string>> wrap_entry(std::string_view entry, std::int16_t line_limit,
                                                   std::string_view continuation) {
  if (line_limit < 1) return std::nullopt;
  if (printable_length(entry.substr(0, file_name_end(entry))) > line_limit) return std::nullopt;
  LineFiller filler(line_limit, continuation);
  for (std::size_t at = 0; at < entry.size();) {
    const std::size_t word_start = entry.find_first_not_of(kBlank, at);
    if (word_start == std::string_view::npos) {
      filler.place_trailing(entry.substr(at));
      break;
    }
    const std::size_t word_end = std::min(entry.find(kBlank, word_start), entry.size());
    if (!filler.place(entry.substr(at, word_start - at),
                      entry.substr(word_start, word_end - word_start))) {
      return std::nullopt;
    }
    at = word_end;
  }
  return std::move(filler).lines();
}

}  // namespace fbwidth::fix_form
