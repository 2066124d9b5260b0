// SPDX-License-Identifier: MIT
// A channel open for reading: the piece of the file at hand, read one line and read
// characters over it. Every operation completes or raises a failure with the system's
// error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/line_blocks.h"
#include "files/line_feed_tally.h"
#include "platform/platform.h"

namespace fbwidth::files {

// The reading side asks the host for pieces this large; lines and codes come out the same
// as with 512-byte requests.
inline constexpr std::size_t kReadPieceSize = 128 * 1024;
// The longest line read one line delivers.
inline constexpr std::size_t kLongestLine = 32766;

// The bytes of one piece of the file, left as they are until the host fills them: a file of
// a few lines touches only the memory its bytes take. They begin at a page's start: the
// host copies a read into memory aligned so at its full speed, on some processors several
// times that into memory that begins anywhere else.
class PieceBuffer {
 public:
  static constexpr std::size_t kAlignment = 4096;

  // std::bad_alloc when no memory is left for it.
  explicit PieceBuffer(std::size_t size)
      : bytes_(static_cast<char*>(::operator new[](size, std::align_val_t{kAlignment}))),
        size_(size) {}

  char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Release {
    void operator()(char* bytes) const { ::operator delete[](bytes, std::align_val_t{kAlignment}); }
  };
  std::unique_ptr<char[], Release> bytes_;
  std::size_t size_;
};

// The reading state of one open file. A byte 26 found in a piece cuts the piece there and
// nothing after it is asked for. A piece is searched for it only as far as its bytes are
// delivered: a pass of its own over every piece would cost as much as finding the lines.
struct Reading {
  // Reads the open handle in pieces of piece_size bytes. The piece's buffer is made here:
  // std::bad_alloc when no memory is left for it.
  Reading(platform::FileServices& host, platform::Handle file, bool is_device,
          std::size_t piece_size = kReadPieceSize)
      : files(&host), handle(file), device(is_device), piece(piece_size) {}
  // Reads the open handle into the piece's buffer of a reading closed before.
  Reading(platform::FileServices& host, platform::Handle file, bool is_device, PieceBuffer&& kept)
      : files(&host), handle(file), device(is_device), piece(std::move(kept)) {}

  platform::FileServices* files;
  platform::Handle handle;
  bool device;  // a character device: its failures are device failures

  PieceBuffer piece;  // one piece of the file; [next, end) is not yet delivered
  std::size_t next = 0;
  std::size_t end = 0;
  bool data_left = true;
  bool mark_seen = false;
  // [0, mark_free) of the piece is known to hold no byte 26; a byte 26 found cuts `end`.
  std::size_t mark_free = 0;
  // The first NUL at or after `next` in the piece (`end` when there is none), once looked
  // for: found once per piece (and once per NUL) instead of once a line.
  std::optional<std::size_t> nul_at;
  std::string line;  // a line that does not lie whole in one piece, or holds NULs
  // The runs of NULs dropped from `line`: where each stood (before the byte of `line` at
  // `at`) and how many, so that a place in the line can be told in the file's bytes.
  struct DroppedNuls {
    std::size_t at;
    std::size_t count;
  };
  std::vector<DroppedNuls> dropped_nuls;
  // The line feeds of the bytes delivered, where they are counted (a files list's), and
  // the place where the last line read one line gathered in `line` began.
  bool count_line_feeds = false;
  LineFeedTally line_feeds;
  EditorPlace gathered_line_start;
  // The pass of read whole lines at hand, or the last one.
  PiecePass pass;
  // A file also open for appending: the bytes it had at the open not yet asked for; the
  // bytes appended since are never read.
  std::optional<std::uint64_t> left_to_read;
  // What the start of the file holds, looked at as its pieces arrive: the first
  // kHeadLookSize bytes, up to a byte 26.
  struct Head {
    std::size_t looked = 0;
    bool line_feed = false;
    bool carriage_return = false;
  } head;
};

// How much of the start of a file is looked at for line feeds and carriage returns: more than
// the longest line, so that a file whose first line ends at no carriage return is known.
inline constexpr std::size_t kHeadLookSize = 32768;

// Makes the next byte ready in the piece; false at the end of the data (the physical
// end or a byte 26), which is final.
bool fill(Reading& reading);

// The next line, without its carriage return: a carriage return ends a line unless it
// comes directly after a line feed of the same line, a line feed right after it goes with
// it, NULs are dropped, and the end of the data ends the last line. 62 when no data is
// left, 5 for a line longer than the longest line, 14 when no memory is left for it. The
// view stays valid until the next operation on the reading.
std::string_view read_line(Reading& reading);

// Read one line the plain way, gathering the line piece by piece; read_line is this with a
// fast path for a line that lies whole in one piece, and must equal it.
std::string_view read_line_plain(Reading& reading);

// Read one line many lines at a time: the lines that lie whole in the piece at hand, as
// read_line would deliver them one by one, without asking the host for more; lines of
// `min_length` bytes or more go to the sink with their unprintable counts. The number of
// lines taken: 0 when the next line is for read_line (it holds a NUL, is too long, or goes
// on in the next piece).
std::int64_t read_whole_lines(Reading& reading, std::size_t min_length, LineBlockSink& sink);

// The editor's place of the piece's byte at `at`, the start of a line delivered by read one
// line or of one that read whole lines hands to its sink while it is handed; the reading
// counts line feeds, and `at` is not before the bytes delivered before that line.
EditorPlace place_of(Reading& reading, std::size_t at);
// The same for the start of a line that holds no line feed (no code below 32): the line's
// own bytes are not looked at.
inline EditorPlace place_of_line_without_line_feed(Reading& reading, std::size_t at) {
  if (reading.line_feeds.in_pass()) {
    return reading.line_feeds.place_in_pass_without_line_feed(reading.piece.data(), at,
                                                              reading.pass.line_feeds);
  }
  return reading.line_feeds.place_at(reading.piece.data(), at);
}

// Exactly n bytes as they are; 62 when the data ends before them (`delivered` then says
// after how many), 14 when no memory is left for them.
std::string read_characters(Reading& reading, std::size_t n, std::size_t& delivered);
inline std::string read_characters(Reading& reading, std::size_t n) {
  std::size_t delivered = 0;
  return read_characters(reading, n, delivered);
}
// The same, appended to `characters` (`delivered`: how many were appended).
void append_characters(Reading& reading, std::size_t n, std::string& characters,
                       std::size_t& delivered);

// At most n bytes as they are, fewer where the data ends before them (the physical end or a
// byte 26): what reading one byte at a time while the data has not ended gives. 14 when no
// memory is left for them.
std::string read_up_to(Reading& reading, std::size_t n);
// The same, appended to `characters`.
void append_up_to(Reading& reading, std::size_t n, std::string& characters);

}  // namespace fbwidth::files
