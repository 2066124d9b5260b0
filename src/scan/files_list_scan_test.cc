// SPDX-License-Identifier: MIT
#include "scan/files_list_scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "files/channels.h"
#include "support/code_of.h"
#include "support/fake_file_services.h"
#include "support/recording_output.h"

namespace fbwidth::scan {
namespace {

TEST(LongEntryRule, FirstCharacterAndPrintableLength) {
  using namespace std::string_literals;
  struct Case {
    std::string line;
    std::int16_t limit;
    bool long_entry;
  };
  const std::string body60(60, 'x');
  const Case cases[] = {
      {"A" + body60, 60, true},             // 61 printable
      {"A" + body60.substr(1), 60, false},  // exactly 60
      {"a" + body60, 60, false},            // lower case first
      {"-" + body60, 60, false},            // dash
      {" " + body60, 60, false},            // blank
      {"7" + body60, 60, false},            // digit
      {"\x80"s + body60, 60, false},        // byte 128
      {"@" + body60, 60, false},            // just below A
      {"[" + body60, 60, false},            // just above Z
      {"Z" + body60, 60, true},
      {"B\t\t" + std::string(59, 'x'), 60, false},  // 62 long, 2 tabs: 60 printable
      {"B\t" + std::string(60, 'x'), 60, true},     // 62 long, 1 tab: 61 printable
      {"C~" + std::string(59, 'x'), 60, false},     // 126 is unprintable
      {"C\x7f" + std::string(59, 'x'), 60, false},  // 127 is unprintable
      {"C}" + std::string(59, 'x'), 60, true},      // 125 is printable
      {"D\xE9" + std::string(60, 'x'), 60, true},   // 62 long, one high byte
      {"", 0, false},                               // an empty line is never a long entry
      {"", -5, false},
      {"A", 0, true},
      {"a", 0, false},
      {"A", -5, true},
      {"\x01", -5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line of " + std::to_string(c.line.size()) + " bytes starting with code " +
                 std::to_string(c.line.empty() ? -1 : static_cast<unsigned char>(c.line[0])) +
                 ", limit " + std::to_string(c.limit));
    EXPECT_EQ(is_long_entry(c.line, c.limit), c.long_entry);
    EXPECT_EQ(is_long_entry(c.line, unprintable_count(c.line), c.limit), c.long_entry);
    if (c.long_entry) {
      EXPECT_GE(c.line.size(), shortest_long_entry(c.limit));
    }
  }
}

TEST(LongEntryRule, ShortestLongEntry) {
  // Just below the shortest length no line is a long entry; at it, a line of capitals is.
  static const struct {
    std::int16_t limit;
    std::size_t shortest;
  } kCases[] = {
      {60, 61}, {200, 201}, {1, 2}, {0, 1}, {-1, 1}, {-5, 1}, {-32768, 1}, {32766, 32767},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit));
    EXPECT_EQ(shortest_long_entry(c.limit), c.shortest);
    EXPECT_FALSE(is_long_entry(std::string(c.shortest - 1, 'A'), c.limit));
    EXPECT_TRUE(is_long_entry(std::string(c.shortest, 'A'), c.limit));
  }
}

TEST(LongEntryRule, UnprintableCount) {
  EXPECT_EQ(unprintable_count(""), 0);
  EXPECT_EQ(unprintable_count("plain text with blanks"), 0);
  EXPECT_EQ(unprintable_count(std::string("\t\n\x1f\x7e\x7f\x80\xff }", 9)), 7);
}

// ---------------------------------------------------------------------------------------
// The scan of one file

using namespace std::literals;

constexpr std::string_view kFile = "C:\\FILES\\FILES.BBS";
constexpr int kChannel = 2;

// What a scan of one file did: each long entry with the line count when it was handed on,
// the lines counted, and the failure that ended it (code 0 for none) with its step; and the
// long entries handed on as holding no code below 32.
struct ScanResult {
  std::vector<std::pair<std::string, std::int64_t>> long_entries;
  std::int64_t line_count = 0;
  std::uint16_t code = 0;
  failure::Step step = failure::Step::k810;
  std::vector<std::string> plain_entries = {};

  bool operator==(const ScanResult&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ScanResult& result) {
  out << result.long_entries.size() << " long entries, " << result.line_count << " lines";
  if (result.code != 0) {
    out << ", code " << result.code << " at step " << static_cast<int>(result.step);
  }
  return out;
}

class RecordedLongEntries : public LongEntrySink {
 public:
  RecordedLongEntries(ScanResult& result, const Counters& counters)
      : result_(result), counters_(counters) {}
  void long_entry(std::string_view line) override {
    result_.long_entries.emplace_back(std::string(line), counters_.line_count);
  }
  void plain_long_entry(std::string_view line) override {
    for (const char c : line) {
      EXPECT_GE(static_cast<unsigned char>(c), 32) << "a code below 32 in a plain entry";
    }
    long_entry(line);
    result_.plain_entries.emplace_back(line);
  }

 private:
  ScanResult& result_;
  const Counters& counters_;
};

// The scan as the steps say it, one end-of-file test and one read one line per line: what
// the scan of one file must equal whatever way it reads.
void plain_scan(files::Channels& channels, std::int16_t line_limit, LongEntrySink& long_entries,
                Counters& counters, failure::Step& step) {
  for (;;) {
    step = failure::Step::k810;
    if (channels.end_of_file(kChannel)) return;
    step = failure::Step::k820;
    const std::string_view line = channels.read_line(kChannel);
    ++counters.line_count;
    if (!is_long_entry(line, line_limit)) continue;
    // An entry without an unprintable byte holds no code below 32.
    if (unprintable_count(line) == 0) {
      long_entries.plain_long_entry(line);
    } else {
      long_entries.long_entry(line);
    }
  }
}

struct ScanOf {
  std::string_view contents;
  std::int16_t line_limit = 60;
  std::size_t read_piece = static_cast<std::size_t>(-1);
  std::int64_t failing_from = -1;  // reads fail (75) from this position on
};

template <typename Scan>
ScanResult scan_with(const ScanOf& of, Scan&& scan) {
  platform::FakeFileServices files;
  files.add_file(kFile, of.contents);
  files.set_read_piece(of.read_piece);
  if (of.failing_from >= 0) files.fail_reads(kFile, {5, 0}, of.failing_from);
  files::Channels channels(files);
  channels.open("i", kChannel, kFile);
  ScanResult result;
  Counters counters;
  RecordedLongEntries recorded(result, counters);
  result.code =
      failure::code_of([&] { scan(channels, of.line_limit, recorded, counters, result.step); });
  result.line_count = counters.line_count;
  return result;
}

ScanResult scanned(const ScanOf& of) {
  return scan_with(of, [](files::Channels& channels, std::int16_t line_limit,
                          LongEntrySink& long_entries, Counters& counters, failure::Step& step) {
    scan_files_list(channels, kChannel, line_limit, long_entries, counters, step);
  });
}

ScanResult scanned_plainly(const ScanOf& of) {
  return scan_with(of, plain_scan);
}

TEST(FilesListScan, CountsLinesAndHandsOnLongEntries) {
  const std::string long_entry = "A" + std::string(60, 'x');
  const std::string with_tab = "T\t" + std::string(62, 'x');
  const std::string contents =
      "Comment\r\n" + long_entry + "\r\nB short\r\n\r\n" + with_tab + "\r\n" + long_entry + "\r\n";
  const ScanResult result = scanned({contents});
  EXPECT_EQ(result, (ScanResult{{{long_entry, 2}, {with_tab, 5}, {long_entry, 6}},
                                6,
                                0,
                                failure::Step::k810,
                                {long_entry, long_entry}}));
}

TEST(FilesListScan, StopsAtTheLineThatFails) {
  const std::string longest(32766, 'X');
  const std::string too_long = "A\r\nB\r\n" + longest + "Y\r\nC\r\n";
  // Code 5 at step 820 after the two lines before it, read in one piece or byte by byte.
  for (std::size_t piece : {static_cast<std::size_t>(-1), std::size_t{1}, std::size_t{1000}}) {
    SCOPED_TRACE("read piece " + std::to_string(piece));
    const ScanResult result = scanned({too_long, 0, piece});
    EXPECT_EQ(result, (ScanResult{{{"A", 1}, {"B", 2}},
                                  2,
                                  failure::kIllegalFunctionCall,
                                  failure::Step::k820,
                                  {"A", "B"}}));
  }
  // Reads that fail from byte 6 on: in one piece, the first read holds every line.
  EXPECT_EQ(scanned({"A\r\nB\r\nC\r\n", 0, 1, 6}), (ScanResult{{{"A", 1}, {"B", 2}},
                                                               2,
                                                               failure::kPathFileAccessError,
                                                               failure::Step::k810,
                                                               {"A", "B"}}));
  EXPECT_EQ(scanned({"A\r\nB\r\nC\r\n", 0, 1, 5}),
            (ScanResult{{{"A", 1}}, 1, failure::kPathFileAccessError, failure::Step::k820, {"A"}}));
}

// The scan against the plain one on the same file read in pieces of every size: lines
// handed on, the counts at each, and the failure at the same line and step.
TEST(FilesListScan, EqualsThePlainScanWhateverThePieces) {
  const std::string longest(32766, 'W');
  std::vector<std::string> files = {
      "A\r\nB\x1a"
      "C\r\n",
      "A\nB\r\nC\n\rD\r\nE\n\0\rF\r\r\nG\r\n"s,
      "AB\0CD\r\n\0\r\n\r\nEF\r"s,
      "A" + longest.substr(1) + "\r\nB\r\n",
      "A" + longest + "\r\nB\r\n",
      "Q\r\n" + longest + "\n\r\n",
      std::string(100000, '\n'),
  };
  // A board's text: entries, continuations and comments of every length around the limits,
  // a line feed inside a line now and then, and an empty line.
  std::string board;
  std::mt19937_64 board_random(60);
  for (int line = 0; line < 300; ++line) {
    const auto kind = board_random() % 4;
    board += kind == 0 ? "A" : kind == 1 ? " | " : kind == 2 ? "Z" : "-";
    board.append(40 + static_cast<std::size_t>(board_random() % 180), 'x');
    if (board_random() % 30 == 0) board += '\n';
    board += board_random() % 40 == 0 ? "\r\n\r\n" : "\r\n";
  }
  files.push_back(board);
  std::mt19937_64 random(810);
  static const char kAlphabet[] = "\r\r\r\n\n\x1a\tAZa ~\x7f\x80xxxxxxxxxxxxxxx";
  for (int i = 0; i < 30; ++i) {
    std::string bytes;
    const auto size = static_cast<std::size_t>(random() % 400);
    while (bytes.size() < size) {
      const char c = (random() % 40 == 0) ? '\0' : kAlphabet[random() % (sizeof kAlphabet - 1)];
      bytes += c;
    }
    files.push_back(bytes);
  }
  for (const std::string& contents : files) {
    const std::size_t largest_piece = std::min<std::size_t>(contents.size() + 1, 300);
    for (std::int16_t line_limit : {std::int16_t{0}, std::int16_t{1}, std::int16_t{-5},
                                    std::int16_t{60}, std::int16_t{200}}) {
      for (std::size_t piece = 1; piece <= largest_piece; piece += piece < 70 ? 1 : 23) {
        for (std::int64_t failing_from :
             {std::int64_t{-1}, static_cast<std::int64_t>(contents.size() / 2)}) {
          const ScanOf of{contents, line_limit, piece, failing_from};
          SCOPED_TRACE("file of " + std::to_string(contents.size()) + " bytes, limit " +
                       std::to_string(line_limit) + ", read piece " + std::to_string(piece) +
                       ", reads failing from " + std::to_string(failing_from));
          ASSERT_EQ(scanned(of), scanned_plainly(of));
        }
      }
    }
  }
}

TEST(FilesListScan, ShownLongEntriesAreHighlightedCountedAndReported) {
  output::CallLog log;
  output::RecordingScreen screen(log);
  output::RecordingSink report(log);
  Counters counters;
  failure::Step step = failure::Step::k820;
  ShownLongEntries shown(screen, report, counters, step);
  shown.long_entry("ABC");
  EXPECT_EQ(counters.long_entry_count, 1);
  EXPECT_EQ(step, failure::Step::k940);
  EXPECT_EQ(log, (output::CallLog{"colour 14/1", "screen ABC line end", "report ABC",
                                  "report line end"}));
  // One without a code below 32: the same calls, each copy with its line end at once.
  log.clear();
  shown.plain_long_entry("DEF");
  EXPECT_EQ(counters.long_entry_count, 2);
  EXPECT_EQ(step, failure::Step::k940);
  EXPECT_EQ(log, (output::CallLog{"colour 14/1", "screen DEF line end", "report DEF",
                                  "report line end"}));
}

}  // namespace
}  // namespace fbwidth::scan
