// SPDX-License-Identifier: MIT
#include "files/line_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.h"
#include "files/channels.h"
#include "files/line_feed_tally.h"
#include "platform/vector_units.h"
#include "support/fake_file_services.h"
#include "support/recorded_lines.h"
#include "support/shown_bytes.h"

namespace fbwidth::files {
namespace {

using namespace std::literals;

constexpr std::size_t kLongestLine = 32766;
constexpr BlockPath kPaths[] = {BlockPath::kPortable, BlockPath::kSse2, BlockPath::kAvx2,
                                BlockPath::kAvx512, BlockPath::kNeon};

// The path's name in the tests' names and messages.
std::string path_name(BlockPath path) {
  return block_path_name(path);
}

using test_support::shown;

using test_support::RecordedLines;
using test_support::TakenLine;

// One pass from the start of the bytes on a path.
struct Pass {
  std::vector<TakenLine> lines;
  PiecePass end;
};

Pass pass_over(BlockPath path, std::string_view bytes, std::size_t min_length = 0,
               std::size_t longest = kLongestLine, std::size_t from = 0,
               FirstBytes first_bytes = {}) {
  RecordedLines recorder(first_bytes);
  Pass pass;
  pass.end.next = from;
  take_whole_lines(path, bytes.data(), bytes.size(), min_length, longest, pass.end, recorder);
  pass.lines = recorder.lines;
  return pass;
}

// Every line of the bytes as read one line delivers them through a channel.
std::vector<std::string> plain_lines(std::string_view bytes) {
  platform::FakeFileServices files;
  files.add_file("C:\\FILES.BBS", bytes);
  Channels channels(files);
  channels.open("i", 2, "C:\\FILES.BBS");
  std::vector<std::string> lines;
  while (!channels.end_of_file(2)) lines.emplace_back(channels.read_line(2));
  return lines;
}

// The number of bytes with a code below 32 or above 125.
std::int64_t unprintable_in(std::string_view line) {
  std::int64_t count = 0;
  for (char c : line) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code > 125) ++count;
  }
  return count;
}

// Where the first line from `start` could not be taken whole: true when the line holds a
// NUL or a byte 26, is longer than `longest`, or its carriage return is the last byte.
bool first_line_left(std::string_view bytes, std::size_t start, std::size_t longest) {
  for (std::size_t at = start; at < bytes.size(); ++at) {
    const char c = bytes[at];
    if (c == '\0' || c == '\x1a') return true;
    if (c == '\r' && (at == start || bytes[at - 1] != '\n')) {
      return at + 1 == bytes.size() || at - start > longest;
    }
  }
  return true;
}

class LineBlocksTest : public ::testing::TestWithParam<BlockPath> {
 protected:
  void SetUp() override {
    if (!block_path_available(GetParam())) {
      GTEST_SKIP() << "this CPU has no " << path_name(GetParam()) << " path";
    }
  }
};

TEST_P(LineBlocksTest, TakesTheWholeLinesOfAPiece) {
  static const struct {
    std::string_view bytes;
    std::vector<std::string> lines;  // the lines taken, with min_length 0
    std::size_t next;
  } kCases[] = {
      {"", {}, 0},
      {"A\r\nB\r\n", {"A", "B"}, 6},
      {"A\r\nB\r", {"A"}, 3},  // the byte after the carriage return is not in the piece
      {"A\r\nB", {"A"}, 3},
      {"A\nB\r\nC", {"A\nB"}, 5},
      {"A\n\rB\r\n", {"A\n\rB"}, 6},
      {"A\n\n\rB\rC", {"A\n\n\rB"}, 6},
      {"A\n\r\n\rB\r\n", {"A\n\r\n\rB"}, 8},
      {"A\r\r\nx", {"A", ""}, 4},  // CR CR LF: the line, then an empty line
      {"A\r\n\r\nx", {"A", ""}, 5},
      {"\r\n\r\n\rx", {"", "", ""}, 5},
      {"A\r\n\nB\r\n", {"A", "\nB"}, 7},
      {"\n\r\n", {}, 0},
      {"A\r\nB\0C\r\nD\r\n"sv, {"A"}, 3},  // a NUL is left to read one line
      {"A\r\n\0\r\n"sv, {"A"}, 3},
      {"A\r\n\0"sv, {"A"}, 3},
      {"A\n\0\rB\r\n"sv, {}, 0},  // LF NUL CR
      {"A\r\0"sv, {"A"}, 2},
      {"A\r\nB\x1a\r\n", {"A"}, 3},
      {"\tA \xff~\x7f\r\n", {"\tA \xff~\x7f"}, 8},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("bytes \"" + shown(c.bytes) + "\"");
    const Pass pass = pass_over(GetParam(), c.bytes);
    std::vector<std::string> taken;
    for (const TakenLine& line : pass.lines) taken.push_back(line.bytes);
    EXPECT_EQ(taken, c.lines);
    EXPECT_EQ(pass.end.next, c.next);
    EXPECT_EQ(pass.end.lines, static_cast<std::int64_t>(c.lines.size()));
  }
}

TEST_P(LineBlocksTest, HandsOnlyLinesOfTheLengthAskedForAndCountsTheOthers) {
  const std::string bytes = "AB\r\nABC\r\n\r\nABCD\r\nA\tC\x80\r\nx";
  const Pass pass = pass_over(GetParam(), bytes, 3);
  EXPECT_EQ(pass.lines,
            (std::vector<TakenLine>{{"ABC", 0, 2}, {"ABCD", 0, 4}, {"A\tC\x80", 2, 5}}));
  EXPECT_EQ(pass.end.lines, 5);
  EXPECT_EQ(pass.end.next, bytes.size() - 1);
}

TEST_P(LineBlocksTest, EndsBeforeALineTheSinkLeaves) {
  const std::string bytes = "AB\r\nABC\r\nA\r\nABCD\r\nABC\r\nx";
  RecordedLines recorder;
  recorder.taking = 1;
  PiecePass pass;
  take_whole_lines(GetParam(), bytes.data(), bytes.size(), 3, kLongestLine, pass, recorder);
  EXPECT_EQ(recorder.lines, (std::vector<TakenLine>{{"ABC", 0, 2}}));
  EXPECT_EQ(pass.lines, 3);
  EXPECT_EQ(pass.next, bytes.find("ABCD"));
}

// Many blocks of lines, the long ones found before they are handed on: a sink that leaves
// the k-th long line, or fails on it, ends the pass exactly there, with the lines before it
// (and, after a failure, that line itself) taken.
TEST_P(LineBlocksTest, EndsWhereTheSinkLeavesOrFailsAmongManyBlocks) {
  struct Failing {};
  class Sink : public LineBlockSink {
   public:
    Sink(std::size_t taking, bool fails) : taking_(taking), fails_(fails) {}
    bool line(std::string_view line, std::int64_t, std::int64_t) override {
      if (lines.size() == taking_) {
        if (fails_) throw Failing{};
        return false;
      }
      lines.emplace_back(line);
      return true;
    }
    std::vector<std::string> lines;

   private:
    std::size_t taking_;
    bool fails_;
  };

  // 400 lines, every third one 70 bytes long (a line for the sink at length 61), the others
  // 20 to 59: the starts of the long lines and the line count up to each.
  std::string bytes;
  std::vector<std::size_t> long_starts;
  std::vector<std::int64_t> long_numbers;
  for (int line = 0; line < 400; ++line) {
    const std::size_t length = line % 3 == 1 ? 70 : 20 + static_cast<std::size_t>(line * 7 % 40);
    if (length == 70) {
      long_starts.push_back(bytes.size());
      long_numbers.push_back(line + 1);
    }
    bytes += std::string(length, static_cast<char>('A' + line % 26)) + "\r\n";
  }
  bytes += "tail";
  for (const std::size_t k : {0, 1, 5, 63, 64, 65, 100, 132}) {
    for (const bool fails : {false, true}) {
      SCOPED_TRACE("long line " + std::to_string(k) + (fails ? ", failing" : ", left"));
      Sink sink(k, fails);
      PiecePass pass;
      bool failed = false;
      try {
        take_whole_lines(GetParam(), bytes.data(), bytes.size(), 61, kLongestLine, pass, sink);
      } catch (const Failing&) {
        failed = true;
      }
      EXPECT_EQ(failed, fails);
      ASSERT_EQ(sink.lines.size(), k);
      if (fails) {  // the line handed on is taken
        EXPECT_EQ(pass.next, long_starts[k] + 72);
        EXPECT_EQ(pass.lines, long_numbers[k]);
      } else {
        EXPECT_EQ(pass.next, long_starts[k]);
        EXPECT_EQ(pass.lines, long_numbers[k] - 1);
      }
    }
  }
}

TEST_P(LineBlocksTest, StopsBeforeALineLongerThanTheLongest) {
  const std::string longest(kLongestLine, 'X');
  for (const auto& [bytes, taken] : std::vector<std::pair<std::string, std::int64_t>>{
           {longest + "\r\nB\r\nx", 2},
           {longest + "X\r\nB\r\nx", 0},
           {"A\r\n" + longest + "\n\r\nB\r\nx", 1},
       }) {
    SCOPED_TRACE("bytes of " + std::to_string(bytes.size()));
    EXPECT_EQ(pass_over(GetParam(), bytes).end.lines, taken);
  }
}

TEST_P(LineBlocksTest, StartsAndStopsAnywhereInThePiece) {
  // Every start offset and every end of a text whose lines cross many 64-byte blocks.
  std::string bytes;
  for (int line = 0; line < 12; ++line) {
    bytes += std::string(static_cast<std::size_t>(line * 13), static_cast<char>('A' + line));
    bytes += line % 3 == 0 ? "\t\xf0\r\n" : line % 3 == 1 ? "\n\r\n" : "\r";
  }
  for (std::size_t end = 0; end <= bytes.size(); ++end) {
    const std::string_view piece(bytes.data(), end);
    const Pass portable = pass_over(BlockPath::kPortable, piece, 1);
    const Pass pass = pass_over(GetParam(), piece, 1);
    EXPECT_EQ(pass.lines, portable.lines) << "piece end " << end;
    EXPECT_EQ(pass.end.next, portable.end.next) << "piece end " << end;
  }
}

// The block scanner against read one line on random bytes: the lines it takes are the
// first lines read one line delivers, with their unprintable counts; read one line goes on
// from where it stopped; and it stops only before a line it must leave.
TEST_P(LineBlocksTest, AgreesWithReadOneLineOnRandomBytes) {
  static const char kAlphabet[] = {'\r', '\r', '\r', '\n', '\n',   '\0', '\x1a', 'A',    'Z',
                                   'a',  ' ',  '\t', '~',  '\x7f', '}',  '\x80', '\xff', 'x'};
  std::mt19937_64 random(13);
  for (int round = 0; round < 4000; ++round) {
    const auto size = static_cast<std::size_t>(random() % (round < 3000 ? 80 : 600));
    std::string bytes;
    const bool rare_stops = round % 2 == 0;  // half the strings without NUL and byte 26
    while (bytes.size() < size) {
      char c = kAlphabet[random() % sizeof kAlphabet];
      if (rare_stops && (c == '\0' || c == '\x1a')) c = 'q';
      // Runs of ordinary bytes make lines of many blocks.
      bytes.append(c == 'x' ? static_cast<std::size_t>(random() % 150) : 1, c);
    }
    const std::size_t longest =
        round % 5 == 0 ? static_cast<std::size_t>(random() % 20) : kLongestLine;
    SCOPED_TRACE("bytes \"" + shown(bytes) + "\", longest " + std::to_string(longest));

    const Pass pass = pass_over(GetParam(), bytes, 0, longest);
    const std::vector<std::string> plain = plain_lines(bytes);
    ASSERT_LE(pass.lines.size(), plain.size());
    for (std::size_t i = 0; i < pass.lines.size(); ++i) {
      EXPECT_EQ(pass.lines[i].bytes, plain[i]);
      EXPECT_EQ(pass.lines[i].unprintable, unprintable_in(plain[i]));
      EXPECT_EQ(pass.lines[i].lines_taken, static_cast<std::int64_t>(i + 1));
    }
    std::vector<std::string> rest = plain_lines(std::string_view(bytes).substr(pass.end.next));
    rest.insert(rest.begin(), plain.begin(),
                plain.begin() + static_cast<std::ptrdiff_t>(pass.lines.size()));
    EXPECT_EQ(rest, plain);
    EXPECT_TRUE(first_line_left(bytes, pass.end.next, longest)) << "stopped at " << pass.end.next;

    if (GetParam() != BlockPath::kPortable) {
      const Pass portable = pass_over(BlockPath::kPortable, bytes, 0, longest);
      EXPECT_EQ(pass.lines, portable.lines);
      EXPECT_EQ(pass.end.next, portable.end.next);
    }
  }
}

// The line feeds of bytes[from, to).
std::int64_t line_feeds_in(std::string_view bytes, std::size_t from, std::size_t to) {
  return std::count(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                    bytes.begin() + static_cast<std::ptrdiff_t>(to), '\n');
}

// The first line feed at or after `from` that comes directly after no carriage return (the
// byte before `from` being one when `carriage_return_before`), or the end of the bytes.
std::size_t first_stray_from(std::string_view bytes, std::size_t from,
                             bool carriage_return_before) {
  for (std::size_t at = from; at < bytes.size(); ++at) {
    const bool after_return = at == from ? carriage_return_before : bytes[at - 1] == '\r';
    if (bytes[at] == '\n' && !after_return) return at;
  }
  return bytes.size();
}

// Keeps, for each line it is handed, the pass's word on it: where its carriage return is
// and the line feeds before that; it leaves the line numbered `leaving`.
class LineFeedsOfLines : public LineBlockSink {
 public:
  LineFeedsOfLines(const PiecePass& pass, FirstBytes first_bytes, std::int64_t leaving)
      : LineBlockSink(first_bytes), pass_(pass), leaving_(leaving) {}

  bool line(std::string_view line, std::int64_t, std::int64_t lines_taken) override {
    if (lines_taken == leaving_) return false;
    ends.push_back(
        {line.data() + line.size(), pass_.line_feeds.line_end, pass_.line_feeds.before_line_end});
    return true;
  }

  struct End {
    const char* carriage_return;
    std::size_t line_end;
    std::int64_t before_line_end;
  };
  std::vector<End> ends;

 private:
  const PiecePass& pass_;
  std::int64_t leaving_;
};

// The line feeds a pass counts as it goes over the blocks, against the bytes counted one by
// one, on random bytes from random starts: the count of the blocks gone over whole, the
// first line feed after no carriage return, the line feeds before each line handed on; and
// the pass ends at most a block and a byte after the blocks it counted.
TEST_P(LineBlocksTest, CountsTheLineFeedsOfTheBlocksItGoesOver) {
  static const char kAlphabet[] = {'\r', '\r', '\n', '\n', '\0', '\x1a', 'A', 'Q', 'x', 'x'};
  std::mt19937_64 random(28);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const auto size = static_cast<std::size_t>(random() % (round < 2000 ? 200 : 900));
    const bool rare_stops = round % 3 != 0;
    const bool rare_strays = round % 2 == 0;  // line feeds mostly after a carriage return
    while (bytes.size() < size) {
      char c = kAlphabet[random() % sizeof kAlphabet];
      if (rare_stops && (c == '\0' || c == '\x1a') && random() % 8 != 0) c = 'q';
      if (c == '\n' && rare_strays && random() % 10 != 0) {
        bytes += "\r\n";
        continue;
      }
      bytes.append(c == 'x' ? static_cast<std::size_t>(random() % 100) : 1, c);
    }
    const std::size_t from = bytes.empty() ? 0 : static_cast<std::size_t>(random() % bytes.size());
    const bool carriage_return_before = from > 0 ? bytes[from - 1] == '\r' : random() % 2 == 0;
    const std::size_t min_length = round % 4 == 0 ? 0 : 61;
    const FirstBytes first_bytes = round % 3 == 0 ? FirstBytes{} : FirstBytes{'A', 'Z'};
    const std::int64_t leaving = round % 5 == 0 ? static_cast<std::int64_t>(random() % 8) : -1;
    SCOPED_TRACE("bytes \"" + shown(bytes) + "\" from " + std::to_string(from) +
                 (carriage_return_before ? " after a carriage return" : "") + ", min_length " +
                 std::to_string(min_length) + ", leaving line " + std::to_string(leaving));

    PiecePass pass;
    pass.next = from;
    pass.line_feeds.carriage_return_before = carriage_return_before;
    LineFeedsOfLines sink(pass, first_bytes, leaving);
    take_whole_lines(GetParam(), bytes.data(), bytes.size(), min_length, kLongestLine, pass, sink);
    const PassedLineFeeds& passed = pass.line_feeds;

    ASSERT_GE(passed.upto, from);
    ASSERT_LE(passed.upto, bytes.size());
    EXPECT_LE(pass.next, passed.upto + 64);
    EXPECT_EQ(passed.count, line_feeds_in(bytes, from, passed.upto));
    const std::size_t stray = first_stray_from(bytes, from, carriage_return_before);
    if (passed.first_stray == PassedLineFeeds::kNone) {
      EXPECT_GE(stray, std::max(passed.upto, pass.next));
    } else {
      EXPECT_EQ(passed.first_stray, stray);
      EXPECT_EQ(passed.before_first_stray, line_feeds_in(bytes, from, stray));
    }
    for (const LineFeedsOfLines::End& end : sink.ends) {
      const auto at = static_cast<std::size_t>(end.carriage_return - bytes.data());
      EXPECT_EQ(end.line_end, at);
      EXPECT_EQ(end.before_line_end, line_feeds_in(bytes, from, at));
    }
  }
}

// Lines of a board with one line feed after no carriage return placed at every offset from
// the pass's start, at and around each block's edges: the pass notes it exactly there.
TEST_P(LineBlocksTest, NotesTheFirstStrayLineFeedAtEveryPlace) {
  std::string lines;
  for (int line = 0; line < 8; ++line) {
    lines += std::string(40 + static_cast<std::size_t>(line * 9), static_cast<char>('A' + line));
    lines += "\r\n";
  }
  for (std::size_t offset = 0; offset < 300; ++offset) {
    std::string bytes = lines;
    // In place of a byte (a carriage return before a line feed too), or after a carriage
    // return alone.
    bytes[offset] = '\n';
    if (bytes[offset + 1] == '\n') bytes[offset + 1] = 'y';
    for (const bool carriage_return_before : {false, true}) {
      SCOPED_TRACE("line feed at " + std::to_string(offset) +
                   (carriage_return_before ? ", after a carriage return" : ""));
      PiecePass pass;
      pass.line_feeds.carriage_return_before = carriage_return_before;
      LineFeedsOfLines sink(pass, {}, -1);
      take_whole_lines(GetParam(), bytes.data(), bytes.size(), 61, kLongestLine, pass, sink);
      const std::size_t stray = first_stray_from(bytes, 0, carriage_return_before);
      EXPECT_EQ(pass.line_feeds.upto, bytes.size());
      if (stray == bytes.size()) {  // a line feed first after a carriage return before
        EXPECT_EQ(pass.line_feeds.first_stray, PassedLineFeeds::kNone);
        continue;
      }
      EXPECT_EQ(pass.line_feeds.first_stray, stray);
      EXPECT_EQ(pass.line_feeds.before_first_stray, line_feeds_in(bytes, 0, stray));
      EXPECT_EQ(pass.line_feeds.count, line_feeds_in(bytes, 0, pass.line_feeds.upto));
    }
  }
}

// Everything a pass tells: the lines handed on with the pass's word on each (where its
// carriage return is, the line feeds before it), and the pass as it ends.
struct PassRecord {
  struct Line {
    TakenLine taken;
    std::size_t line_end;
    std::int64_t before_line_end;
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> lines;
  std::size_t next = 0;
  std::int64_t lines_taken = 0;
  std::size_t upto = 0;
  std::int64_t count = 0;
  std::size_t first_stray = 0;
  std::int64_t before_first_stray = 0;
  bool operator==(const PassRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PassRecord& record) {
  out << record.lines.size() << " lines handed on";
  for (const PassRecord::Line& line : record.lines) {
    out << "\n  " << line.taken << " ending at " << line.line_end << " after "
        << line.before_line_end << " line feeds";
  }
  return out << "\n  next " << record.next << ", " << record.lines_taken << " lines, upto "
             << record.upto << " with " << record.count << " line feeds, first stray "
             << record.first_stray << " after " << record.before_first_stray;
}

// One pass over piece[0, end) from `from`; the sink leaves the line numbered `leaving`.
PassRecord recorded_pass(BlockPath path, std::string_view piece, std::size_t from,
                         bool carriage_return_before, std::size_t min_length,
                         std::int64_t leaving) {
  class Sink : public LineBlockSink {
   public:
    Sink(const PiecePass& pass, std::int64_t leaving) : pass_(pass), leaving_(leaving) {}
    bool line(std::string_view line, std::int64_t unprintable, std::int64_t lines_taken) override {
      if (lines_taken == leaving_) return false;
      lines.push_back({{std::string(line), unprintable, lines_taken},
                       pass_.line_feeds.line_end,
                       pass_.line_feeds.before_line_end});
      return true;
    }
    std::vector<PassRecord::Line> lines;

   private:
    const PiecePass& pass_;
    std::int64_t leaving_;
  };
  PiecePass pass;
  pass.next = from;
  pass.line_feeds.carriage_return_before = carriage_return_before;
  Sink sink(pass, leaving);
  take_whole_lines(path, piece.data(), piece.size(), min_length, kLongestLine, pass, sink);
  const PassedLineFeeds& passed = pass.line_feeds;
  return {sink.lines,
          pass.next,
          pass.lines,
          passed.upto,
          passed.count,
          passed.first_stray,
          passed.before_first_stray};
}

// Lines of 20 to 62 bytes, so that every block holds a carriage return, with one odd byte
// (a NUL, a byte 26, a carriage return after a line feed, a line feed after no carriage
// return) at every place over the first blocks, with and without a line feed after no
// carriage return in the first block before it, the piece ending inside a block or at its
// edge, the pass starting in the first block (its run then at the second): a path that takes
// several blocks at once tells all the portable path tells, block by block, for every
// length asked for around two blocks.
TEST_P(LineBlocksTest, TakesBlocksSeveralAtATimeAsOneByOne) {
  if (GetParam() == BlockPath::kPortable) GTEST_SKIP() << "the path compared against";
  std::string lines;
  for (int line = 0; lines.size() < 1100; ++line) {
    lines += std::string(20 + static_cast<std::size_t>(line * 17 % 43),
                         static_cast<char>('A' + line % 26));
    lines += line % 9 == 4 ? "\t\xb3\r\n" : "\r\n";
  }
  static const struct {
    const char* name;
    std::string_view bytes;  // put in place of the bytes at the offset
  } kOdd[] = {
      {"nothing odd", ""},
      {"a NUL", "\0"sv},
      {"a byte 26", "\x1a"},
      {"a carriage return after a line end", "\r\n\r"},
      {"a carriage return after a line feed", "\n\r"},
      {"a line feed after no carriage return", "y\n"},
  };
  for (const auto& odd : kOdd) {
    for (std::size_t at = 0; at < (odd.bytes.empty() ? 2 : 1800); ++at) {
      const std::size_t offset = at / 2;
      const bool early_stray = at % 2 == 1;
      std::string bytes = lines;
      if (early_stray) bytes[3] = '\n';
      bytes.replace(offset, odd.bytes.size(), odd.bytes);
      for (const std::size_t cut : {0, 1, 200}) {
        const std::string_view piece(bytes.data(), bytes.size() - cut);
        for (const std::size_t from : {0, 5}) {
          for (const std::size_t min_length : {0, 61, 127, 128, 129, 200}) {
            // No line is 64 bytes long: from 128 on none is handed on, and none is left.
            const std::int64_t leaving = min_length < 128 && offset % 2 == 0 ? 9 : -1;
            SCOPED_TRACE(std::string(odd.name) + " at " + std::to_string(offset) +
                         (early_stray ? " after a stray line feed" : "") + ", piece of " +
                         std::to_string(piece.size()) + " from " + std::to_string(from) +
                         ", min_length " + std::to_string(min_length) + ", leaving line " +
                         std::to_string(leaving));
            const bool after_return = from == 0 && offset % 2 == 0;
            ASSERT_EQ(recorded_pass(GetParam(), piece, from, after_return, min_length, leaving),
                      recorded_pass(BlockPath::kPortable, piece, from, after_return, min_length,
                                    leaving));
          }
        }
      }
    }
  }
}

std::string test_name(const ::testing::TestParamInfo<BlockPath>& path) {
  return path_name(path.param);
}

// Text as boards have it, lines with carriage return and line feed of every length around
// the block size, with tabs, high bytes, now and then a line feed inside a line, an empty
// line or LF CR: the lines handed on are exactly those of the length asked for.
TEST_P(LineBlocksTest, HandsEveryLineOfTheLengthAskedFor) {
  std::mt19937_64 random(61);
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const int lines = 1 + static_cast<int>(random() % 120);
    for (int line = 0; line < lines; ++line) {
      const auto length =
          static_cast<std::size_t>(random() % 8 == 0 ? random() % 300 : random() % 140);
      for (std::size_t i = 0; i < length; ++i) {
        const auto pick = random() % 60;
        bytes += pick == 0   ? '\t'
                 : pick == 1 ? '\xb3'
                 : pick == 2 ? '\n'
                             : static_cast<char>('A' + pick % 26);
      }
      const auto end = random() % 50;
      bytes += end == 0 ? "\r" : end == 1 ? "\n\r\n" : end == 2 ? "\r\n\r\n" : "\r\n";
    }
    bytes += "tail";
    const std::vector<std::string> plain = plain_lines(bytes);
    for (std::size_t min_length :
         {0, 1, 2, 3, 31, 32, 33, 60, 61, 62, 63, 64, 65, 127, 128, 129, 200}) {
      // Every first byte, and the lines that begin with one of C to R (neither empty ones).
      for (const FirstBytes first_bytes : {FirstBytes{}, FirstBytes{'C', 'R'}}) {
        const bool every = first_bytes.lowest == 0;
        SCOPED_TRACE("round " + std::to_string(round) + ", min_length " +
                     std::to_string(min_length) + (every ? "" : ", first bytes C to R"));
        const Pass pass = pass_over(GetParam(), bytes, min_length, kLongestLine, 0, first_bytes);
        // Every line but the last, which does not end in the piece.
        ASSERT_EQ(pass.end.lines, static_cast<std::int64_t>(plain.size() - 1));
        EXPECT_EQ(pass.end.next, bytes.size() - plain.back().size());
        std::vector<TakenLine> expected;
        for (std::size_t i = 0; i + 1 < plain.size(); ++i) {
          const bool asked_for =
              every || (!plain[i].empty() && plain[i][0] >= 'C' && plain[i][0] <= 'R');
          if (plain[i].size() >= min_length && asked_for) {
            expected.push_back(
                {plain[i], unprintable_in(plain[i]), static_cast<std::int64_t>(i + 1)});
          }
        }
        EXPECT_EQ(pass.lines, expected);
      }
    }
  }
}

// Two lines around the length asked for, placed at every offset from a block's start, so
// that both carriage returns of a line fall in one block, or in two.
TEST_P(LineBlocksTest, FindsLinesOfTheLengthAskedForAtEveryPlace) {
  for (std::size_t pad = 0; pad < 130; ++pad) {
    for (std::size_t length = 55; length <= 70; ++length) {
      const std::string bytes = std::string(pad, 'x') + "\r\n" + std::string(length, 'A') + "\r\n" +
                                std::string(length + 1, 'B') + "\rtail";
      for (std::size_t min_length : {32, 61, 62, 63, 64}) {
        SCOPED_TRACE("pad " + std::to_string(pad) + ", length " + std::to_string(length) +
                     ", min_length " + std::to_string(min_length));
        std::vector<TakenLine> expected;
        if (pad >= min_length) expected.push_back({std::string(pad, 'x'), 0, 1});
        if (length >= min_length) expected.push_back({std::string(length, 'A'), 0, 2});
        if (length + 1 >= min_length) expected.push_back({std::string(length + 1, 'B'), 0, 3});
        const Pass pass = pass_over(GetParam(), bytes, min_length);
        EXPECT_EQ(pass.lines, expected);
        EXPECT_EQ(pass.end.lines, 3);
      }
    }
  }
}

// FBWIDTH_BLOCK_PATH only narrows the choice: a path the CPU has is taken, one it lacks
// gives the fastest one below it that it has, and no value or a name the build has no path
// for gives the fastest of all.
TEST(BlockPathFor, NarrowsTheChoiceToAPathTheCpuHas) {
  // The paths of this build's architecture, the fastest first, as the scanner orders them.
  std::vector<BlockPath> order;
#if defined(__x86_64__)
  order = {BlockPath::kAvx512, BlockPath::kAvx2, BlockPath::kSse2, BlockPath::kPortable};
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  order = {BlockPath::kNeon, BlockPath::kPortable};
#else
  order = {BlockPath::kPortable};
#endif
  // The first path the CPU has from the given one down.
  auto fastest_from = [&](std::size_t i) {
    while (!block_path_available(order[i])) ++i;
    return order[i];
  };
  ASSERT_TRUE(block_path_available(BlockPath::kPortable));
  EXPECT_EQ(block_path_for(nullptr), fastest_from(0));
  for (const char* unknown : {"", "fast", "AVX2", "avx2 ", "altivec"}) {
    EXPECT_EQ(block_path_for(unknown), fastest_from(0)) << "\"" << unknown << "\"";
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    const BlockPath path = order[i];
    SCOPED_TRACE(path_name(path));
    EXPECT_EQ(block_path_for(block_path_name(path)), fastest_from(i));
    if (block_path_available(path)) {
      EXPECT_EQ(block_path_for(block_path_name(path)), path);
    }
  }
  // A path of another architecture is no narrowing at all.
  for (BlockPath path : kPaths) {
    if (std::find(order.begin(), order.end(), path) == order.end()) {
      EXPECT_FALSE(block_path_available(path)) << path_name(path);
      EXPECT_EQ(block_path_for(block_path_name(path)), fastest_from(0)) << path_name(path);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Through a channel: read one line many lines at a time against one line at a time

// How a channel's reading went: the lines, the failure that ended it (0 for none), whether
// that failure came from the end-of-file test, and the host reads made.
struct Reading {
  std::vector<std::string> lines;
  std::uint16_t code = 0;
  bool at_end_of_file_test = false;
  int read_requests = 0;

  bool operator==(const Reading&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Reading& reading) {
  out << reading.lines.size() << " lines";
  if (reading.code != 0) out << ", code " << reading.code;
  if (reading.at_end_of_file_test) out << " at the end-of-file test";
  return out << ", " << reading.read_requests << " host reads";
}

struct ReadingOf {
  std::string_view bytes;
  std::size_t read_piece = static_cast<std::size_t>(-1);
  std::int64_t failing_from = -1;  // host reads fail from this position on
};

Reading read_through_channel(const ReadingOf& of, bool many_at_a_time) {
  platform::FakeFileServices files;
  files.add_file("C:\\FILES.BBS", of.bytes);
  files.set_read_piece(of.read_piece);
  if (of.failing_from >= 0) files.fail_reads("C:\\FILES.BBS", {5, 0}, of.failing_from);
  Channels channels(files);
  channels.open_for_reading(2, "C:\\FILES.BBS");
  Reading reading;
  RecordedLines recorder;
  try {
    for (;;) {
      reading.at_end_of_file_test = true;
      if (channels.end_of_file(2)) break;
      reading.at_end_of_file_test = false;
      if (many_at_a_time) {
        recorder.lines.clear();
        const std::int64_t taken = channels.read_whole_lines(2, 0, recorder);
        EXPECT_EQ(taken, static_cast<std::int64_t>(recorder.lines.size()));
        for (const TakenLine& line : recorder.lines) {
          EXPECT_EQ(line.unprintable, unprintable_in(line.bytes)) << shown(line.bytes);
          reading.lines.push_back(line.bytes);
        }
        if (taken > 0) continue;
      }
      reading.lines.emplace_back(channels.read_line(2));
    }
    reading.at_end_of_file_test = false;
  } catch (const failure::Failure& failure) {
    reading.code = failure.code();
  }
  reading.read_requests = files.read_requests("C:\\FILES.BBS");
  return reading;
}

// Random bytes read both ways in host pieces of every size from one byte up to the whole:
// the same lines, the same failure after the same lines, the same host reads.
// The test runs once on each path (FBWIDTH_BLOCK_PATH names it; see CMakeLists.txt).
TEST(ReadWholeLines, EqualsReadOneLineInPiecesOfEverySize) {
  const char* const asked = platform::block_path_asked();
  if (asked != nullptr && std::string_view(asked) != block_path_name(best_block_path())) {
    GTEST_SKIP() << "this CPU has no " << asked << " path";
  }
  SCOPED_TRACE(std::string("on the ") + block_path_name(best_block_path()) + " path");
  const std::string longest(kLongestLine, 'L');
  std::vector<std::string> texts = {
      "A\r\nB\n\rC\n\0\rD\r\r\nE\r\n\r\n\x1a"
      "F\r\n"s,
      "A\r\n" + longest + "\r\nB\r\n",
      "A\r\n" + longest + "M\r\nB\r\n",
      "A\r\n" + longest.substr(2) + "\0\0\0\r\nB\r\n"s,
      "A\r\n" + longest.substr(1) + "\n\r\nB\r\n",
  };
  static const char kAlphabet[] = {'\r',   '\r', '\r', '\n', '\n',   '\0',
                                   '\x1a', 'A',  'Z',  '\t', '\xff', 'x'};
  std::mt19937_64 random(820);
  for (int i = 0; i < 60; ++i) {
    std::string bytes;
    const auto size = static_cast<std::size_t>(random() % 260);
    const bool with_stops = i % 3 == 0;
    while (bytes.size() < size) {
      char c = kAlphabet[random() % sizeof kAlphabet];
      if (!with_stops && (c == '\0' || c == '\x1a')) c = 'y';
      bytes.append(c == 'x' ? 1 + static_cast<std::size_t>(random() % 90) : 1, c);
    }
    texts.push_back(bytes);
  }
  for (const std::string& bytes : texts) {
    const bool long_text = bytes.size() > 1000;
    for (std::size_t piece = 1; piece <= bytes.size() + 1; piece += long_text ? 4093 : 1) {
      for (std::int64_t failing_from :
           {std::int64_t{-1}, static_cast<std::int64_t>(bytes.size() * 2 / 3)}) {
        const ReadingOf of{bytes, piece, failing_from};
        SCOPED_TRACE("bytes \"" + shown(bytes.substr(0, 300)) + "\" (" +
                     std::to_string(bytes.size()) + "), read piece " + std::to_string(piece) +
                     ", reads failing from " + std::to_string(failing_from));
        ASSERT_EQ(read_through_channel(of, true), read_through_channel(of, false));
      }
    }
    SCOPED_TRACE("bytes \"" + shown(bytes.substr(0, 300)) + "\" in one piece");
    ASSERT_EQ(read_through_channel({bytes}, true), read_through_channel({bytes}, false));
  }
}

// ---------------------------------------------------------------------------------------
// Through a channel that counts line feeds: the scanner's counts against the tally's own

// What an editor's count says along a reading: the place where each line asked for begins,
// by its number, and, by the lines read so far, the place reached and the editor line of
// the first line feed after no carriage return.
struct EditorCount {
  using Place = std::pair<std::int64_t, std::int64_t>;  // line, bytes before it on its line
  std::map<std::int64_t, Place> line_starts;
  std::map<std::int64_t, std::pair<Place, std::int64_t>> reached;
};

EditorCount::Place place_pair(EditorPlace place) {
  return {place.line, place.column_offset};
}

struct CountOf {
  std::string_view bytes;
  std::size_t read_piece = static_cast<std::size_t>(-1);
  std::size_t min_length = 0;
  FirstBytes first_bytes;
};

// Reads the list as the scan does, lines many at a time where they lie whole in a piece
// (`many_at_a_time`) or each by read one line, asking where lines begin as the list form
// does. Of the lines handed on many at a time, some are not asked for, some are left once
// (the pass ends before them) and on some the sink fails after asking (the line is read).
EditorCount count_through_channel(const CountOf& of, bool many_at_a_time) {
  struct SinkFailure {};
  class Sink : public LineBlockSink {
   public:
    Sink(Channels& channels, EditorCount& count, FirstBytes first_bytes)
        : LineBlockSink(first_bytes), channels_(channels), count_(count) {}
    bool line(std::string_view line, std::int64_t, std::int64_t lines_taken) override {
      const std::int64_t number = lines_before + lines_taken;
      if (number % 7 == 3 && left_.insert(number).second) return false;
      if (number % 5 != 0) count_.line_starts[number] = place_pair(channels_.line_start(2, line));
      if (number % 11 == 4) {
        failed_at = number;
        throw SinkFailure{};
      }
      return true;
    }
    std::int64_t lines_before = 0;
    std::int64_t failed_at = 0;

   private:
    Channels& channels_;
    EditorCount& count_;
    std::set<std::int64_t> left_;
  };

  platform::FakeFileServices files;
  files.add_file("C:\\FILES.BBS", of.bytes);
  files.set_read_piece(of.read_piece);
  Channels channels(files);
  channels.open_for_reading(2, "C:\\FILES.BBS");
  channels.count_line_feeds(2);
  EditorCount count;
  Sink sink(channels, count, of.first_bytes);
  std::int64_t lines = 0;
  const auto note_reached = [&] {
    const LineFeedTally tally = channels.line_feeds(2);
    count.reached[lines] = {place_pair(tally.here()), tally.first_stray_line()};
  };
  try {
    while (!channels.end_of_file(2)) {
      if (many_at_a_time) {
        sink.lines_before = lines;
        try {
          const std::int64_t taken = channels.read_whole_lines(2, of.min_length, sink);
          lines += taken;
          if (taken > 0) {
            note_reached();
            continue;
          }
        } catch (const SinkFailure&) {
          lines = sink.failed_at;
          note_reached();
          continue;
        }
      }
      const std::string_view line = channels.read_line(2);
      ++lines;
      count.line_starts[lines] = place_pair(channels.line_start(2, line));
      note_reached();
    }
  } catch (const failure::Failure&) {
    // A line longer than the longest: both ways end there.
  }
  note_reached();
  return count;
}

// Lines as boards have them, of every length around the block size and the limit, now and
// then one ended by a line feed alone or a carriage return alone, a line feed within a
// line, a NUL, a byte 26.
std::string board_like_bytes(std::mt19937_64& random, std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) {
    const auto pick = random() % 40;
    bytes += pick < 26 ? static_cast<char>('A' + pick) : pick < 36 ? ' ' : '-';
    const auto length =
        static_cast<std::size_t>(random() % 4 == 0 ? random() % 200 : 40 + random() % 40);
    for (std::size_t i = 0; i < length; ++i) {
      const auto byte = random() % 300;
      bytes += byte == 0 ? '\n' : byte == 1 ? '\t' : byte == 2 ? '\0' : 'a';
    }
    const auto end = random() % 30;
    bytes += end == 0 ? "\n" : end == 1 ? "\r" : end == 2 ? "\n\r\n" : "\r\n";
    if (random() % 500 == 0) bytes += '\x1a';
  }
  return bytes;
}

// Random bytes, board-like lines, lists of line feeds alone and of carriage returns alone,
// read in host pieces of many sizes, so that line feeds after no carriage return fall at
// the blocks' and the pieces' edges, in lines the scanner takes and in lines read one
// line takes: the places asked for, the place reached after each step and the first such
// line feed's line are the tally's own, counted byte by byte.
// The test runs once on each path (FBWIDTH_BLOCK_PATH names it; see CMakeLists.txt).
TEST(ReadWholeLines, CountsLineFeedsAsTheTallyDoesInPiecesOfEverySize) {
  const char* const asked = platform::block_path_asked();
  if (asked != nullptr && std::string_view(asked) != block_path_name(best_block_path())) {
    GTEST_SKIP() << "this CPU has no " << asked << " path";
  }
  SCOPED_TRACE(std::string("on the ") + block_path_name(best_block_path()) + " path");
  std::vector<std::string> texts;
  std::mt19937_64 random(280);
  static const char kAlphabet[] = {'\r', '\r', '\n', '\n', '\0', '\x1a', 'A', 'Q', 'x'};
  for (int i = 0; i < 24; ++i) {
    std::string bytes;
    const auto size = static_cast<std::size_t>(random() % 400);
    while (bytes.size() < size) {
      char c = kAlphabet[random() % sizeof kAlphabet];
      if (i % 2 == 0 && (c == '\0' || c == '\x1a')) c = 'y';
      bytes.append(c == 'x' ? 1 + static_cast<std::size_t>(random() % 90) : 1, c);
    }
    texts.push_back(bytes);
  }
  for (int i = 0; i < 12; ++i) texts.push_back(board_like_bytes(random, 900));
  std::string line_feeds_alone;
  std::string carriage_returns_alone;
  for (int line = 0; line < 12; ++line) {
    const std::string text(30 + static_cast<std::size_t>(line * 11), static_cast<char>('B' + line));
    line_feeds_alone += text + "\n";
    carriage_returns_alone += text + (line % 5 == 4 ? "\n\r" : "\r");
  }
  texts.push_back(line_feeds_alone);
  texts.push_back(carriage_returns_alone);

  for (const std::string& bytes : texts) {
    for (std::size_t piece = 1; piece <= bytes.size() + 1; piece += piece < 140 ? 1 : 13) {
      for (const auto& [min_length, first_bytes] :
           {std::pair<std::size_t, FirstBytes>{0, {}}, {61, {'A', 'Z'}}}) {
        const CountOf of{bytes, piece, min_length, first_bytes};
        SCOPED_TRACE("bytes \"" + shown(bytes) + "\", read piece " + std::to_string(piece) +
                     ", min_length " + std::to_string(min_length));
        const EditorCount counted = count_through_channel(of, true);
        const EditorCount plain = count_through_channel(of, false);
        for (const auto& [number, place] : counted.line_starts) {
          ASSERT_EQ(plain.line_starts.count(number), 1u) << "line " << number;
          ASSERT_EQ(place, plain.line_starts.at(number)) << "line " << number;
        }
        for (const auto& [lines, reached] : counted.reached) {
          ASSERT_EQ(plain.reached.count(lines), 1u) << "after " << lines << " lines";
          ASSERT_EQ(reached, plain.reached.at(lines)) << "after " << lines << " lines";
        }
        ASSERT_EQ(counted.reached.rbegin()->second, plain.reached.rbegin()->second);
      }
    }
  }
}

}  // namespace

// The path's name in the test's messages.
void PrintTo(BlockPath path, std::ostream* out) {
  *out << path_name(path);
}

namespace {

INSTANTIATE_TEST_SUITE_P(Paths, LineBlocksTest, ::testing::ValuesIn(kPaths), test_name);

}  // namespace
}  // namespace fbwidth::files
