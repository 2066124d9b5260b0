// SPDX-License-Identifier: MIT
// Helpers shared by the fuzz targets: taking fields from the fuzzer's bytes, and a plain
// byte-at-a-time model of the reading side of a channel that the channels are checked
// against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace fbwidth::fuzz {

// The fuzzer's bytes, taken from the front one field at a time; an exhausted input gives
// zeros and empty texts.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return rest_.empty(); }
  std::size_t size() const { return rest_.size(); }
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto value = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
  }
  // Up to n bytes.
  std::string_view bytes(std::size_t n) {
    const std::string_view taken = rest_.substr(0, n);
    rest_.remove_prefix(taken.size());
    return taken;
  }
  // Everything left.
  std::string_view rest() {
    const std::string_view taken = rest_;
    rest_ = {};
    return taken;
  }

 private:
  std::string_view rest_;
};

// Stops the fuzzer with a finding: the message on the standard error, then abort().
[[noreturn]] inline void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

inline void check(bool holds, const char* what) {
  if (!holds) finding(what);
}

// The longest line read one line delivers.
inline constexpr std::size_t kLongestLine = 32766;

// The reading side of one channel taken byte by byte, as a DOS text file is read: a byte
// 26 ends the data, a carriage return ends a line unless it comes directly after a line
// feed of the line, a line feed after the carriage return goes with it, NULs are dropped.
class ReadingModel {
 public:
  // What an operation gave: a failure code (0 for none) and its text.
  struct Result {
    std::uint16_t code = 0;
    std::string text;
  };

  explicit ReadingModel(std::string_view contents)
      : data_(contents.substr(0, contents.find('\x1a'))) {}

  bool end_of_file() const { return position_ >= data_.size(); }

  Result read_line() {
    if (end_of_file()) return {62, {}};
    // The carriage return that ends the line: the first one not directly after a line
    // feed of this line (found with memchr, since the fuzzer's coverage makes byte loops
    // slow).
    const char* const base = data_.data();
    const std::size_t start = position_;
    std::size_t line_end = data_.size();
    for (std::size_t scan = start; scan < data_.size();) {
      const void* found = std::memchr(base + scan, '\r', data_.size() - scan);
      if (found == nullptr) break;
      const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - base);
      if (at == start || base[at - 1] != '\n') {
        line_end = at;
        break;
      }
      scan = at + 1;
    }
    position_ = line_end;
    if (line_end < data_.size()) {
      ++position_;  // the carriage return, and a line feed after it
      if (position_ < data_.size() && base[position_] == '\n') ++position_;
    }
    Result result;
    for (std::size_t from = start; from < line_end;) {
      const void* nul = std::memchr(base + from, '\0', line_end - from);
      const std::size_t to = nul == nullptr
                                 ? line_end
                                 : static_cast<std::size_t>(static_cast<const char*>(nul) - base);
      result.text.append(base + from, to - from);
      from = to + 1;
    }
    if (result.text.size() > kLongestLine) return {5, {}};
    return result;
  }

  Result read_characters(int n) {
    if (n < 0) return {5, {}};
    const auto wanted = static_cast<std::size_t>(n);
    if (data_.size() - position_ < wanted) return {62, {}};
    Result result{0, std::string(data_.substr(position_, wanted))};
    position_ += wanted;
    return result;
  }

  // The bytes not yet delivered, up to the end of the data.
  std::string_view left() const { return data_.substr(position_); }

 private:
  std::string_view data_;
  std::size_t position_ = 0;
};

// The piece in which the channels ask the host for a file's bytes: a line that lies across
// two pieces takes another way through read one line than one inside a piece.
// (files::kReadPieceSize; the targets that read check that the two agree.)
inline constexpr std::size_t kReadPiece = 128 * 1024;

// How far the input's bytes are repeated to make the contents: not at all, to about the
// longest line (so that the line limit is met without inputs of that size), or to about
// one read piece (so that lines lie across the boundary between the first two pieces).
enum class Stretch { kNone, kLongestLine, kReadPiece };

inline Stretch stretch_of(std::uint8_t selector) {
  if ((selector & 2) != 0) return Stretch::kReadPiece;
  return (selector & 1) != 0 ? Stretch::kLongestLine : Stretch::kNone;
}

// Host read request sizes worth trying: tiny ones split every line across requests. For
// stretched contents (tens of thousands of bytes) the tiny ones are left out, which would
// only slow the fuzzer down; contents stretched to a read piece get only requests that
// leave the channel's own piece boundary where it is.
inline std::size_t read_piece(std::uint8_t selector, Stretch stretch = Stretch::kNone) {
  static constexpr std::size_t kPieces[] = {
      1,          2,      3, 5, 7, 16, 100, 255, 511, 512, 513, 4096, 4097, 65536, kReadPiece - 1,
      kReadPiece, 1 << 20};
  constexpr std::size_t kCount = sizeof kPieces / sizeof kPieces[0];
  constexpr std::size_t kFirstLarge = 7;
  constexpr std::size_t kFirstWhole = 15;  // a read piece and more: the channel's piece is whole
  static_assert(kPieces[kFirstWhole] == kReadPiece);
  switch (stretch) {
    case Stretch::kNone:
      return kPieces[selector % kCount];
    case Stretch::kLongestLine:
      return kPieces[kFirstLarge + selector % (kCount - kFirstLarge)];
    case Stretch::kReadPiece:
      return kPieces[kFirstWhole + selector % (kCount - kFirstWhole)];
  }
  return kPieces[0];
}

// The contents to read: the rest of the input, or, when asked, the rest repeated to the
// stretch's size, give or take 128 bytes as `extra` says (128 for the size itself).
inline std::string contents_of(std::string_view rest, Stretch stretch, std::uint8_t extra) {
  std::string contents(rest);
  if (stretch != Stretch::kNone && !rest.empty()) {
    const std::size_t size = stretch == Stretch::kLongestLine ? kLongestLine : kReadPiece;
    const std::size_t target = size - 128 + extra;
    while (contents.size() < target) contents += rest;
    contents.resize(target);
  }
  return contents;
}

}  // namespace fbwidth::fuzz
