// SPDX-License-Identifier: MIT
#include "list_form/listed_entries.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace fbwidth::list_form {

namespace {

bool printable(unsigned char code) {
  return code >= 32 && code <= 125;
}

// The bytes of an entry are looked at eight at a time, in a 64-bit word: for each byte of a
// word below 128 its low seven bits plus a constant stay within the byte, so that bit 7 of
// the sum tells whether the byte is at least the constant's complement to 128.
constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kBit7 = 0x80 * kEveryByte;

std::uint64_t word_at(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Bit 7 of each byte of the word that is printable (32 to 125).
std::uint64_t printable_bytes(std::uint64_t word) {
  const std::uint64_t low = word & ~kBit7;
  return ~word & (low + 0x60 * kEveryByte) & ~(low + 0x02 * kEveryByte) & kBit7;
}

// Bit 7 of each byte of the word that caret notation writes otherwise (below 32, and 127).
std::uint64_t caret_bytes(std::uint64_t word) {
  const std::uint64_t low = word & ~kBit7;
  return ~word & (~(low + 0x60 * kEveryByte) | (low + kEveryByte)) & kBit7;
}

// The bytes a mask of bit 7 of bytes marks: the ones added up into the highest byte by one
// multiplication, where no processor's count of bits needs asking for.
int marked(std::uint64_t mask) {
  return static_cast<int>(((mask >> 7) * kEveryByte) >> 56);
}

// The printable bytes of an entry: its printable length.
std::int64_t printable_count(std::string_view entry) {
  std::int64_t count = 0;
  std::size_t at = 0;
  for (; entry.size() - at >= 8; at += 8) {
    count += marked(printable_bytes(word_at(entry.data() + at)));
  }
  for (; at < entry.size(); ++at) count += printable(static_cast<unsigned char>(entry[at])) ? 1 : 0;
  return count;
}

// The most bytes a number takes in decimal: a minus sign and 19 digits.
constexpr std::size_t kNumberSize = 20;

// "00" to "99", the two digits of each number below 100, one after the other.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int number = 0; number < 100; ++number) {
    pairs[2 * number] = static_cast<char>('0' + number / 10);
    pairs[2 * number + 1] = static_cast<char>('0' + number % 10);
  }
  return pairs;
}();

// 10 to the power of each index, 1 to 10^19.
constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& each : powers) {
    each = power;
    power *= 10;
  }
  return powers;
}();

// The decimal digits of a number, found without a loop: about 0.30103 (1233 / 4096) digits
// a bit, one fewer where the number is below the power of ten that guess gives.
std::size_t digit_count(std::uint64_t number) {
  const std::uint64_t at_least_one = number | 1;
  const auto guess = static_cast<std::size_t>((std::bit_width(at_least_one) * 1233) >> 12);
  return guess + 1 - (at_least_one < kPowersOfTen[guess] ? 1 : 0);
}

// Writes the number in decimal at `at`; where it ends. The lengths and columns of long
// entries have two or three digits: those take no count of digits and no loop.
char* put_number(char* at, std::int64_t number) {
  std::uint64_t rest = static_cast<std::uint64_t>(number);
  if (number < 0) {
    *at++ = '-';
    rest = 0 - rest;
  }
  if (rest < 10) {
    *at = static_cast<char>('0' + rest);
    return at + 1;
  }
  if (rest < 100) {
    std::memcpy(at, &kDigitPairs[2 * static_cast<std::size_t>(rest)], 2);
    return at + 2;
  }
  if (rest < 1000) {
    *at = static_cast<char>('0' + rest / 100);
    std::memcpy(at + 1, &kDigitPairs[2 * static_cast<std::size_t>(rest % 100)], 2);
    return at + 3;
  }
  char* const end = at + digit_count(rest);
  char* put = end;
  // Two digits at a time from the last, the first one or two last.
  while (rest >= 100) {
    put -= 2;
    std::memcpy(put, &kDigitPairs[2 * static_cast<std::size_t>(rest % 100)], 2);
    rest /= 100;
  }
  if (rest >= 10) {
    std::memcpy(put - 2, &kDigitPairs[2 * static_cast<std::size_t>(rest)], 2);
  } else {
    put[-1] = static_cast<char>('0' + rest);
  }
  return end;
}

// Writes the bytes as they are at `at`; where they end.
char* put_bytes(char* at, std::string_view bytes) {
  if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
  return at + bytes.size();
}

// Writes one byte in caret notation at `at`; where it ends.
char* put_caret_byte(char* at, char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code < 32) {
    *at++ = '^';
    *at++ = static_cast<char>(code + 64);
  } else if (code == 127) {
    *at++ = '^';
    *at++ = '?';
  } else {
    *at++ = c;
  }
  return at;
}

// Writes the bytes in caret notation at `at`, in at most twice as many; where they end. Eight
// bytes that caret notation leaves as they are (code page 437 bytes among them) are copied
// at once.
char* put_caret_notation(char* at, std::string_view bytes) {
  std::size_t from = 0;
  for (; bytes.size() - from >= 8; from += 8) {
    if (caret_bytes(word_at(bytes.data() + from)) == 0) {
      std::memcpy(at, bytes.data() + from, 8);
      at += 8;
      continue;
    }
    for (std::size_t each = from; each < from + 8; ++each) at = put_caret_byte(at, bytes[each]);
  }
  for (; from < bytes.size(); ++from) at = put_caret_byte(at, bytes[from]);
  return at;
}

// ":COLUMN: " and " > LIMIT: ".
std::string column_part(std::int64_t column) {
  return ":" + std::to_string(column) + ": ";
}
std::string limit_part(std::int16_t line_limit) {
  return " > " + std::to_string(line_limit) + ": ";
}

// The most bytes a JSON string of the given size takes: each byte as \u00XX, and the
// quotes.
std::size_t most_json_size(std::size_t size) {
  return 6 * size + 2;
}

// Writes the bytes as a JSON string, quotes included, at `at`, in at most most_json_size();
// where it ends.
char* put_json_string(char* at, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  *at++ = '"';
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code == '"' || code == '\\') {
      *at++ = '\\';
      *at++ = c;
    } else if (code >= 32 && code < 127) {
      *at++ = c;
    } else {
      at = put_bytes(at, "\\u00");
      *at++ = kHex[code >> 4];
      *at++ = kHex[code & 15];
    }
  }
  *at++ = '"';
  return at;
}

constexpr std::string_view kJsonColumn = ",\"column\":";
constexpr std::string_view kJsonLength = ",\"length\":";

// What the JSON line of a long entry holds before its line number: {"path":...,"area":...,
// "dos_path":...,"line":, area and dos_path null for a files list given by itself.
std::string json_head(std::string_view host_path, const ListedList& list) {
  std::string head = "{\"path\":" + json_string(host_path) + ",\"area\":";
  head += list.area_number > 0 ? std::to_string(list.area_number) : "null";
  head += ",\"dos_path\":";
  head += list.dos_path.empty() ? "null" : json_string(list.dos_path);
  return head + ",\"line\":";
}

// What it holds between its length and its entry: ,"limit":LIMIT,"entry":.
std::string json_limit(std::int16_t line_limit) {
  return ",\"limit\":" + std::to_string(line_limit) + ",\"entry\":";
}

// The most bytes the JSON line of an entry of the given size takes.
std::size_t most_json_line_size(std::string_view head, std::string_view limit,
                                std::size_t entry_size) {
  return head.size() + 3 * kNumberSize + kJsonColumn.size() + kJsonLength.size() + limit.size() +
         most_json_size(entry_size) + 2;
}

// Writes the JSON line of a long entry and its line feed at `at`, in at most
// most_json_line_size(); where it ends. `head` ends with the line number.
char* put_json_line(char* at, std::string_view head, std::string_view limit,
                    files::LineAndColumn place, std::int64_t length, std::string_view entry) {
  at = put_bytes(at, head);  // with the line number
  at = put_bytes(at, kJsonColumn);
  at = put_number(at, place.column);
  at = put_bytes(at, kJsonLength);
  at = put_number(at, length);
  at = put_bytes(at, limit);
  at = put_json_string(at, entry);
  *at++ = '}';
  *at++ = '\n';
  return at;
}

// grep's colours: the path magenta, the line and column green, the colons cyan, the entry
// from the byte past the limit on bold red.
constexpr std::string_view kColorPath = "\x1b[35m";
constexpr std::string_view kColorNumber = "\x1b[32m";
constexpr std::string_view kColorColon = "\x1b[36m:\x1b[m";
constexpr std::string_view kColorPastLimit = "\x1b[01;31m";
constexpr std::string_view kColorEnd = "\x1b[m";

// What a coloured line holds before its line number: the path in caret notation, its colon
// and the colour of the number.
std::string colored_head(std::string_view host_path) {
  return std::string(kColorPath) + caret_notation(host_path) + std::string(kColorEnd) +
         std::string(kColorColon) + std::string(kColorNumber);
}

// The most bytes the coloured line of an entry of the given size takes.
std::size_t most_colored_size(std::string_view head, std::string_view limit,
                              std::size_t entry_size) {
  return head.size() + 3 * kNumberSize + 2 * (kColorEnd.size() + kColorColon.size()) +
         kColorNumber.size() + 1 + limit.size() + 2 * entry_size + kColorPastLimit.size() +
         kColorEnd.size() + 1;
}

// Writes the coloured line of a long entry and its line feed at `at`, in at most
// most_colored_size(); its bytes from `past_limit` on in bold red. Where it ends. `head`
// ends with the line number.
char* put_colored_line(char* at, std::string_view head, std::string_view limit,
                       files::LineAndColumn place, std::int64_t length, std::string_view entry,
                       std::size_t past_limit) {
  past_limit = std::min(past_limit, entry.size());
  at = put_bytes(at, head);  // with the line number
  at = put_bytes(at, kColorEnd);
  at = put_bytes(at, kColorColon);
  at = put_bytes(at, kColorNumber);
  at = put_number(at, place.column);
  at = put_bytes(at, kColorEnd);
  at = put_bytes(at, kColorColon);
  *at++ = ' ';
  at = put_number(at, length);
  at = put_bytes(at, limit);
  at = put_caret_notation(at, entry.substr(0, past_limit));
  if (past_limit < entry.size()) {
    at = put_bytes(at, kColorPastLimit);
    at = put_caret_notation(at, entry.substr(past_limit));
    at = put_bytes(at, kColorEnd);
  }
  *at++ = '\n';
  return at;
}

}  // namespace

std::string caret_notation(std::string_view bytes) {
  std::string text(2 * bytes.size(), '\0');
  text.resize(static_cast<std::size_t>(put_caret_notation(text.data(), bytes) - text.data()));
  return text;
}

std::int64_t column_beyond_limit(std::string_view entry, std::int16_t line_limit) {
  if (line_limit < 0) return 1;
  std::int64_t seen = 0;
  // Eight bytes at a time up to the word that holds the limit + 1-th, then byte by byte.
  std::size_t from = 0;
  for (; entry.size() - from >= 8; from += 8) {
    const int here = marked(printable_bytes(word_at(entry.data() + from)));
    if (seen + here > line_limit) break;
    seen += here;
  }
  for (std::size_t at = from; at < entry.size(); ++at) {
    if (!printable(static_cast<unsigned char>(entry[at]))) continue;
    if (++seen == line_limit + 1) return static_cast<std::int64_t>(at) + 1;
  }
  // A long entry always has that many; any other line is given the column after its end.
  return static_cast<std::int64_t>(entry.size()) + 1;
}

std::string listed_line(std::string_view host_path, files::LineAndColumn place,
                        std::string_view entry, std::int16_t line_limit) {
  const std::int64_t length = printable_count(entry);
  ListedLineForm form(host_path, line_limit);
  std::string line(form.most_size(entry.size(), true), '\0');
  char* const end = form.put(line.data(), place, length, entry, true);
  line.resize(static_cast<std::size_t>(end - line.data()));
  return line;
}

LineHead::LineHead(std::string_view before_number)
    : text_(before_number.size() + kNumberSize, '\0'),
      number_at_(before_number.size()),
      size_(before_number.size()) {
  put_bytes(text_.data(), before_number);
}

const char* LineHead::digit_pair(std::int64_t number) {
  return &kDigitPairs[2 * static_cast<std::size_t>(number)];
}

void LineHead::write_line(std::int64_t line) {
  size_ = static_cast<std::size_t>(put_number(text_.data() + number_at_, line) - text_.data());
  line_ = line;
  last_two_ = line % 100;
  numbered_ = true;
}

void LineHead::carry_into_hundreds() {
  char* const first = text_.data() + number_at_;
  char* digit = text_.data() + size_ - 3;
  while (*digit == '9') {
    *digit = '0';
    if (digit == first) {
      // 9...9 becomes 10...0: one digit more, in front.
      std::memmove(first + 1, first, size_ - number_at_);
      *first = '1';
      ++size_;
      return;
    }
    --digit;
  }
  ++*digit;
}

ListedLineForm::ListedLineForm(std::string_view host_path, std::int16_t line_limit)
    : head_(caret_notation(host_path) + ':'),
      limit_text_(limit_part(line_limit)),
      usual_column_(line_limit < 0 ? 1 : line_limit + 1),
      usual_column_text_(column_part(usual_column_)) {}

// The longest are " > -32768: " and ":32768: ".
ListedLineForm::ShortText::ShortText(std::string_view text) : size(text.size()) {
  std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size()));
}

std::size_t ListedLineForm::most_size(std::size_t entry_size, bool in_caret_notation) const {
  // The three numbers, the column's colon, colon and space where it is no short text, the
  // two short texts copied whole, and the line feed.
  return head_.before_number().size() + 3 * kNumberSize + 2 * ShortText::kSize + 3 +
         (in_caret_notation ? 2 : 1) * entry_size;
}

char* ListedLineForm::put(char* at, files::LineAndColumn place, std::int64_t length,
                          std::string_view entry, bool in_caret_notation) {
  at = put_bytes(at, head_.with_line(place.line));
  if (place.column == usual_column_) {
    at = usual_column_text_.put(at);
  } else {
    *at++ = ':';
    at = put_number(at, place.column);
    *at++ = ':';
    *at++ = ' ';
  }
  at = put_number(at, length);
  at = limit_text_.put(at);
  at = in_caret_notation ? put_caret_notation(at, entry) : put_bytes(at, entry);
  *at++ = '\n';
  return at;
}

std::string json_string(std::string_view bytes) {
  std::string text(most_json_size(bytes.size()), '\0');
  text.resize(static_cast<std::size_t>(put_json_string(text.data(), bytes) - text.data()));
  return text;
}

ListedLongEntries::ListedLongEntries(platform::Terminal& output, std::string_view host_path,
                                     std::int16_t line_limit, scan::Counters& counters,
                                     files::Channels& channels, int channel, ListedList list,
                                     ListStyle style)
    : output_(output),
      form_(host_path, line_limit),
      line_limit_(line_limit),
      counters_(counters),
      channels_(channels),
      channel_(channel),
      style_(style),
      styled_head_(style.json    ? json_head(host_path, list)
                   : style.color ? colored_head(host_path)
                                 : std::string()) {
  if (style.json) {
    json_limit_ = json_limit(line_limit);
  } else if (style.color) {
    limit_text_ = limit_part(line_limit);
  }
}

void ListedLongEntries::long_entry(std::string_view line) {
  const std::int64_t length = printable_count(line);
  // The column's byte, counted from the line's start in the file: the line feeds before it
  // in the entry begin lines of their own.
  const auto at = static_cast<std::size_t>(column_beyond_limit(line, line_limit_) - 1);
  // Most such entries hold a tab or code page 437 bytes and no line feed: the place is found
  // as for a plain one.
  if (line.find('\n') == std::string_view::npos) {
    write_listed(channels_.place_in_line_without_line_feed(channel_, line, at), at, length, line,
                 true);
    return;
  }
  files::LineAndColumn place = files::place_in_line(channels_.line_start(channel_, line), line, at);
  // NULs the reading dropped count among the editor line's bytes before it.
  const std::size_t line_feed = at == 0 ? std::string_view::npos : line.rfind('\n', at - 1);
  const std::size_t begins = line_feed == std::string_view::npos ? 0 : line_feed + 1;
  place.column += static_cast<std::int64_t>(channels_.nuls_dropped(channel_, line, begins, at));
  write_listed(place, at, length, line, true);
}

void ListedLongEntries::plain_long_entry(std::string_view line) {
  // Every byte is printable: the byte beyond the limit is the limit + 1-th (a long entry has
  // it), and the line has nothing for caret notation (127 is no printable byte).
  const auto size = static_cast<std::int64_t>(line.size());
  const std::int64_t column =
      line_limit_ < 0 ? 1 : std::min<std::int64_t>(line_limit_ + 1, size + 1);
  // No line feed in it: the editor's line is the one it begins on; NULs the reading dropped
  // count among its bytes before the column.
  const auto at = static_cast<std::size_t>(column - 1);
  const files::LineAndColumn place = channels_.place_in_line_without_line_feed(channel_, line, at);
  if (style_.json || style_.color) {
    write_listed(place, at, size, line, false);
    return;
  }
  // The usual line, made here in the output's own buffer with nothing asked twice.
  ++counters_.long_entry_count;
  ++listed_count_;
  longest_ = std::max(longest_, size);
  char* const room = output_.room_for(form_.most_size(line.size(), false));
  char* const end = form_.put(room, place, size, line, false);
  output_.wrote(static_cast<std::size_t>(end - room));
}

void ListedLongEntries::write_listed(files::LineAndColumn place, std::size_t at,
                                     std::int64_t length, std::string_view entry,
                                     bool in_caret_notation) {
  ++counters_.long_entry_count;
  ++listed_count_;
  longest_ = std::max(longest_, length);
  if (style_.json) {
    char* const room = output_.room_for(
        most_json_line_size(styled_head_.before_number(), json_limit_, entry.size()));
    char* const end =
        put_json_line(room, styled_head_.with_line(place.line), json_limit_, place, length, entry);
    output_.wrote(static_cast<std::size_t>(end - room));
    return;
  }
  if (style_.color) {
    char* const room = output_.room_for(
        most_colored_size(styled_head_.before_number(), limit_text_, entry.size()));
    char* const end = put_colored_line(room, styled_head_.with_line(place.line), limit_text_, place,
                                       length, entry, at);
    output_.wrote(static_cast<std::size_t>(end - room));
    return;
  }
  // The line is made in the output's own buffer.
  char* const room = output_.room_for(form_.most_size(entry.size(), in_caret_notation));
  char* const end = form_.put(room, place, length, entry, in_caret_notation);
  output_.wrote(static_cast<std::size_t>(end - room));
}

}  // namespace fbwidth::list_form
