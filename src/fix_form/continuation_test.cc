// SPDX-License-Identifier: MIT
#include "fix_form/continuation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/shown_bytes.h"

namespace fbwidth::fix_form {
namespace {

using test_support::shown;

// Runs the continuation functions over small inputs: the text picked from a list's own lines, the
// indent built from an entry, and the texts refused under a line limit. The two tables trace each
// row, so a failing row names itself and the later rows still run.
TEST(Continuation, TheListsOwn) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string continuation;
  };
  // The row with " | " twice and "  " once is won by the count; in the tie row each text is used
  // once and the earlier one wins.
  const Case cases[] = {
      {"none", {"A.ZIP one", "B.ZIP two"}, ""},
      {"blanks after an entry", {"A.ZIP one", "   more"}, "   "},
      {"blanks and a bar", {"A.ZIP one", "        | more"}, "        | "},
      {"a bar without a blank after it is text", {"A.ZIP one", "  |more"}, "  "},
      {"a header before any entry is no continuation", {" header", "A.ZIP one"}, ""},
      {"after a comment line is no continuation", {"A.ZIP one", "-- comment", "  x"}, ""},
      {"after an empty line is no continuation", {"A.ZIP one", "", "  x"}, ""},
      {"a line of blanks only is none", {"A.ZIP one", "    "}, ""},
      {"a second continuation line counts too",
       {"A.ZIP one", " | a", " | b", "B.ZIP", "  c"},
       " | "},
      {"the first of the most used", {"A.ZIP", "  a", "B.ZIP", " | b"}, "  "},
      {"lower-case names are no entries", {"a.zip one", "  more"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(continuation_in_list(c.lines), c.continuation);
  }
}

TEST(Continuation, BlanksToTheDescription) {
  EXPECT_EQ(description_indent("ABC.ZIP  text"), "         ");
  EXPECT_EQ(description_indent("ABC.ZIP\ttext"), "       \t");
  // The blanks on both sides of the tab stay, so the tab keeps its index 8 and the description its
  // index 10.
  EXPECT_EQ(description_indent("ABC.ZIP \t text"), "        \t ");
  EXPECT_EQ(description_indent("ABC.ZIP"), "       ");
}

TEST(Continuation, GivenTextsRefused) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::int16_t limit;
    bool refused;
  };
  // Three blanks under limit 4 leave one character of room and four leave none. A tab counts
  // nothing, so it passes even at limit 1. The s suffix keeps the NUL in " \0", which a plain
  // literal would lose on conversion to a string.
  const Case cases[] = {
      {"  ", 60, false},   {" | ", 60, false}, {"|", 60, false},  {"-", 60, false},
      {"\t", 1, false},    {"a", 60, false},   {"", 60, true},    {"A", 60, true},
      {"Z  ", 60, true},   {" \r", 60, true},  {" \n", 60, true}, {" \0"s, 60, true},
      {" \x1a", 60, true}, {"    ", 4, true},  {"   ", 4, false}, {" ", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.text) + " at " + std::to_string(c.limit));
    EXPECT_EQ(!continuation_refusal(c.text, c.limit).empty(), c.refused);
  }
}

}  // namespace
}  // namespace fbwidth::fix_form
