// SPDX-License-Identifier: MIT
#include "files/line_feed_tally.h"

#include <cstring>

namespace fbwidth::files {

namespace {

// 32 bytes at a time in the compiler's vector types: SSE2 or NEON everywhere, AVX2 where the
// CPU has it.
using Bytes = unsigned char __attribute__((vector_size(32)));

struct Counted {
  std::int64_t line_feeds = 0;
  std::int64_t after_return = 0;  // line feeds right after a carriage return
};

// The line feeds of bytes[1, size), and those right after a carriage return; each counter
// lane takes at most 255 blocks before it is added up.
#if defined(__x86_64__) && !defined(__clang__)
[[gnu::target_clones("avx2", "default")]]
#endif
Counted
count_after_first(const unsigned char* bytes, std::size_t size) {
  Counted counted;
  std::size_t at = 1;
  const Bytes line_feed = Bytes{} + '\n';
  const Bytes carriage_return = Bytes{} + '\r';
  while (size - at >= sizeof(Bytes)) {
    Bytes feeds{};
    Bytes pairs{};
    for (int block = 0; block < 255 && size - at >= sizeof(Bytes); ++block, at += sizeof(Bytes)) {
      Bytes here;
      Bytes before;
      __builtin_memcpy(&here, bytes + at, sizeof here);
      __builtin_memcpy(&before, bytes + at - 1, sizeof before);
      const Bytes is_feed = here == line_feed;  // 0xFF where it is
      feeds -= is_feed;
      pairs -= is_feed & (before == carriage_return);
    }
    for (std::size_t lane = 0; lane < sizeof(Bytes); ++lane) {
      counted.line_feeds += feeds[lane];
      counted.after_return += pairs[lane];
    }
  }
  for (; at < size; ++at) {
    const int feed = bytes[at] == '\n' ? 1 : 0;
    counted.line_feeds += feed;
    counted.after_return += feed & (bytes[at - 1] == '\r' ? 1 : 0);
  }
  return counted;
}

// The line feeds of piece[from, to): in a line, seldom any.
std::int64_t line_feeds_in(const char* piece, std::size_t from, std::size_t to) {
  std::int64_t line_feeds = 0;
  while (from < to) {
    const void* found = std::memchr(piece + from, '\n', to - from);
    if (found == nullptr) break;
    ++line_feeds;
    from = static_cast<std::size_t>(static_cast<const char*>(found) - piece) + 1;
  }
  return line_feeds;
}

}  // namespace

void LineFeedTally::count(const char* piece, std::size_t upto) {
  // Within a pass the first stray line feed is the scanner's to find: the count may have
  // moved over bytes it did not read.
  count_bytes(piece, upto, !in_pass_);
}

void LineFeedTally::count_bytes(const char* piece, std::size_t upto, bool strays) {
  if (upto <= counted_) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece);
  const std::size_t from = counted_;
  // The first byte against the piece before, the rest against the byte before each.
  std::int64_t line_feeds = bytes[from] == '\n' ? 1 : 0;
  std::int64_t after_return = line_feeds != 0 && carriage_return_last_ ? 1 : 0;
  const Counted rest = count_after_first(bytes + from, upto - from);
  line_feeds += rest.line_feeds;
  after_return += rest.after_return;
  if (strays && line_feeds - after_return > 0 && first_stray_line_ == 0) {
    // Seldom: once a file, the place of the first.
    std::int64_t line = line_feeds_ + 1;
    for (std::size_t at = from; at < upto; ++at) {
      if (bytes[at] != '\n') continue;
      const bool after = at == from ? carriage_return_last_ : bytes[at - 1] == '\r';
      if (!after) {
        first_stray_line_ = line;
        break;
      }
      ++line;
    }
  }
  if (line_feeds > 0) {
    std::size_t last = upto - 1;
    while (bytes[last] != '\n') --last;
    since_line_feed_ = static_cast<std::int64_t>(upto - last - 1);
  } else {
    since_line_feed_ += static_cast<std::int64_t>(upto - from);
  }
  line_feeds_ += line_feeds;
  carriage_return_last_ = bytes[upto - 1] == '\r';
  counted_ = upto;
}

void LineFeedTally::begin_pass(const char* piece, std::size_t from) {
  count_bytes(piece, from, true);
  in_pass_ = true;
  pass_start_ = {line_feeds_, since_line_feed_, carriage_return_last_, counted_};
}

EditorPlace LineFeedTally::place_in_pass(const char* piece, std::size_t at,
                                         const PassedLineFeeds& passed) {
  // The scanner's count at the carriage return of the line it hands on, and the bytes
  // between there and `at` (the line itself).
  const std::int64_t at_line_end = pass_start_.line_feeds + passed.before_line_end;
  move_to(piece, at,
          at <= passed.line_end ? at_line_end - line_feeds_in(piece, at, passed.line_end)
                                : at_line_end + line_feeds_in(piece, passed.line_end, at));
  return here();
}

void LineFeedTally::end_pass(const char* piece, std::size_t next, const PassedLineFeeds& passed) {
  in_pass_ = false;
  const std::size_t upto = passed.upto;
  const std::int64_t at_upto = pass_start_.line_feeds + passed.count;
  if (first_stray_line_ == 0 && passed.first_stray < next) {
    first_stray_line_ = pass_start_.line_feeds + passed.before_first_stray + 1;
  }
  // To `next` from the nearer of the count and the scanner's end.
  if (next >= upto) {
    move_to(piece, upto, at_upto);
    count_bytes(piece, next, false);
  } else if (next - counted_ <= upto - next) {
    count_bytes(piece, next, false);
  } else {
    move_to(piece, next, at_upto - line_feeds_in(piece, next, upto));
  }
}

void LineFeedTally::abandon_pass() {
  in_pass_ = false;
  line_feeds_ = pass_start_.line_feeds;
  since_line_feed_ = pass_start_.since_line_feed;
  carriage_return_last_ = pass_start_.carriage_return_last;
  counted_ = pass_start_.counted;
}

LineAndColumn place_in_line(EditorPlace start, std::string_view line, std::size_t at) {
  LineAndColumn place{start.line, 0};
  std::int64_t line_start = -start.column_offset;  // where the editor's line begins in `line`
  for (std::size_t i = 0; i < at && i < line.size(); ++i) {
    if (line[i] != '\n') continue;
    ++place.line;
    line_start = static_cast<std::int64_t>(i) + 1;
  }
  place.column = static_cast<std::int64_t>(at) - line_start + 1;
  return place;
}

}  // namespace fbwidth::files
