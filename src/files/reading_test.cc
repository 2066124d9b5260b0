// SPDX-License-Identifier: MIT
#include "files/reading.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "failure/error_codes.h"
#include "support/code_of.h"
#include "support/fake_file_services.h"
#include "support/recorded_lines.h"
#include "support/shown_bytes.h"

namespace fbwidth::files {
namespace {

using failure::code_of;

constexpr std::string_view kFile = "C:\\FILES.BBS";

// What one reader makes of a file: its lines, then the code that stopped it (62 at the
// end of the data).
struct Outcome {
  std::vector<std::string> lines;
  std::uint16_t code = 0;

  bool operator==(const Outcome&) const = default;
};

// A file of the given contents open for reading, read in pieces of piece_size
// bytes and the host delivering at most host_piece bytes a request.
struct OpenFile {
  OpenFile(std::string_view contents, std::size_t piece_size, std::size_t host_piece)
      : reading(files, opened(files, contents, host_piece), false, piece_size) {}

  // The handle of the contents, open for reading on the fake host.
  static platform::Handle opened(platform::FakeFileServices& files, std::string_view contents,
                                 std::size_t host_piece) {
    files.add_file(kFile, contents);
    files.set_read_piece(host_piece);
    platform::Handle handle = -1;
    platform::DosName name;
    name.parts = {{"FILES.BBS", "FILES.BBS"}};
    EXPECT_TRUE(
        files.open(name, platform::Access::kRead, platform::Sharing::kCompatibility, handle).ok());
    return handle;
  }

  platform::FakeFileServices files;  // before the reading, which holds on to it
  Reading reading;
};

// Reads every line of the contents with the reader.
template <typename ReadLine>
Outcome read_all(std::string_view contents, std::size_t piece_size, std::size_t host_piece,
                 ReadLine read_one) {
  OpenFile file(contents, piece_size, host_piece);
  Outcome outcome;
  for (;;) {
    std::string line;
    outcome.code = code_of([&] { line = std::string(read_one(file.reading)); });
    if (outcome.code != 0) return outcome;
    outcome.lines.push_back(std::move(line));
  }
}

using test_support::shown;

// Random contents of the bytes that decide where lines end, up to `longest` bytes: mostly
// text, now and then one of the deciding bytes, a byte 26 `marks` times in a hundred.
std::string random_contents(std::mt19937& random, std::size_t longest, double marks) {
  static constexpr char kBytes[] = {'\r', '\n', '\0', '\x1a', 'x', 'y', ' ', '\t'};
  std::uniform_int_distribution<std::size_t> length(0, longest);
  std::discrete_distribution<std::size_t> byte({20, 10, 3, marks, 40, 20, 5, 1});
  std::string contents(length(random), 'x');
  for (char& c : contents) c = kBytes[byte(random)];
  return contents;
}

// Calls check(contents, piece size, host piece) for each piece size given and
// host pieces of 1 byte, 7 bytes and a read piece.
template <typename Check>
void for_every_piece(const std::string& contents, std::initializer_list<std::size_t> pieces,
                     Check check) {
  for (const std::size_t piece : pieces) {
    for (const std::size_t host_piece : {std::size_t{1}, std::size_t{7}, kReadPieceSize}) {
      SCOPED_TRACE("contents \"" + shown(contents) + "\", piece " + std::to_string(piece) +
                   ", host piece " + std::to_string(host_piece));
      check(contents, piece, host_piece);
    }
  }
}

// Random files of the bytes that decide where lines end, at every piece size from
// one byte up: the fast path of read one line hands out the same lines and codes as the
// plain way.
TEST(ReadLine, FastPathEqualsThePlainWayOnRandomFiles) {
  std::mt19937 random(20261221);
  for (int sample = 0; sample < 300; ++sample) {
    for_every_piece(random_contents(random, 200, 1), {1, 2, 3, 5, 8, 13, 64, 4096},
                    [](const std::string& contents, std::size_t piece, std::size_t host_piece) {
                      const Outcome fast = read_all(contents, piece, host_piece, read_line);
                      const Outcome plain = read_all(contents, piece, host_piece, read_line_plain);
                      EXPECT_EQ(fast, plain);
                      EXPECT_NE(fast.code, 0);
                    });
  }
}

// The line rules, a byte at a time, over the data before the first byte 26.
Outcome by_the_rules(std::string_view contents) {
  const std::string_view data = contents.substr(0, contents.find('\x1a'));
  Outcome outcome;
  std::size_t at = 0;
  while (at < data.size()) {
    std::string line;
    bool after_line_feed = false;  // the byte before, in the same line, was a line feed
    while (at < data.size()) {
      const char c = data[at++];
      if (c == '\r' && !after_line_feed) {
        if (at < data.size() && data[at] == '\n') ++at;
        break;
      }
      after_line_feed = c == '\n';
      if (c == '\0') continue;
      line += c;
      if (line.size() > kLongestLine) {
        outcome.code = failure::kIllegalFunctionCall;
        return outcome;
      }
    }
    outcome.lines.push_back(std::move(line));
  }
  outcome.code = failure::kInputPastEndOfFile;
  return outcome;
}

// Reads every line as the scan does: those that lie whole in the piece many at a time,
// then one by one.
Outcome read_as_the_scan(std::string_view contents, std::size_t piece_size,
                         std::size_t host_piece) {
  OpenFile file(contents, piece_size, host_piece);
  Outcome outcome;
  for (;;) {
    outcome.code = code_of([&] {
      for (;;) {
        test_support::RecordedLines taken;
        const bool any = fill(file.reading) && read_whole_lines(file.reading, 0, taken) > 0;
        for (const test_support::TakenLine& line : taken.lines) outcome.lines.push_back(line.bytes);
        if (!any) break;
      }
      outcome.lines.emplace_back(read_line(file.reading));
    });
    if (outcome.code != 0) return outcome;
  }
}

// Random files with byte 26 anywhere, at every piece size from one byte up: read one
// line, its plain way and the scan's many lines at a time all deliver the lines the rules
// give for the bytes before the first byte 26, and nothing after it.
TEST(ReadLine, FollowsTheLineRulesUpToTheFirstByte26) {
  std::mt19937 random(20261222);
  for (int sample = 0; sample < 400; ++sample) {
    const std::string contents = random_contents(random, 300, 2);
    const Outcome rules = by_the_rules(contents);
    for_every_piece(contents, {1, 2, 3, 5, 8, 13, 64, 65, 130, 4096},
                    [&](const std::string&, std::size_t piece, std::size_t host_piece) {
                      EXPECT_EQ(read_all(contents, piece, host_piece, read_line), rules);
                      EXPECT_EQ(read_all(contents, piece, host_piece, read_line_plain), rules);
                      EXPECT_EQ(read_as_the_scan(contents, piece, host_piece), rules);
                    });
  }
}

// The longest line and one byte more, alone and among NULs, across piece boundaries: the
// same lines and the same code 5 either way.
TEST(ReadLine, FastPathEqualsThePlainWayAtTheLongestLine) {
  const std::string longest(kLongestLine, 'L');
  const std::string too_long(kLongestLine + 1, 'L');
  const std::string cases[] = {
      "A\r\n" + longest + "\r\nB\r\n",
      "A\r\n" + too_long + "\r\nB\r\n",
      longest + std::string(3, '\0') + "\r\n",
      "\n\r" + longest.substr(2) + "\r\n",
      too_long,
  };
  for (const std::string& contents : cases) {
    for (const std::size_t piece : {std::size_t{1000}, kLongestLine, kReadPieceSize}) {
      SCOPED_TRACE("case of " + std::to_string(contents.size()) + " bytes, piece " +
                   std::to_string(piece));
      const Outcome fast = read_all(contents, piece, kReadPieceSize, read_line);
      const Outcome plain = read_all(contents, piece, kReadPieceSize, read_line_plain);
      EXPECT_EQ(fast, plain);
    }
  }
  const Outcome too_long_line = read_all(cases[1], kReadPieceSize, kReadPieceSize, read_line);
  EXPECT_EQ(too_long_line.lines, std::vector<std::string>{"A"});
  EXPECT_EQ(too_long_line.code, failure::kIllegalFunctionCall);
}

}  // namespace
}  // namespace fbwidth::files
