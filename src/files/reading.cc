// SPDX-License-Identifier: MIT
#include "files/reading.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "files/end_of_file_mark.h"
#include "files/host_failure.h"

namespace fbwidth::files {

namespace {

using failure::Failure;

// The position of the first NUL at or after the next byte of the piece, or the piece's end.
std::size_t first_nul(Reading& reading) {
  if (!reading.nul_at || *reading.nul_at < reading.next) {
    const char* const piece = reading.piece.data();
    const void* nul = std::memchr(piece + reading.next, '\0', reading.end - reading.next);
    reading.nul_at = nul == nullptr
                         ? reading.end
                         : static_cast<std::size_t>(static_cast<const char*>(nul) - piece);
  }
  return *reading.nul_at;
}

// Appends bytes to a line being gathered, NULs dropped (each run noted in `dropped`).
// Raises 5 before the line would pass the longest line, 14 when no memory is left for it.
void gather(std::string& line, std::vector<Reading::DroppedNuls>& dropped, const char* data,
            std::size_t size) {
  while (size > 0) {
    const void* nul = std::memchr(data, '\0', size);
    const std::size_t piece =
        nul == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(nul) - data);
    if (line.size() + piece > kLongestLine) throw Failure(failure::kIllegalFunctionCall);
    try {
      line.append(data, piece);
    } catch (const std::bad_alloc&) {
      throw Failure(failure::kOutOfStringSpace);
    }
    if (nul == nullptr) return;
    std::size_t skip = piece + 1;  // a run of NULs is dropped in one go, a word at a time
    for (std::uint64_t word = 0; skip + sizeof word <= size; skip += sizeof word) {
      std::memcpy(&word, data + skip, sizeof word);
      if (word != 0) break;
    }
    while (skip < size && data[skip] == '\0') ++skip;
    try {
      if (!dropped.empty() && dropped.back().at == line.size()) {
        dropped.back().count += skip - piece;  // the run goes on from the piece before
      } else {
        dropped.push_back({line.size(), skip - piece});
      }
    } catch (const std::bad_alloc&) {
      throw Failure(failure::kOutOfStringSpace);
    }
    data += skip;
    size -= skip;
  }
}

// Makes sure no byte 26 lies in the piece before `upto` (or its end): the first one found
// cuts the piece there. Bytes are delivered only from below `mark_free`, or by the block
// scanner, which stops before a byte 26 of itself.
void look_for_mark(Reading& reading, std::size_t upto) {
  upto = std::min(upto, reading.end);
  if (upto <= reading.mark_free) return;
  const char* const piece = reading.piece.data();
  const void* mark =
      std::memchr(piece + reading.mark_free, kEndOfFileMark, upto - reading.mark_free);
  if (mark == nullptr) {
    reading.mark_free = upto;
    return;
  }
  reading.end = static_cast<std::size_t>(static_cast<const char*>(mark) - piece);
  reading.mark_free = reading.end;
  reading.mark_seen = true;
}

// The first carriage return from the next byte of the piece on that ends the line, or npos:
// a carriage return ends the line unless it comes directly after a line feed of the same
// line (`after_line_feed`: the byte this line took last, before the next one, was one).
std::size_t line_ending_return(const Reading& reading, bool after_line_feed) {
  const char* const piece = reading.piece.data();
  for (std::size_t scan = reading.next; scan < reading.end;) {
    const void* found = std::memchr(piece + scan, '\r', reading.end - scan);
    if (found == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - piece);
    const bool follows_line_feed = at == reading.next ? after_line_feed : piece[at - 1] == '\n';
    if (!follows_line_feed) return at;
    scan = at + 1;
  }
  return std::string::npos;
}

// Notes whether the start of the file, in the piece just read, holds line feeds and carriage
// returns; two searches that stop at the first of each in an ordinary list.
void look_at_head(Reading& reading) {
  Reading::Head& head = reading.head;
  if (head.looked >= kHeadLookSize) return;
  const char* const piece = reading.piece.data();
  std::size_t size = std::min(reading.end, kHeadLookSize - head.looked);
  if (const void* mark = std::memchr(piece, kEndOfFileMark, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(mark) - piece);
    head.looked = kHeadLookSize;  // the text ends at the mark
  } else {
    head.looked += size;
  }
  head.line_feed = head.line_feed || std::memchr(piece, '\n', size) != nullptr;
  head.carriage_return = head.carriage_return || std::memchr(piece, '\r', size) != nullptr;
}

}  // namespace

bool fill(Reading& reading) {
  if (reading.next < reading.end) {
    look_for_mark(reading, reading.next + 1);
    if (reading.next < reading.end) return true;
  }
  if (!reading.data_left) return false;
  if (reading.mark_seen) {
    reading.data_left = false;
    return false;
  }
  char* const piece = reading.piece.data();
  std::size_t wanted = reading.piece.size();
  if (reading.left_to_read) {
    if (*reading.left_to_read == 0) {
      reading.data_left = false;
      return false;
    }
    wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, *reading.left_to_read));
  }
  // The piece is read over: its line feeds are counted first.
  if (reading.count_line_feeds) reading.line_feeds.count(piece, reading.end);
  std::size_t got = 0;
  const platform::DosStatus status = reading.files->read(reading.handle, piece, wanted, got);
  if (!status.ok()) throw Failure(request_failure_code(status, reading.device));
  if (reading.left_to_read) *reading.left_to_read -= got;
  if (got == 0) {
    reading.data_left = false;
    return false;
  }
  reading.next = 0;
  reading.end = got;
  reading.line_feeds.next_piece();
  reading.mark_free = 0;
  reading.nul_at.reset();
  look_at_head(reading);
  return fill(reading);
}

// Out of line: read_line's usual case stays small.
[[gnu::noinline]] std::string_view read_line_plain(Reading& reading) {
  if (!fill(reading)) throw Failure(failure::kInputPastEndOfFile);
  const char* const piece = reading.piece.data();
  bool after_line_feed = false;  // the last byte taken for this line was a line feed
  reading.line.clear();
  reading.dropped_nuls.clear();
  for (;;) {
    const std::size_t start = reading.next;
    const std::size_t line_end = line_ending_return(reading, after_line_feed);
    // The bytes taken, and the one after the carriage return, must come before a byte 26;
    // one found before the carriage return ends the piece there, and the search is made again
    // within it.
    const std::size_t end_before = reading.end;
    look_for_mark(reading, line_end == std::string::npos ? reading.end : line_end + 2);
    if (reading.end != end_before && line_end != std::string::npos && line_end >= reading.end) {
      continue;
    }

    const std::size_t stop = line_end == std::string::npos ? reading.end : line_end;
    gather(reading.line, reading.dropped_nuls, piece + start, stop - start);
    if (stop > start) after_line_feed = piece[stop - 1] == '\n';
    if (line_end != std::string::npos) {
      reading.next = line_end + 1;
      // One more byte is read: a line feed after the carriage return goes with it.
      if (fill(reading) && piece[reading.next] == '\n') ++reading.next;
      return reading.line;
    }
    reading.next = stop;
    if (!fill(reading)) return reading.line;  // the end of the data ends the line
  }
}

std::string_view read_line(Reading& reading) {
  if (!fill(reading)) throw Failure(failure::kInputPastEndOfFile);
  const char* const piece = reading.piece.data();
  // The usual case, with one search: the line's carriage return, not after a line feed, and
  // the byte after it lie in this piece, and no NUL comes before it. The line is handed out
  // where it stands.
  if (const void* found = std::memchr(piece + reading.next, '\r', reading.end - reading.next)) {
    const std::size_t start = reading.next;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - piece);
    look_for_mark(reading, at + 2);
    if (at + 1 < reading.end && (at == start || piece[at - 1] != '\n') && first_nul(reading) > at) {
      if (at - start > kLongestLine) throw Failure(failure::kIllegalFunctionCall);
      reading.next = piece[at + 1] == '\n' ? at + 2 : at + 1;
      return std::string_view(piece + start, at - start);
    }
  }
  return read_line_plain(reading);
}

std::int64_t read_whole_lines(Reading& reading, std::size_t min_length, LineBlockSink& sink) {
  const char* const piece = reading.piece.data();
  PiecePass& pass = reading.pass;
  pass = PiecePass{reading.next, 0, {}};
  // The scanner counts the line feeds of the blocks it goes over: the tally takes its
  // counts for those bytes.
  if (reading.count_line_feeds) {
    reading.line_feeds.begin_pass(piece, reading.next);
    pass.line_feeds.carriage_return_before = reading.line_feeds.carriage_return_last();
  }
  try {
    take_whole_lines(piece, reading.end, min_length, kLongestLine, pass, sink);
  } catch (...) {
    reading.next = pass.next;  // a failure of the sink leaves the line handed to it read
    if (reading.count_line_feeds) reading.line_feeds.abandon_pass();
    throw;
  }
  reading.next = pass.next;
  if (reading.count_line_feeds) reading.line_feeds.end_pass(piece, pass.next, pass.line_feeds);
  // The lines taken hold no byte 26: the block scanner stops before one.
  reading.mark_free = std::max(reading.mark_free, pass.next);
  return pass.lines;
}

EditorPlace place_of(Reading& reading, std::size_t at) {
  const char* const piece = reading.piece.data();
  if (reading.line_feeds.in_pass()) {
    return reading.line_feeds.place_in_pass(piece, at, reading.pass.line_feeds);
  }
  return reading.line_feeds.place_at(piece, at);
}

namespace {

// Appends the bytes of the reading to `characters` until it holds n or the data ends;
// `delivered` is its size before each request for more. 14 when no memory is left.
void append_what_is_there(Reading& reading, std::size_t n, std::string& characters,
                          std::size_t& delivered) {
  const std::size_t start = characters.size();
  while (characters.size() - start < n) {
    delivered = characters.size() - start;
    if (!fill(reading)) return;
    const std::size_t wanted = n - (characters.size() - start);
    look_for_mark(reading, reading.next + wanted);
    const std::size_t take = std::min(wanted, reading.end - reading.next);
    try {
      characters.append(reading.piece.data() + reading.next, take);
    } catch (const std::bad_alloc&) {
      throw Failure(failure::kOutOfStringSpace);
    }
    reading.next += take;
  }
}

}  // namespace

std::string read_up_to(Reading& reading, std::size_t n) {
  std::string characters;
  append_up_to(reading, n, characters);
  return characters;
}

void append_up_to(Reading& reading, std::size_t n, std::string& characters) {
  std::size_t delivered = 0;
  append_what_is_there(reading, n, characters, delivered);
}

std::string read_characters(Reading& reading, std::size_t n, std::size_t& delivered) {
  std::string characters;
  append_characters(reading, n, characters, delivered);
  return characters;
}

void append_characters(Reading& reading, std::size_t n, std::string& characters,
                       std::size_t& delivered) {
  const std::size_t start = characters.size();
  append_what_is_there(reading, n, characters, delivered);
  if (characters.size() - start < n) throw Failure(failure::kInputPastEndOfFile);
}

}  // namespace fbwidth::files
