// SPDX-License-Identifier: MIT
#include "list_form/listed_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "failure/steps.h"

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

// The column, the caret notation and the listed line of entries of every length from every
// kind of byte (controls, printable, 126, 127, code page 437), each against the rule taken
// byte by byte.
TEST(ListedLine, EntriesOfEveryByteAsTheRuleTakesThem) {
  std::mt19937 random(28);
  const unsigned char kinds[] = {0, 9, 10, 13, 26, 31, 32, 'A', 'z', 125, 126, 127, 128, 179, 255};
  for (int round = 0; round < 400; ++round) {
    std::string entry(static_cast<std::size_t>(random() % 90), '\0');
    const unsigned mix = random() % 4;  // how often a byte other than a letter comes
    for (char& c : entry) {
      c = static_cast<char>(random() % 4 < mix ? kinds[random() % std::size(kinds)] : 'a');
    }
    std::string caret;
    std::int64_t printable = 0;
    for (const char c : entry) {
      const auto code = static_cast<unsigned char>(c);
      printable += code >= 32 && code <= 125 ? 1 : 0;
      caret += code < 32 ? "^"s + static_cast<char>(code + 64) : code == 127 ? "^?"s : ""s + c;
    }
    EXPECT_EQ(caret_notation(entry), caret) << test_support::shown(entry);
    for (const std::int16_t limit : {std::int16_t{-1}, std::int16_t{0}, std::int16_t{7},
                                     std::int16_t{8}, std::int16_t{30}, std::int16_t{60}}) {
      std::int64_t column = static_cast<std::int64_t>(entry.size()) + 1;
      std::int64_t seen = 0;
      for (std::size_t at = 0; at < entry.size() && column > static_cast<std::int64_t>(at); ++at) {
        const auto code = static_cast<unsigned char>(entry[at]);
        if (code >= 32 && code <= 125 && ++seen == limit + 1)
          column = static_cast<std::int64_t>(at) + 1;
      }
      if (limit < 0) column = 1;
      EXPECT_EQ(column_beyond_limit(entry, limit), column)
          << test_support::shown(entry) << " limit " << limit;
      EXPECT_EQ(listed_line("F", {1, 1}, entry, limit), "F:1:1: " + std::to_string(printable) +
                                                            " > " + std::to_string(limit) + ": " +
                                                            caret + "\n")
          << test_support::shown(entry);
    }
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

// The line number after the head as std::to_string writes it, however the lines step: by
// one across every width, within a hundred and across one, by more than a hundred, onto a
// power of ten and past it, the same line again and (for a head used anew) a line before.
TEST(LineHead, EachLineNumberInFull) {
  std::vector<std::vector<std::int64_t>> runs;
  runs.emplace_back();
  for (std::int64_t line = 0; line <= 1200; ++line) runs.back().push_back(line);
  runs.push_back({1, 9, 10, 11, 11, 95, 99, 100, 150, 249, 250, 349, 449, 1000, 1099, 1100});
  std::int64_t power = 10;
  for (int digits = 2; digits <= 18; ++digits, power *= 10) {
    runs.push_back({power - 100, power - 2, power - 1, power, power + 1, power + 99, power + 100});
    runs.push_back({power - 1, power + 1, 10 * power - 1, 10 * power - 1});
  }
  runs.push_back(
      {std::numeric_limits<std::int64_t>::max() - 1, std::numeric_limits<std::int64_t>::max()});
  runs.push_back({500, 12, 7, 1000000, 999999, 1000000});
  LineHead every_run("all:");
  for (const std::vector<std::int64_t>& run : runs) {
    LineHead head("F:");
    for (const std::int64_t line : run) {
      EXPECT_EQ(head.with_line(line), "F:" + std::to_string(line)) << "run from " << run.front();
      EXPECT_EQ(every_run.with_line(line), "all:" + std::to_string(line));
    }
  }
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

// Every entry of a long list listed as listed_line lists it, its place counted over the
// list's bytes as an editor counts them, when the scan hands the entries on: plain ones in
// the pieces' passes and gathered with their NULs, the others, stray line feeds and
// carriage returns before them, and line numbers of every width up to 100001.
TEST(ListedLongEntries, EachEntryTheScanHandsOnWhereAnEditorShowsIt) {
  const std::string plain = "A" + std::string(70, 'a');
  const std::string kinds[] = {
      plain,
      "B\0\0"s + std::string(65, 'b'),  // plain once its NULs are dropped
      "C\t" + std::string(65, 'c'),
      "D" + std::string(30, 'd') + "\n" + std::string(40, 'd'),
      "E\xe9" + std::string(65, 'e'),
      "F\t\0"s + std::string(65, 'f'),        // a tab and NULs
      "G\0\n\0\x01"s + std::string(65, 'g'),  // and a line feed
      "x\ny",                                 // a stray line feed, no long entry
  };
  std::string list;
  std::vector<std::size_t> starts;  // each long entry's first byte in the list
  std::int64_t lines = 0;           // the list's line feeds so far
  const auto add = [&](const std::string& line, std::string_view end) {
    if (line[0] >= 'A' && line[0] <= 'Z') starts.push_back(list.size());
    list += line;
    list += end;
    lines += static_cast<std::int64_t>(std::count(line.begin(), line.end(), '\n'));
    lines += static_cast<std::int64_t>(std::count(end.begin(), end.end(), '\n'));
  };
  for (std::size_t kind = 0; kind < std::size(kinds); ++kind) add(kinds[kind], "\r\n");
  add(plain, "\r");  // a carriage return alone ends a line, and no editor's line
  for (const std::int64_t line :
       {9, 10, 99, 100, 101, 999, 1000, 9999, 10000, 99999, 100000, 100001}) {
    while (lines + 2 < line) add("x", "\r\n");
    for (std::size_t kind = 0; lines + 1 < line + 2; ++kind) add(kinds[kind % 7], "\r\n");
  }
  for (const std::int16_t limit : {std::int16_t{-1}, std::int16_t{0}, std::int16_t{60}}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    std::string expected;
    for (const std::size_t start : starts) {
      const std::size_t end = list.find('\r', start);
      const std::string in_list = list.substr(start, end - start);
      const auto at = start + static_cast<std::size_t>(column_beyond_limit(in_list, limit) - 1);
      const std::size_t line_start = at == 0 ? 0 : list.rfind('\n', at - 1) + 1;  // npos + 1: 0
      const files::LineAndColumn place{
          1 + std::count(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(at), '\n'),
          static_cast<std::int64_t>(at - line_start) + 1};
      std::string delivered = in_list;
      std::erase(delivered, '\0');
      expected += listed_line("/b/FILES.BBS", place, delivered, limit);
    }
    platform::FakeFileServices files;
    files.add_file("C:\\F\\FILES.BBS", list);
    files::Channels channels(files);
    channels.open("i", 2, "C:\\F\\FILES.BBS");
    channels.count_line_feeds(2);
    platform::FakeTerminal output;
    scan::Counters counters;
    {
      ListedLongEntries listed(output, "/b/FILES.BBS", limit, counters, channels, 2);
      failure::Step step = failure::Step::k800;
      scan::scan_files_list(channels, 2, limit, listed, counters, step);
    }
    ASSERT_EQ(output.output(), expected);
    EXPECT_EQ(counters.long_entry_count, static_cast<std::int64_t>(starts.size()));
  }
}

}  // namespace
}  // namespace fbwidth::list_form
