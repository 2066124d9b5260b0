// SPDX-License-Identifier: MIT
#include "list_form/listed_entries.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/fake_file_services.h"
#include "support/fake_platform.h"
#include "support/shown_bytes.h"

namespace fbwidth::list_form {
namespace {

using namespace std::string_literals;

TEST(ListedLine, NamesPathLineColumnLengthAndLimit) {
  const struct {
    std::string entry;
    std::int16_t limit;
    std::string line;  // after "F:7:"
  } cases[] = {
      {"A" + std::string(60, 'x'), 60, "61: 61 > 60: A" + std::string(60, 'x')},
      // unprintable bytes before the limit move the column, not the length
      {"B\t\tx" + std::string(59, 'y'), 60, "63: 61 > 60: B^I^Ix" + std::string(59, 'y')},
      // a line feed is part of a line; a carriage return after it too
      {"C1\n\rC2", 2, "5: 4 > 2: C1^J^MC2"},
      {"D\x1b[2J\x7f~\xe9z", 3, "5: 5 > 3: D^[[2J^?~\xe9z"},
      {"E\x01", 0, "1: 1 > 0: E^A"},
      {"F", -32768, "1: 1 > -32768: F"},
      {"G\x1f\x00g"s, -1, "1: 2 > -1: G^_^@g"},
  };
  for (const auto& c : cases) {
    const files::LineAndColumn place{7, column_beyond_limit(c.entry, c.limit)};
    EXPECT_EQ(listed_line("F", place, c.entry, c.limit), "F:7:" + c.line + "\n")
        << test_support::shown(c.entry) << " limit " << c.limit;
  }
}

// Lines and columns of every width, on each side of every power of ten, up to the largest.
TEST(ListedLine, NumbersOfEveryWidth) {
  std::vector<std::int64_t> numbers = {1, std::numeric_limits<std::int64_t>::max()};
  std::int64_t power = 1;
  for (int digits = 1; digits <= 18; ++digits) {
    power *= 10;
    numbers.push_back(power - 1);
    numbers.push_back(power);
  }
  for (const std::int64_t number : numbers) {
    const std::string text = std::to_string(number);
    EXPECT_EQ(listed_line("F", {number, number}, "A", 0), "F:" + text + ":" + text + ": 1 > 0: A\n")
        << number;
  }
}

TEST(ListedLine, NoControlByteLeavesTheLine) {
  std::string every_byte;
  for (int code = 1; code < 256; ++code) every_byte += static_cast<char>(code);
  const std::string line = listed_line("/srv/b\x1b\nfiles.bbs", {1, 6}, "A" + every_byte, 5);
  ASSERT_EQ(line.back(), '\n');
  for (std::size_t at = 0; at + 1 < line.size(); ++at) {
    const auto code = static_cast<unsigned char>(line[at]);
    EXPECT_TRUE(code >= 32 && code != 127) << "byte " << +code << " at " << at;
  }
  EXPECT_EQ(line.substr(0, 20), "/srv/b^[^Jfiles.bbs:");
}

// Each entry at the line and column an editor shows: lines end at line feeds, whatever the
// run counted before the files list; each entry is counted. The entries come by read whole
// lines (in the piece) and by read one line (a line gathered for its NULs, which the
// reading drops and an editor counts among the columns).
TEST(ListedLongEntries, ListsEachEntryWhereAnEditorShowsIt) {
  platform::FakeFileServices files;
  files.add_file("C:\\F\\FILES.BBS",
                 "x\r\nAB\r\nQ\nZZ\n\nXYZ\r\nAB\0\r\nC\rDE\r\nA\0\0BC\r\nQ\n\0RS\r\n"s);
  files::Channels channels(files);
  channels.open("i", 2, "C:\\F\\FILES.BBS");
  channels.count_line_feeds(2);
  platform::FakeTerminal output;
  scan::Counters counters{1000, 4};
  ListedLongEntries listed(output, "/b/FILES.BBS", 1, counters, channels, 2);
  for (int line = 0; line < 8; ++line) {
    const std::string_view read = channels.read_line(2);
    if (read.size() <= 1 || read[0] < 'A' || read[0] > 'Z') continue;
    // As the scan hands them on: without a code below 32 by the plain way.
    if (read.find_first_of("\n\r\t") == std::string_view::npos) {
      listed.plain_long_entry(read);
    } else {
      listed.long_entry(read);
    }
  }
  EXPECT_EQ(output.output(),
            "/b/FILES.BBS:2:2: 2 > 1: AB\n"
            "/b/FILES.BBS:4:1: 6 > 1: Q^JZZ^J^JXYZ\n"
            "/b/FILES.BBS:7:2: 2 > 1: AB\n"
            "/b/FILES.BBS:8:4: 2 > 1: DE\n"
            "/b/FILES.BBS:9:4: 3 > 1: ABC\n"
            "/b/FILES.BBS:11:2: 3 > 1: Q^JRS\n");
  EXPECT_EQ(counters.long_entry_count, 10);
}

// Each entry's line as listed_line writes it, for an entry handed on either way: a plain one
// (no unprintable byte) takes the fast way, any other the whole one.
TEST(ListedLongEntries, WriteEachEntrysListedLine) {
  const std::string path = "/srv/b\x1b\nFILES.BBS";
  const std::string entries[] = {
      "A" + std::string(60, 'x'),
      "B\t\tx" + std::string(59, 'y'),
      "C1\n\rC2",
      "D\x1b[2J\x7f~\xe9z",
      "E~}" + std::string(70, ' '),
      "F",
      "G\x1f\x00g"s,
  };
  for (const std::int16_t limit : {std::int16_t{-32768}, std::int16_t{-1}, std::int16_t{0},
                                   std::int16_t{1}, std::int16_t{60}}) {
    // The entries one per line of a files list read on a channel, after a line of its own.
    std::string list = "x\r\n";
    for (const std::string& entry : entries) list += entry + "\r\n";
    platform::FakeFileServices files;
    files.add_file("C:\\F\\FILES.BBS", list);
    files::Channels channels(files);
    channels.open("i", 2, "C:\\F\\FILES.BBS");
    channels.count_line_feeds(2);
    channels.read_line(2);
    platform::FakeTerminal output;
    scan::Counters counters{50, 0};
    ListedLongEntries listed(output, path, limit, counters, channels, 2);
    std::string expected;
    for (std::size_t i = 0; i < std::size(entries); ++i) {
      const std::string_view entry = channels.read_line(2);
      SCOPED_TRACE(test_support::shown(std::string(entry)) + ", limit " + std::to_string(limit));
      // Its place counted over its bytes in the file (the reading drops NULs, an editor
      // counts them), its text as delivered.
      const std::string& in_file = entries[i];
      const auto at = static_cast<std::size_t>(column_beyond_limit(in_file, limit) - 1);
      expected += listed_line(
          path, files::place_in_line(channels.line_start(2, entry), in_file, at), entry, limit);
      if (scan::unprintable_count(entry) == 0) {
        listed.plain_long_entry(entry);
      } else {
        listed.long_entry(entry);
      }
      EXPECT_EQ(output.output(), expected);
    }
    EXPECT_EQ(counters.long_entry_count, static_cast<std::int64_t>(std::size(entries)));
  }
}

}  // namespace
}  // namespace fbwidth::list_form
