// SPDX-License-Identifier: MIT
// The block scanner of read one line: the lines that lie whole in a piece of the file, found
// 64 bytes at a time by bit masks instead of one search per line. A line comes out exactly
// as read one line delivers it; what it cannot take at once (a line with a NUL or a byte 26,
// a line that does not end in the piece, a line too long) it leaves to read one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fbwidth::files {

// The first bytes of the lines a sink is handed: a line that begins with a byte outside
// [lowest, highest] is only counted, and so is an empty line unless every byte is asked for.
struct FirstBytes {
  unsigned char lowest = 0;
  unsigned char highest = 255;
};

// Receives the lines of a piece that are at least as long as asked and begin with a byte it
// asks for; the other lines are only counted.
class LineBlockSink {
 public:
  explicit LineBlockSink(FirstBytes first_bytes = {}) : first_bytes_(first_bytes) {}
  virtual ~LineBlockSink() = default;

  FirstBytes first_bytes() const { return first_bytes_; }

  // A line and its number of bytes with a code below 32 or above 125. `lines_taken` counts
  // the lines of this pass up to and including this one. False leaves this line and the
  // rest of the piece untaken: the pass ends before it.
  virtual bool line(std::string_view line, std::int64_t unprintable, std::int64_t lines_taken) = 0;

 private:
  FirstBytes first_bytes_;
};

// The line feeds of the bytes a pass goes over, found from the blocks' masks as they pass,
// so that nothing has to read those bytes again to count them. Positions are the piece's;
// the counts are of the bytes from where the pass began (`start` below).
struct PassedLineFeeds {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Given to a pass from the piece's first byte: whether the previous piece's last byte is
  // a carriage return.
  bool carriage_return_before = false;
  // The line feeds of [start, upto): the blocks the pass went over whole.
  std::size_t upto = 0;
  std::int64_t count = 0;
  // No line feed of [start, first_stray) comes directly after no carriage return, and the
  // one at first_stray does; kNone when there is none before upto nor before the end of the
  // pass. The line feeds of [start, first_stray).
  std::size_t first_stray = kNone;
  std::int64_t before_first_stray = 0;
  // The line at the sink: the place of its carriage return, and the line feeds of
  // [start, line_end). Set before each call of the sink.
  std::size_t line_end = 0;
  std::int64_t before_line_end = 0;
};

// Where a pass over a piece stands: the start of the next line not taken, and the lines
// taken. It is kept up to date before every call of the sink, so a failure raised by the
// sink leaves the line handed to it taken. `line_feeds` is brought up to date when the
// pass ends (but its line at the sink).
struct PiecePass {
  std::size_t next = 0;
  std::int64_t lines = 0;
  PassedLineFeeds line_feeds;
};

// The ways of classifying the bytes: 64-bit words on any CPU; SSE2 on every x86-64 CPU,
// AVX2 or AVX-512 (BW) where the CPU has them; NEON on aarch64.
enum class BlockPath { kPortable, kSse2, kAvx2, kAvx512, kNeon };

// The path's name as FBWIDTH_BLOCK_PATH takes it: "portable", "sse2", "avx2", "avx512",
// "neon".
const char* block_path_name(BlockPath path);
// Whether this CPU can take the path.
bool block_path_available(BlockPath path);
// The path a value of FBWIDTH_BLOCK_PATH gives: the named path where the CPU has it, else
// the fastest one below it that it has; for no value, an unknown name or the name of
// another architecture's path, the fastest path this CPU has. The value only narrows.
BlockPath block_path_for(const char* asked);
// The path every pass takes: block_path_for the environment's value, found once.
BlockPath best_block_path();

// Takes, from pass.next on, the lines of piece[.., end) that end in a carriage return with
// the byte after it in the piece (a line feed there goes with the carriage return), as read
// one line delivers them one by one from a line start. Lines of `min_length` bytes or more
// that begin with a byte the sink asks for go to it. Stops before the first line that holds a NUL
// or a byte 26, is longer than `longest`, or does not end that way in the piece. The line
// feeds of the blocks it goes over are told in pass.line_feeds.
void take_whole_lines(const char* piece, std::size_t end, std::size_t min_length,
                      std::size_t longest, PiecePass& pass, LineBlockSink& sink);
// The same on a chosen path (which the CPU must have), for the tests and benchmarks.
void take_whole_lines(BlockPath path, const char* piece, std::size_t end, std::size_t min_length,
                      std::size_t longest, PiecePass& pass, LineBlockSink& sink);

}  // namespace fbwidth::files
