// SPDX-License-Identifier: MIT
#include "fix_form/entry_wrap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/shown_bytes.h"

namespace fbwidth::fix_form {
namespace {

using test_support::shown;
using Lines = std::vector<std::string>;

// Checks how an entry is cut into lines and where its file name and description begin. Each
// wrapping row gives an entry, a limit and a continuation text, and is compared with the exact
// lines expected, or with no value when the entry cannot be wrapped. The lines are then measured
// against the limit as well, apart from the expected text.
TEST(EntryWrap, BreaksAfterTheLastBlankThatFits) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string entry;
    std::int16_t limit;
    std::string continuation;
    std::optional<Lines> lines;
  };
  // "ABC.ZIP  one two" has 16 characters, so it just fits limit 16, and at 17 the one left over
  // cannot take " three". At limit 8 with a one-blank continuation, a later line has room for 7:
  // "abcdef" moves there whole, but the twelve letters of "abcdefghijkl" are split 2, 7 and 3.
  // Only blanks separate words, so a tab after the name makes name and description one word, which
  // may be broken inside the description.
  const Case cases[] = {
      {"one break", "ABC.ZIP  one two three", 16, "  ", Lines{"ABC.ZIP  one two", "  three"}},
      {"room left over stays unused", "ABC.ZIP  one two three", 17, "  ",
       Lines{"ABC.ZIP  one two", "  three"}},
      {"several continuation lines", "A.ZIP aa bb cc dd ee ff", 8, " | ",
       Lines{"A.ZIP aa", " | bb cc", " | dd ee", " | ff"}},
      {"the blanks at a break go, others stay", "A.ZIP  aa   bb    cc", 11, " ",
       Lines{"A.ZIP  aa", " bb    cc"}},
      {"a word longer than a whole line is broken where the room ends", "A.ZIP abcdefghijkl", 8,
       " ", Lines{"A.ZIP ab", " cdefghi", " jkl"}},
      {"a word that fits a continuation line moves there", "A.ZIP abcdef", 8, " ",
       Lines{"A.ZIP", " abcdef"}},
      {"the file name alone on the first line", "ABCDEFGH.ZIP description", 12, " ",
       Lines{"ABCDEFGH.ZIP", " description"}},
      {"tabs count nothing and stay in their word", "A.ZIP\tone two three", 9, "\t",
       Lines{"A.ZIP\tone", "\ttwo three"}},
      {"a tab after the name joins it to the first word", "ABC.ZIP\tdescription", 10, " ",
       Lines{"ABC.ZIP\tdes", " cription"}},
      {"bytes that count nothing go with the part before them", "A.ZIP xy\x80\x81zzzzzzzz", 8, " ",
       Lines{"A.ZIP xy\x80\x81", " zzzzzzz", " z"}},
      {"trailing blanks are kept as far as they fit", "A.ZIP one      ", 12, " ",
       Lines{"A.ZIP one   "}},
      {"a NUL counts nothing and stays", "A.ZIP o\0ne two"s, 9, " ", Lines{"A.ZIP o\0ne"s, " two"}},
      {"limit 1 cannot hold a longer name", "AB two", 1, " ", std::nullopt},
      {"limit 1 leaves no room after a blank", "A two", 1, " ", std::nullopt},
      {"limit 0", "A", 0, " ", std::nullopt},
      {"limit below 0", "A b", -5, " ", std::nullopt},
      {"a file name longer than the limit", "LONGNAME.ZIP x", 11, " ", std::nullopt},
      {"a continuation text that leaves no room", "A.ZIP one two", 5, "     ", std::nullopt},
      {"a continuation text of tabs leaves room", "A.ZIP one two", 5, "\t\t",
       Lines{"A.ZIP", "\t\tone", "\t\ttwo"}},
      {"no continuation line needed, no room asked of it", "A.ZIP one  ", 9, "         ",
       Lines{"A.ZIP one"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + shown(c.entry) + " at " + std::to_string(c.limit));
    const auto lines = wrap_entry(c.entry, c.limit, c.continuation);
    // The assertion leaves the whole test when only one side has lines, because the comparison
    // below dereferences both.
    ASSERT_EQ(lines.has_value(), c.lines.has_value());
    if (!lines) continue;
    EXPECT_EQ(*lines, *c.lines);
    // The printable length is measured, not the size: "\ttwo three" is 10 bytes long yet counts 9,
    // which is its limit.
    for (const std::string& line : *lines) EXPECT_LE(printable_length(line), c.limit);
  }
}

TEST(EntryWrap, FileNameAndDescriptionStart) {
  struct Case {
    std::string entry;
    std::size_t name_end;
    std::size_t description;
  };
  // Without description text the start is the entry's end: 7 for the bare name, 10 when three
  // blanks follow it.
  const Case cases[] = {
      {"ABC.ZIP  text", 7, 9},
      {"ABC.ZIP\t text", 7, 9},
      {"ABC.ZIP", 7, 7},
      {"ABC.ZIP   ", 7, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.entry));
    EXPECT_EQ(file_name_end(c.entry), c.name_end);
    EXPECT_EQ(description_start(c.entry), c.description);
  }
}

}  // namespace
}  // namespace fbwidth::fix_form
