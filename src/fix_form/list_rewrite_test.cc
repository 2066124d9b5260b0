// SPDX-License-Identifier: MIT
#include "fix_form/list_rewrite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "failure/error_codes.h"
#include "failure/steps.h"
#include "files/channels.h"
#include "fix_form/entry_wrap.h"
#include "fix_form/unified_diff.h"
#include "scan/files_list_scan.h"
#include "support/code_of.h"
#include "support/fake_file_services.h"
#include "support/shown_bytes.h"

namespace fbwidth::fix_form {
namespace {

using namespace std::string_literals;
using test_support::shown;

// Checks rewrite_list first on small lists with known results, then on 1500 random ones where only
// rules can be checked. In the random test RandomLists makes a list, rewrite_list wraps it, and
// long_entries runs the real scan over the result to see that only unwrappable entries are still
// long. The replacements are then laid over the old bytes to rebuild the new list, and same_words
// compares the text of each entry. In some rounds the unified diff is also applied by the patch
// program, which has to arrive at the same bytes.
TEST(ListRewrite, OnlyLongEntriesChange) {
  struct Case {
    const char* what;
    std::string list;
    std::int16_t limit;
    std::optional<std::string> continuation;
    std::string rewritten;
    std::int64_t wrapped;
    // Counts the lines gained over the whole list, not per entry: two entries that each become two
    // lines give 2.
    std::int64_t added;
  };
  // Lists holding a NUL need the s suffix, since a plain literal converted to a string ends at its
  // first NUL. The literals are split after \x1a because the A of A.ZIP would otherwise be read as
  // another hex digit. The NUL case also shows that a NUL takes no room: "A.ZIP o\0ne" is stored
  // in 10 bytes and still fits limit 9.
  const Case cases[] = {
      {"carriage return, line feed", "-- head\r\nA.ZIP one two\r\nB.ZIP x\r\n", 9, std::nullopt,
       "-- head\r\nA.ZIP one\r\n      two\r\nB.ZIP x\r\n", 1, 1},
      {"a last line without a line end takes the list's line end between its lines",
       "B.ZIP x\r\nA.ZIP one two", 9, std::nullopt, "B.ZIP x\r\nA.ZIP one\r\n      two", 1, 1},
      {"a list of one line without a line end", "A.ZIP one two", 9, std::nullopt,
       "A.ZIP one\r\n      two", 1, 1},
      {"carriage returns alone", "A.ZIP one two\rB.ZIP x\r", 9, std::nullopt,
       "A.ZIP one\r      two\rB.ZIP x\r", 1, 1},
      {"the end-of-file mark and what follows it stay",
       "A.ZIP one two\r\n\x1a"
       "A.ZIP one two\r\n",
       9, std::nullopt,
       "A.ZIP one\r\n      two\r\n\x1a"
       "A.ZIP one two\r\n",
       1, 1},
      {"an entry cut by the end-of-file mark", "A.ZIP one two\x1a\xff", 9, std::nullopt,
       "A.ZIP one\r\n      two\x1a\xff", 1, 1},
      {"the list's continuation text", "C.ZIP c\r\n   | more\r\nA.ZIP one two\r\n", 9, std::nullopt,
       "C.ZIP c\r\n   | more\r\nA.ZIP one\r\n   | two\r\n", 1, 1},
      {"the list's continuation text where it leaves no room: blanks to the description",
       "C.ZIP c\r\n         | more\r\nA.ZIP one two\r\n", 9, std::nullopt,
       "C.ZIP c\r\n         | more\r\nA.ZIP one\r\n      two\r\n", 1, 1},
      {"a given continuation text", "C.ZIP c\r\n   | more\r\nA.ZIP one two\r\n", 9, " ",
       "C.ZIP c\r\n   | more\r\nA.ZIP one\r\n two\r\n", 1, 1},
      {"bytes 128 to 255, NULs and tabs of other lines stay",
       "\xb0\xb1\xdb\0 x\r\n\tA\r\nA.ZIP one two\r\n"s, 9, std::nullopt,
       "\xb0\xb1\xdb\0 x\r\n\tA\r\nA.ZIP one\r\n      two\r\n"s, 1, 1},
      {"a NUL in the entry stays", "A.ZIP o\0ne two\r\n"s, 9, std::nullopt,
       "A.ZIP o\0ne\r\n      two\r\n"s, 1, 1},
      {"a NUL after the line's carriage return begins the next line", "A.ZIP one two\r\0"s, 9,
       std::nullopt, "A.ZIP one\r      two\r\0"s, 1, 1},
      {"two entries, two lines added each", "A.ZIP aa bb cc\r\nB.ZIP dd ee ff\r\n", 8, " ",
       "A.ZIP aa\r\n bb cc\r\nB.ZIP dd\r\n ee ff\r\n", 2, 2},
      {"nothing long", "A.ZIP one\r\n", 9, std::nullopt, "A.ZIP one\r\n", 0, 0},
      {"an empty list", "", 9, std::nullopt, "", 0, 0},
      {"long lines that are no entries", "a.zip one two\r\n  one two three\r\n", 9, std::nullopt,
       "a.zip one two\r\n  one two three\r\n", 0, 0},
      {"limit 0: nothing can be wrapped", "A\r\n", 0, std::nullopt, "A\r\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + shown(c.list));
    const ListRewrite rewrite = rewrite_list(c.list, c.limit, c.continuation);
    EXPECT_FALSE(rewrite.stray_line_feeds);
    EXPECT_EQ(shown(rewrite.bytes), shown(c.rewritten));
    EXPECT_EQ(rewrite.entries_wrapped, c.wrapped);
    EXPECT_EQ(rewrite.lines_added, c.added);
    // An entry that is long but cannot be wrapped makes no replacement, so at limit 0 the list
    // counts as unchanged.
    EXPECT_EQ(rewrite.changed(), c.wrapped > 0);
  }
}

TEST(ListRewrite, EntriesThatCannotBeWrappedStayAndAreNamed) {
  const ListRewrite rewrite =
      rewrite_list("B.ZIP x\r\nLONGNAME.ZIP x\r\nA.ZIP one two\r\n", 9, std::nullopt);
  EXPECT_EQ(rewrite.bytes, "B.ZIP x\r\nLONGNAME.ZIP x\r\nA.ZIP one\r\n      two\r\n");
  // Lines are numbered from 1, and the entry is named without its line end.
  const std::vector<LeftEntry> left = {{2, "LONGNAME.ZIP x"}};
  EXPECT_EQ(rewrite.unwrappable, left);
  EXPECT_EQ(rewrite.entries_wrapped, 1);
}

TEST(ListRewrite, LineFeedsWithoutCarriageReturnsRefuseTheList) {
  // The first list has no carriage return at all, so it is read as one line. The second has a line
  // feed inside an entry, and the third has the pair the wrong way round, which leaves the line
  // feed in the text of the first line.
  const std::string lists[] = {"A.ZIP x\nA.ZIP one two three\n", "B.ZIP x\r\nA.ZIP one\ntwo\r\n",
                               "A\n\rB\r\n"};
  for (const std::string& list : lists) {
    SCOPED_TRACE(shown(list));
    const ListRewrite rewrite = rewrite_list(list, 9, std::nullopt);
    EXPECT_TRUE(rewrite.stray_line_feeds);
    EXPECT_FALSE(rewrite.changed());
    EXPECT_EQ(rewrite.bytes, list);
  }
  // Only carriage returns end lines here, so the lines are "B.ZIP x", "-" and "C\nD", and the
  // third is the first to hold a line feed.
  EXPECT_EQ(rewrite_list("B.ZIP x\r\n-\r\nC\nD\r\n", 9, std::nullopt).first_stray_line_feed_line,
            3);
}

TEST(ListRewrite, ReadsAsReadOneLineDoes) {
  // A line over the longest line is refused as the scan refuses it.
  const std::string too_long = "A" + std::string(32766, 'x') + "\r\n";
  // The line is 1 + 32766 = 32767 bytes, one more than may be read; the next list, with 2 + 32764
  // = 32766, is exactly at the bound.
  EXPECT_EQ(failure::code_of([&] { rewrite_list(too_long, 60, std::nullopt); }),
            failure::kIllegalFunctionCall);
  // The longest line is read, and wrapped.
  const std::string longest = "A " + std::string(32764, 'x') + "\r\n";
  const ListRewrite rewrite = rewrite_list(longest, 79, std::nullopt);
  EXPECT_EQ(rewrite.entries_wrapped, 1);
  // Lines across the pieces of the reading.
  std::string many;
  // Each entry has 24 characters, over the limit of 20, and takes 26 bytes with its line end,
  // 520,000 in all. An entry lost or cut where two pieces meet would change the count.
  for (int line = 0; line < 20000; ++line) many += "A.ZIP one two three four\r\n";
  EXPECT_EQ(rewrite_list(many, 20, std::nullopt).entries_wrapped, 20000);
}

// ---------------------------------------------------------------------------------------
// Random lists: the bytes of real lists and of the faults the scan meets, lines around the
// limit.

class RandomLists {
 public:
  // One seed gives the same lists on every run with the same standard library. Another library may
  // differ, since the standard does not fix how uniform_int_distribution turns the generator's
  // numbers into picks.
  explicit RandomLists(unsigned seed) : random_(seed) {}

  std::string list(std::int16_t limit) {
    std::string bytes;
    const int lines = pick(0, 12);
    const bool stray_line_feeds = pick(0, 5) == 0;
    for (int line = 0; line < lines; ++line) {
      // The loop variable hides the method of the same name, hence this->; after the loop the bare
      // name means the method again.
      bytes += this->line(limit);
      const int end = pick(0, 20);
      // Of 21 picks, 17 give a carriage return and line feed, 3 a carriage return alone, and one a
      // bare line feed if this list may have any. No other step makes a line feed without a
      // carriage return before it.
      bytes += end < 14 ? "\r\n" : end < 17 ? "\r" : end < 18 && stray_line_feeds ? "\n" : "\r\n";
    }
    // Taking off one or two bytes leaves half a line end, none, or a cut entry. The size cannot
    // fall below zero: a list that is not empty has at least one character and one byte of line
    // end.
    if (pick(0, 3) == 0 && !bytes.empty()) bytes.resize(bytes.size() - pick(1, 2));
    // Byte 26 ends the data, so the line after it must come through unchanged even when it looks
    // like a long entry.
    if (pick(0, 6) == 0) bytes += "\x1a" + line(limit);
    return bytes;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string line(std::int16_t limit) {
    static const std::string kFirst = "ABCXYZ az -|\t\x80";
    std::string line(1, kFirst[static_cast<std::size_t>(pick(0, 9 + 4 * 0)) % kFirst.size()]);
    // substr stops at the ten letters there are, so picks of 10 to 12 all give the full name. With
    // .ZIP the names have 5 to 14 characters, within the smallest limit the test uses, 20.
    if (pick(0, 2) > 0) line = std::string("ABCDEFGHIJ").substr(0, pick(1, 12)) + ".ZIP";
    if (pick(0, 8) == 0) line += '\t';
    // At limit 45 the line is filled to at least 35 to 75 characters, so lines fall on both sides
    // of the limit. The last piece may carry it well past that length.
    const int length = std::max(0, limit + pick(-10, 30));
    while (static_cast<int>(line.size()) < length) line += piece();
    return line;
  }

  std::string piece() {
    switch (pick(0, 15)) {
      case 0:
        return std::string(pick(1, 6), ' ');
      case 1:
        return "\t";
      case 2:
        return std::string(1, '\0');
      case 3:
        return std::string(1, static_cast<char>(pick(126, 255)));
      case 4:
        // Either byte cuts the line being built: a carriage return starts another line in its
        // middle, and byte 26 ends the data there.
        return std::string(1, pick(0, 1) ? '\x1a' : '\r');
      case 5:
        // The limits run from 20 to 77, so some of these words are longer than a whole line and
        // cannot be kept in one piece.
        return std::string(pick(10, 90), 'w');
      default: {
        std::string word(pick(1, 9), 'a');
        // The range leaves out the blank, so a word offers no place to break inside it.
        for (char& c : word) c = static_cast<char>(pick('!', '}'));
        return word + ' ';
      }
    }
  }

  std::mt19937 random_;
};

// The long entries the scan finds in a list's bytes.
std::vector<std::string> long_entries(const std::string& bytes, std::int16_t limit) {
  struct Sink final : scan::LongEntrySink {
    // Copies the line, so that the result outlives the channels and files local to this function.
    void long_entry(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
  } sink;
  platform::FakeFileServices files;
  files.add_file("C:\\FILES.BBS", bytes);
  files::Channels channels(files);
  channels.open_for_reading(2, "C:\\FILES.BBS");
  scan::Counters counters;
  failure::Step step = failure::Step::k800;
  scan::scan_files_list(channels, 2, limit, sink, counters, step);
  return sink.lines;
}

// Whether the lines a stored entry became hold its bytes, in order, with only blanks gone
// between them: the continuation text taken off each continuation line.
bool same_words(std::string_view entry, const std::vector<std::string>& lines,
                std::size_t continuation_length) {
  for (std::size_t at = 0; at < lines.size(); ++at) {
    std::string_view part = lines[at];
    if (at > 0) {
      // Each line after the first must be at least as long as the continuation text, since
      // removing more than a view holds is undefined.
      part.remove_prefix(continuation_length);
      // Blanks are taken off the entry only, so a part that still begins with one does not match.
      // For "A.ZIP one two" the first line leaves " two", the blank goes, and "two" is compared.
      // If only blanks are left, find_first_not_of gives npos and min takes them all.
      const std::size_t blanks = std::min(entry.find_first_not_of(' '), entry.size());
      entry.remove_prefix(blanks);
    }
    if (!entry.starts_with(part)) return false;
    entry.remove_prefix(part.size());
  }
  return entry.find_first_not_of(' ') == std::string_view::npos;  // trailing blanks that went
}

// The lines of `bytes`, each ended by `line_end` (the last one may have none).
std::vector<std::string> split_lines(std::string_view bytes, std::string_view line_end) {
  std::vector<std::string> lines;
  // The separator must not be empty: it would be found at the same place each time and the loop
  // would never end. A separator at the very end adds no empty last line.
  for (std::size_t at = 0;;) {
    const std::size_t found = bytes.find(line_end, at);
    if (found == std::string_view::npos) {
      if (at < bytes.size()) lines.emplace_back(bytes.substr(at));
      return lines;
    }
    lines.emplace_back(bytes.substr(at, found - at));
    at = found + line_end.size();
  }
}

// The bytes `patch -p0` makes of the old list with the diff, run in a directory of its own.
std::string patched(const std::filesystem::path& directory, const std::string& old_bytes,
                    const std::string& diff) {
  const auto write = [](const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  write(directory / "FILES.BBS", old_bytes);
  write(directory / "change.diff", diff);
  // The -p0 option takes the names in the diff as they stand, so they must match FILES.BBS in this
  // directory. The backup option keeps patch from leaving an extra copy when a hunk does not match
  // exactly.
  const std::string command =
      "cd '" + directory.string() + "' && patch -p0 --quiet --no-backup-if-mismatch < change.diff";
  // A failing cd also ends here, as patch is then not run. The text returned differs from the
  // expected list, so the caller's comparison reports the failure.
  if (std::system(command.c_str()) != 0) return "(patch failed)";
  std::ifstream in(directory / "FILES.BBS", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ListRewriteProperty, RandomListsComeOutCleanWithNothingLost) {
  const bool have_patch = std::system("patch --version > /dev/null 2>&1") == 0;
  // Leaves the whole test, so without patch the checks that do not need it are skipped too.
  if (!have_patch) GTEST_SKIP() << "patch is not installed (scripts/install-deps test)";
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() /
      ("fbwidth-fix-property-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(directory);
  RandomLists random(20261221);
  int rewritten = 0;
  int patches = 0;
  for (int round = 0; round < 1500; ++round) {
    // Every third round takes a limit from 20 to 77 in steps of 3, so round 63 gives 20 + 3 = 23;
    // the others use 45.
    const std::int16_t limit = static_cast<std::int16_t>(round % 3 == 0 ? 20 + round % 60 : 45);
    const std::string old_bytes = random.list(limit);
    SCOPED_TRACE("round " + std::to_string(round) + ", limit " + std::to_string(limit) + ": " +
                 shown(old_bytes));
    static const std::string kGiven[] = {" | ", "\t", "  ", "-"};
    // Even rounds go through the four texts in turn, round 6 taking "-" and round 8 starting again
    // at " | ". Odd rounds leave the choice to rewrite_list.
    const std::optional<std::string> given =
        round % 2 == 0 ? std::optional<std::string>(kGiven[round / 2 % 4]) : std::nullopt;
    const ListRewrite rewrite = rewrite_list(old_bytes, limit, given);
    if (rewrite.stray_line_feeds) {
      EXPECT_EQ(rewrite.bytes, old_bytes);
      continue;
    }
    // The scan finds no long entry but those that cannot be wrapped.
    EXPECT_EQ(long_entries(rewrite.bytes, limit).size(), rewrite.unwrappable.size());
    // A second rewrite changes nothing.
    EXPECT_FALSE(rewrite_list(rewrite.bytes, limit, given).changed());
    // Every byte outside the replaced entries stays; each replacement is one long entry's
    // line, its words the same in the same order.
    std::string rebuilt;
    std::size_t copied = 0;
    for (const Replacement& replacement : rewrite.replacements) {
      // Relies on replacements that are in order and do not overlap; otherwise this unsigned
      // subtraction would wrap around.
      rebuilt.append(old_bytes, copied, replacement.old_begin - copied);
      rebuilt += replacement.bytes;
      copied = replacement.old_end;
      std::string_view old_line(old_bytes.data() + replacement.old_begin,
                                replacement.old_end - replacement.old_begin);
      const std::size_t content_end = std::min(old_line.find('\r'), old_line.size());
      const std::string_view line_end = old_line.substr(content_end);
      std::string_view entry = old_line.substr(0, content_end);
      EXPECT_EQ(entry.find('\r'), std::string_view::npos);
      // The old line is scanned alone, with a line end of its own, and must count as exactly one
      // long entry; an entry that already fitted would give none.
      const auto old_lines = long_entries(std::string(entry) + "\r\n", limit);
      EXPECT_EQ(old_lines.size(), 1u) << "a replacement that is no long entry";
      std::string_view new_bytes = replacement.bytes;
      EXPECT_TRUE(new_bytes.ends_with(line_end));
      // Only the ends between the new lines are left. An entry that had no line end takes nothing
      // off here, though its new lines are still separated by the list's line end.
      new_bytes.remove_suffix(line_end.size());
      // The new lines end at a carriage return (and the line feed after it).
      std::vector<std::string> parts = split_lines(new_bytes, "\r");
      for (std::string& part : parts) {
        // Splitting at the carriage return leaves the line feed of a pair at the front of the next
        // part, so one path serves both kinds of line end.
        if (part.starts_with('\n')) part.erase(0, 1);
      }
      if (given) {
        for (std::size_t at = 1; at < parts.size(); ++at) {
          EXPECT_TRUE(parts[at].starts_with(*given));
        }
        // The words are compared only when the text was given, as its length is what tells how
        // much to take off each continuation line.
        EXPECT_TRUE(same_words(entry, parts, given->size())) << "lines: " << shown(new_bytes);
      }
      // The size in bytes would be the wrong measure, since a stored line may have more bytes than
      // the limit, as the NUL case in the table above does.
      for (const std::string& part : parts) EXPECT_LE(printable_length(part), limit);
    }
    // With a string as first argument, the second is a start position, so this adds everything
    // after the last replacement.
    rebuilt.append(old_bytes, copied);
    EXPECT_EQ(shown(rebuilt), shown(rewrite.bytes));
    if (!rewrite.changed()) continue;
    ++rewritten;
    // The diff, applied by patch, gives the same bytes.
    if (round % 4 == 0) {
      // Rounds divisible by 4 are even, so each patched list has a given text, either " | " or two
      // blanks. At most 375 rounds run patch.
      ++patches;
      const std::string diff =
          unified_diff("FILES.BBS", old_bytes, rewrite.bytes, rewrite.replacements);
      EXPECT_EQ(shown(patched(directory, old_bytes, diff)), shown(rewrite.bytes)) << "diff:\n"
                                                                                  << shown(diff);
    }
  }
  std::filesystem::remove_all(directory);
  // The checks above pass without effect on lists that need no wrapping, so these two counts make
  // sure that enough rounds really changed a list and ran patch.
  EXPECT_GT(rewritten, 300);
  EXPECT_GT(patches, 50);
}

}  // namespace
}  // namespace fbwidth::fix_form
