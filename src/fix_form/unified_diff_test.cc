// SPDX-License-Identifier: MIT
#include "fix_form/unified_diff.h"

#include <gtest/gtest.h>

#include <string>

#include "fix_form/list_rewrite.h"
#include "support/shown_bytes.h"

namespace fbwidth::fix_form {
namespace {

using test_support::shown;

// The diff of a list's rewrite at the limit.
std::string diff_of(const std::string& name, const std::string& list, std::int16_t limit) {
  // The bytes and the replacements must come from one rewrite: unified_diff finds each new offset
  // by shifting the old one by the sizes of the replacements before it, so a mismatched pair would
  // mark the wrong lines.
  const ListRewrite rewrite = rewrite_list(list, limit, std::string(" "));
  return unified_diff(name, list, rewrite.bytes, rewrite.replacements);
}

// Each line is at most five characters for the numbers used here, so it stays under the limit of 9
// and appears in a diff only as context.
std::string numbered_lines(int first, int last) {
  std::string lines;
  for (int line = first; line <= last; ++line) lines += "-- " + std::to_string(line) + "\r\n";
  return lines;
}

TEST(UnifiedDiff, HunksAsDiffWritesThem) {
  struct Case {
    const char* what;
    std::string list;
    std::string diff;
  };
  // In the first case the changed line has index 4 of 10: three lines of context start the hunk at
  // index 1, written as 2, and 5 + 3 - 1 gives 7 old lines, 8 new ones. Two changes share a hunk
  // up to a gap of 2 * 3 lines: 7 - 1 = 6 joins them, 8 - 1 = 7 splits them. Adjacent entries
  // merge earlier, so both removed lines come before the added ones.
  const Case cases[] = {
      {"one entry among others, three lines of context",
       numbered_lines(1, 4) + "A.ZIP one two\r\n" + numbered_lines(6, 10),
       "--- F.BBS\n+++ F.BBS\n@@ -2,7 +2,8 @@\n -- 2\r\n -- 3\r\n -- 4\r\n-A.ZIP one two\r\n"
       "+A.ZIP one\r\n+ two\r\n -- 6\r\n -- 7\r\n -- 8\r\n"},
      {"the first line, one line after it", "A.ZIP one two\r\nB\r\n",
       "--- F.BBS\n+++ F.BBS\n@@ -1,2 +1,3 @@\n-A.ZIP one two\r\n+A.ZIP one\r\n+ two\r\n B\r\n"},
      {"a single line", "A.ZIP one two\r\n",
       "--- F.BBS\n+++ F.BBS\n@@ -1 +1,2 @@\n-A.ZIP one two\r\n+A.ZIP one\r\n+ two\r\n"},
      {"no line end at the end of the file", "B\r\nA.ZIP one two",
       "--- F.BBS\n+++ F.BBS\n@@ -1,2 +1,3 @@\n B\r\n-A.ZIP one two\n\\ No newline at end of file\n"
       "+A.ZIP one\r\n+ two\n\\ No newline at end of file\n"},
      {"an unchanged last line without a line end", "A.ZIP one two\r\nB",
       "--- F.BBS\n+++ F.BBS\n@@ -1,2 +1,3 @@\n-A.ZIP one two\r\n+A.ZIP one\r\n+ two\r\n B\n"
       "\\ No newline at end of file\n"},
      {"changes six lines apart share a hunk",
       "A.ZIP one two\r\n" + numbered_lines(2, 7) + "A.ZIP one two\r\n",
       "--- F.BBS\n+++ F.BBS\n@@ -1,8 +1,10 @@\n-A.ZIP one two\r\n+A.ZIP one\r\n+ two\r\n"
       " -- 2\r\n -- 3\r\n -- 4\r\n -- 5\r\n -- 6\r\n -- 7\r\n-A.ZIP one two\r\n+A.ZIP one\r\n"
       "+ two\r\n"},
      {"changes seven lines apart do not",
       "A.ZIP one two\r\n" + numbered_lines(2, 8) + "A.ZIP one two\r\n",
       "--- F.BBS\n+++ F.BBS\n@@ -1,4 +1,5 @@\n-A.ZIP one two\r\n+A.ZIP one\r\n+ two\r\n"
       " -- 2\r\n -- 3\r\n -- 4\r\n@@ -6,4 +7,5 @@\n -- 6\r\n -- 7\r\n -- 8\r\n-A.ZIP one two\r\n"
       "+A.ZIP one\r\n+ two\r\n"},
      {"adjacent entries are one change", "A.ZIP one two\r\nB.ZIP one two\r\n",
       "--- F.BBS\n+++ F.BBS\n@@ -1,2 +1,4 @@\n-A.ZIP one two\r\n-B.ZIP one two\r\n"
       "+A.ZIP one\r\n+ two\r\n+B.ZIP one\r\n+ two\r\n"},
      {"carriage returns alone: the file is one line", "X\rA.ZIP one two\rY\r",
       "--- F.BBS\n+++ F.BBS\n@@ -1 +1 @@\n-X\rA.ZIP one two\rY\r\n\\ No newline at end of file\n"
       "+X\rA.ZIP one\r two\rY\r\n\\ No newline at end of file\n"},
      {"nothing to change", "B\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // At the limit of 9, "A.ZIP one" fits exactly and " two" moves to a line of its own.
    EXPECT_EQ(shown(diff_of("F.BBS", c.list, 9)), shown(c.diff));
  }
}

TEST(UnifiedDiff, NamesQuotedAsDiffQuotesThem) {
  struct Case {
    std::string name;
    std::string shown;
  };
  // A blank forces the quotes but is itself copied unchanged, while byte 0xe9 (233) becomes three
  // octal digits, 351.
  const Case cases[] = {
      {"board/FILES/GAMES/FILES.BBS", "board/FILES/GAMES/FILES.BBS"},
      {"my board/FILES.BBS", "\"my board/FILES.BBS\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there", "\"tab\\there\""},
      {"new\nline", "\"new\\nline\""},
      {"h\xe9", "\"h\\351\""},
  };
  for (const Case& c : cases) {
    // The call reaches the helper function, since the member of the same name is visible only
    // through a Case object.
    SCOPED_TRACE(shown(c.name));
    EXPECT_EQ(diff_name(c.name), c.shown);
  }
}

}  // namespace
}  // namespace fbwidth::fix_form
