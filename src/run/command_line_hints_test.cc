// SPDX-License-Identifier: MIT
#include "run/command_line_hints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure/error_codes.h"
#include "run/command_line.h"

namespace fbwidth::run {
namespace {

// Checks the wording on standard error for command lines against exact expected lines, comparing
// whole vectors so that the number and order of the lines count too. The refusal and
// ignored-option tests hand over the tail as typed, so the quoted arguments keep the case of their
// letters. The limit tests pass the tail through take_command_tail and split_option_tokens first,
// so the values they quote come out in capitals. This constant is the synopsis that closes the
// expected lines of each row in the refusal table.
const std::string kRefused =
    "the command line was refused (usage: fbwidth -i<input path> -o<report file> "
    "[-l<line limit>]; fbwidth --help tells more)";

// Each fault of a refused command line, named by the argument as typed and the rule it
// broke, with the corrected form where there is one; the synopsis last.
TEST(RefusalLines, NameTheArgumentAndTheRule) {
  // Holds the fault lines alone; the loop adds the synopsis, so no row can leave it out.
  struct Case {
    std::string typed_tail;
    std::vector<std::string> faults;
  };
  // The rows fix the order of the lines: faults of single arguments come first, then a missing -i,
  // then a missing -o, as "-L 60" shows with all three. The correction for a detached value is the
  // whole command line, with a value that holds a backslash in quotes for the shell. "-l5" has 3
  // characters where 4 are needed, and -l05 reaches 4 with the same number. Tab and escape bytes
  // are expected as the visible text \t and \x1B, so that a quoted argument cannot move the cursor
  // or clear the screen.
  const Case cases[] = {
      {"-i BBS -o report.txt",
       {"'-i BBS', '-o report.txt': a value follows its option letter without a blank: fbwidth "
        "-iBBS -oreport.txt"}},
      {"-iC:\\BBS -l 70 -orep.txt",
       {"'-l 70': the value follows the option letter without a blank: fbwidth '-iC:\\BBS' -l70 "
        "-orep.txt"}},
      {"-L 60",
       {"'-L 60': the value follows the option letter without a blank: fbwidth -L60",
        "no -i option: the input path, the directory that holds SYSTEM.BBS or SYSTEM.DEF, is "
        "given as -i<input path>",
        "no -o option: the report file is given as -o<report file>"}},
      {"-i. -orep.txt",
       {"'-i.' is too short: an option is at least 4 characters with its letter, so its value at "
        "least 2 (-i./)"}},
      {"-iBBS -orep.txt -l5",
       {"'-l5' is too short: an option is at least 4 characters with its letter, so its value at "
        "least 2 (-l05)"}},
      {"-iBBS -o-",
       {"'-o-' is too short: an option is at least 4 characters with its letter, so its value at "
        "least 2; the report is always a file"}},
      {"-iBBS -o",
       {"'-o' has no value: the value follows the letter without a blank (-o<report file>)"}},
      {"-iBBS  -orep.txt",
       {"an empty argument (two blanks in a row, or a blank at the end) counts as an option too "
        "short: leave it out"}},
      {"--input=BBS -orep.txt",
       {"'--input=BBS' is not an option: the options are -i, -o and -l, each with its value after "
        "the letter (-iBBS)",
        "no -i option: the input path, the directory that holds SYSTEM.BBS or SYSTEM.DEF, is "
        "given as -i<input path>"}},
      {"-i/tmp/my board -orep.txt",
       {"'-i/tmp/my board': a path cannot hold a blank: the blank ends the option, and 'board' "
        "stands alone"}},
      {"-iBBS -orep.txt -l60 -XABC",
       {"'-XABC' is not an option: the options are -i, -o and -l, each with its value after the "
        "letter",
        "4 options ('-iBBS', '-orep.txt', '-l60', '-XABC'): at most three are allowed, -i, -o and "
        "-l once each"}},
      {"-iBBS -iOTHER -orep.txt",
       {"-i is given twice ('-iBBS', '-iOTHER'): each option is given once"}},
      {"XIC:\\BBS -orep.txt",
       {"'XIC:\\BBS' does not begin with '-': an option is '-', its letter and its value (fbwidth "
        "-i<input path> -o<report file> [-l<line limit>])"}},
      {"\t-iBBS -orep.txt", {"'\\t-iBBS' begins with a tab: an option begins with '-'"}},
      {"X\x1b[2J -iBBS -orep.txt",
       {"'X\\x1B[2J' does not begin with '-': an option is '-', its letter and its value (fbwidth "
        "-i<input path> -o<report file> [-l<line limit>])"}},
      {"-iBBS --help",
       {"'--help' is answered only as the one argument (fbwidth --help)",
        "no -o option: the report file is given as -o<report file>"}},
      {"-h -iBBS -orep.txt", {"'-h' is answered only as the one argument (fbwidth -h)"}},
      {"-iBBS -orep.txt -V", {"'-V' is answered only as the one argument (fbwidth -V)"}},
  };
  for (const Case& c : cases) {
    // Copied because the row is const and the synopsis still has to go on the end.
    std::vector<std::string> expected = c.faults;
    expected.push_back(kRefused);
    EXPECT_EQ(refusal_lines(c.typed_tail), expected) << c.typed_tail;
  }
}

// A command line that gives nothing: what to type and where the usage is, nothing about
// an empty argument.
TEST(RefusalLines, NothingGivenNamesTheUsage) {
  // The synopsis of a refusal is not among these lines: nothing was typed, so no argument can be
  // named as breaking a rule.
  const std::vector<std::string> expected = {
      "usage: fbwidth -i<input path> -o<report file> [-l<line limit>]",
      "try 'fbwidth --help' for more information"};
  EXPECT_EQ(refusal_lines(""), expected);
  // Three blanks go through typed_command_tail first and have to end in the same two lines as an
  // empty tail, not in faults for empty arguments.
  EXPECT_EQ(refusal_lines(typed_command_tail("   ")), expected);
}

// The arguments of a taken command line that the option pass passes over, named as typed;
// the options themselves, and the tokens too short or without '-', are not among them.
TEST(IgnoredOptionLines, NameWhatTheRunPassesOver) {
  // The common end of the lines for arguments that are no option. When the argument carries a
  // value after '=', the option that would take it follows in brackets: "--limit=70" gives (-l70).
  // "--help" has a sentence of its own and does not use this text.
  const std::string kRule = ": the options are -i, -o and -l, each with its value after the letter";
  // An empty list means that standard error stays silent for that tail. "-XY" has 3 characters,
  // one below the 4 of an option, so it is not named, while "-X", escape and "[" make 4 and are.
  const struct {
    std::string typed_tail;
    std::vector<std::string> lines;
  } cases[] = {
      {"-iBBS -orep.txt", {}},
      {"-iBBS -orep.txt -l70", {}},
      {"-quiet -iBBS -orep.txt", {"'-quiet' is not an option and the run ignores it" + kRule}},
      {"--input=BBS -iBBS -orep.txt",
       {"'--input=BBS' is not an option and the run ignores it" + kRule + " (-iBBS)"}},
      {"-iBBS -orep.txt --limit=70",
       {"'--limit=70' is not an option and the run ignores it" + kRule + " (-l70)"}},
      {"-iBBS -orep.txt --help",
       {"'--help' is answered only as the one argument (fbwidth --help); beside other options "
        "the run ignores it"}},
      {"-iBBS -orep.txt -X\x1b[", {"'-X\\x1B[' is not an option and the run ignores it" + kRule}},
      {"-iBBS -orep.txt -XY", {}},
      {"-iBBS -orep.txt XQUIET", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ignored_option_lines(c.typed_tail), c.lines) << c.typed_tail;
  }
}

// How a -l value was read when only its start is a number; nothing for a value read whole
// or a token too short to be taken.
TEST(PartialLimitLines, SayHowTheValueWasRead) {
  struct Case {
    std::string tail;
    std::vector<std::string> lines;
  };
  // The value starts after the option letter, and a type mark such as % or # at its end belongs to
  // the number, so "70%" counts as read whole. "&H3CZ" is read as hexadecimal 3C, 3 * 16 + 12 =
  // 60, up to the Z. A fraction alone brings no line either: "6.5" is a number to its end, though
  // the limit it gives is a whole one. In the last row only the second -l option has a remainder,
  // so one line comes out for two options.
  const Case cases[] = {
      {"-lsixty",
       {"the line limit 'SIXTY' is read as 0: it does not begin with a number (-l60 for 60)"}},
      {"-l6O", {"the line limit '6O' is read as 6: the number ends before 'O'"}},
      {"-l70x", {"the line limit '70X' is read as 70: the number ends before 'X'"}},
      {"-lexit",
       {"the line limit 'EXIT' is read as 0: it does not begin with a number (-l60 for 60)"}},
      {"-l6.5x", {"the line limit '6.5X' is read as 6: the number ends before 'X'"}},
      {"-l&h3cz", {"the line limit '&H3CZ' is read as 60: the number ends before 'Z'"}},
      {"-l60", {}},
      {"-l6.5", {}},
      {"-l&h3c", {}},
      {"-l70%", {}},
      {"-l1e1#", {}},
      {"-lx", {}},       // too short: refused
      {"-l99999x", {}},  // fails at step 390
      {"-iBBS -l60 -l6O", {"the line limit '6O' is read as 6: the number ends before 'O'"}},
  };
  for (const Case& c : cases) {
    // The tail is capitalised before it is split, which is why "-lsixty" is quoted as 'SIXTY'.
    EXPECT_EQ(partial_limit_lines(split_option_tokens(take_command_tail(c.tail))), c.lines)
        << c.tail;
  }
}

TEST(LimitFailureReason, NamesTheValueAndTheRange) {
  // Takes the same path from tail to tokens as the partial-limit test, so the reason is made from
  // capitalised tokens.
  const auto reason = [](const std::string& tail, std::uint16_t code) {
    return limit_failure_reason(split_option_tokens(take_command_tail(tail)), code);
  };
  // The value named is the one that fails, not simply the first -l: 60 is in range, so 99999 is
  // quoted.
  EXPECT_EQ(reason("-iBBS -l60 -l99999", failure::kOverflow),
            "Overflow: the line limit '99999' lies outside the range from -32768 to 32767");
  // With two values out of range the first is quoted. 32767.5 overflows because it is rounded, not
  // cut: a half going to the even neighbour makes 32768, one past the limit. The same rounding
  // gives 6 for the 6.5 in the partial-limit table.
  EXPECT_EQ(reason("-l32767.5 -l99999", failure::kOverflow),
            "Overflow: the line limit '32767.5' lies outside the range from -32768 to 32767");
  // The digits are a valid number, but % allows no more than 32767, so 70000% fails on its mark
  // and the message explains the marks instead of giving only the range.
  EXPECT_EQ(reason("-l70000% -iBBS", failure::kTypeMismatch),
            "Type mismatch: the type mark at the end of the line limit '70000%' does not suit its "
            "number (% takes a whole number from -32768 to 32767, & one of 32 bits)");
}

}  // namespace
}  // namespace fbwidth::run
