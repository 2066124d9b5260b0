// SPDX-License-Identifier: MIT
#include "list_form/listed_entries.h"

#include <gtest/gtest.h>

#include <string>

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
    EXPECT_EQ(listed_line("F", 7, c.entry, c.limit), "F:7:" + c.line + "\n")
        << test_support::shown(c.entry) << " limit " << c.limit;
  }
}

TEST(ListedLine, NoControlByteLeavesTheLine) {
  std::string every_byte;
  for (int code = 1; code < 256; ++code) every_byte += static_cast<char>(code);
  const std::string line = listed_line("/srv/b\x1b\nfiles.bbs", 1, "A" + every_byte, 5);
  ASSERT_EQ(line.back(), '\n');
  for (std::size_t at = 0; at + 1 < line.size(); ++at) {
    const auto code = static_cast<unsigned char>(line[at]);
    EXPECT_TRUE(code >= 32 && code != 127) << "byte " << +code << " at " << at;
  }
  EXPECT_EQ(line.substr(0, 20), "/srv/b^[^Jfiles.bbs:");
}

// The line number is counted from the files list's own first line, whatever the run
// counted before it; each entry is counted.
TEST(ListedLongEntries, NumbersLinesWithinTheFilesList) {
  platform::FakeTerminal output;
  scan::Counters counters{1000, 4};
  ListedLongEntries listed(output, "/b/FILES.BBS", 1, counters);
  counters.line_count += 3;
  listed.long_entry("AB");
  counters.line_count += 2;
  listed.long_entry("XYZ");
  EXPECT_EQ(output.output(), "/b/FILES.BBS:3:2: 2 > 1: AB\n/b/FILES.BBS:5:2: 3 > 1: XYZ\n");
  EXPECT_EQ(counters.long_entry_count, 6);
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
    platform::FakeTerminal output;
    scan::Counters counters{50, 0};
    ListedLongEntries listed(output, path, limit, counters);
    std::string expected;
    for (const std::string& entry : entries) {
      SCOPED_TRACE(test_support::shown(entry) + ", limit " + std::to_string(limit));
      ++counters.line_count;
      expected += listed_line(path, counters.line_count - 50, entry, limit);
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
