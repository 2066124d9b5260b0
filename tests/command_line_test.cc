// SPDX-License-Identifier: MIT
// The command line as a user types it: the exact redirected screen stream and the exit
// status for each kind of command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board.h"

namespace fbwidth::testing {
namespace {

// Runs fbwidth through Board::run() on tables of argument lists and compares the screen stream,
// exit status, standard error and report file with expected text. Refused and fatally failing
// command lines must give their exact screen lines and leave no report, while help and version
// requests are answered without a run. Accepted limits are followed from the argument to the
// screen and into the report header. The tables hold only what differs between cases, and the
// loops add the common feedback and begin lines. Clock text is stripped before screens are
// compared, so results do not depend on when the test runs.
const std::string& kFeedback = kFeedbackLine;
const std::string& kBegin = kScreenBeginLine;
const std::string kIncomplete = "Command line incomplete, see below.";
const std::string kRetry = "Please correct errors and re-try.";
const std::string kLimit60 = "Find FILES.BBS lines over 60 characters long.";

// One command line and the outcome it must give. The lines field must hold at least one entry,
// because the loop takes its last entry as the message that ended the run.
struct Case {
  const char* name;
  // Each string is one argument of its own, so an empty string stands for a quoted empty argument
  // and is not the same as leaving the argument out.
  std::vector<std::string> arguments;
  std::vector<std::string> lines;  // after the feedback and begin lines
  // Also selects the expected standard error: 2 is a refused command line, 1 a fatal error while
  // the limit is read.
  int exit_status;
};

// Command lines that end with a verdict (or the fatal error report) before any file is
// looked at.
TEST(CommandLine, VerdictsAndTheirScreenLines) {
  // The screen lines follow the order of the tokens, then come the limit line and the verdict. A
  // token under four characters adds kIncomplete but still takes effect: -l5 has three characters,
  // so it shows "Line Length: 5 ", is flagged, and the run ends with kRetry, while -l60 has four
  // and passes. A fatal limit stops at its token, so -l32767.5 in first place shows neither path.
  const Case cases[] = {
      {"empty tail", {}, {kIncomplete, kLimit60, kRetry}, 2},
      {"blanks only", {"", "", ""}, {kIncomplete, kLimit60, kRetry}, 2},
      {"trailing blank",
       {"-iC:\\BBS", "-oREP.TXT", ""},
       {"Input path : C:\\BBS", "Output path: REP.TXT", kIncomplete, kLimit60, kRetry},
       2},
      {"doubled blank",
       {"-iC:\\BBS", "", "-oREP.TXT"},
       {"Input path : C:\\BBS", kIncomplete, "Output path: REP.TXT", kLimit60, kRetry},
       2},
      {"-l5 is short",
       {"-iC:\\BBS", "-oREP.TXT", "-l5"},
       {"Input path : C:\\BBS", "Output path: REP.TXT", "Line Length: 5 ", kIncomplete,
        "Find FILES.BBS lines over 5 characters long.", kRetry},
       2},
      {"-L 60 splits in two",
       {"-L", "60"},
       {"Line Length: 0 ", kIncomplete, kIncomplete, "Find FILES.BBS lines over 0 characters long.",
        kRetry},
       2},
      {"lower case letters are upper-cased",
       {"-ic:\\bbs", "-orep.txt", "-l5"},
       {"Input path : C:\\BBS", "Output path: REP.TXT", "Line Length: 5 ", kIncomplete,
        "Find FILES.BBS lines over 5 characters long.", kRetry},
       2},
      {"-i twice",
       {"-iC:\\BBS", "-iC:\\OTHER", "-oREP.TXT"},
       {"Input path : C:\\BBS", "Input path : C:\\OTHER", "Output path: REP.TXT", kLimit60,
        "Command line for Input file not correct"},
       2},
      {"-o missing",
       {"-iC:\\BBS", "-l70"},
       {"Input path : C:\\BBS", "Line Length: 70 ", "Find FILES.BBS lines over 70 characters long.",
        "Command line for Output file not correct"},
       2},
      {"-l twice needs a fourth token",
       {"-iC:\\BBS", "-oREP.TXT", "-l50", "-l70"},
       {"Input path : C:\\BBS", "Output path: REP.TXT", "Line Length: 50 ", "Line Length: 70 ",
        "Find FILES.BBS lines over 70 characters long.",
        "Too many command line options, 3 allowed."},
       2},
      {"a fourth well-formed token",
       {"-iC:\\BBS", "-oREP.TXT", "-l60", "-XABC"},
       {"Input path : C:\\BBS", "Output path: REP.TXT", "Line Length: 60 ", kLimit60,
        "Too many command line options, 3 allowed."},
       2},
      {"unknown letter with three tokens",
       {"-iC:\\BBS", "-XABC", "-l60"},
       {"Input path : C:\\BBS", "Line Length: 60 ", kLimit60,
        "Command line for Output file not correct"},
       2},
      {"no dash still sets the path",
       {"XIC:\\BBS", "-oREP.TXT"},
       {"Input path : C:\\BBS", "Output path: REP.TXT", kLimit60,
        " '-' missing from command line input."},
       2},
      {"double dash sets nothing",
       {"--IC:\\BBS", "-oREP.TXT"},
       {"Output path: REP.TXT", kLimit60, "Command line for Input file not correct"},
       2},
      {"leading tab belongs to the first token",
       {"\t-iC:\\BBS", "-oREP.TXT"},
       {"Output path: REP.TXT", kLimit60, " '-' missing from command line input."},
       2},
      {"line after a short token",
       {"-l5", "-iC:\\BBS", "-oREP.TXT"},
       {"Line Length: 5 ", kIncomplete, "Input path : C:\\BBS", "Output path: REP.TXT",
        "Find FILES.BBS lines over 5 characters long.", kRetry},
       2},
      {"-l99999 overflows",
       {"-iC:\\BBS", "-oREP.TXT", "-l99999"},
       {"Input path : C:\\BBS", "Output path: REP.TXT", "",
        "Overflow in line 390 of module FBWIDTH  at address 0186:0006"},
       1},
      {"-l32767.5 overflows",
       {"-l32767.5", "-iC:\\BBS", "-oREP.TXT"},
       {"", "Overflow in line 390 of module FBWIDTH  at address 0186:0006"},
       1},
      {"-l70000% is a type mismatch",
       {"-iC:\\BBS", "-l70000%", "-oREP.TXT"},
       {"Input path : C:\\BBS", "",
        "Type mismatch in line 390 of module FBWIDTH  at address 0186:000D"},
       1},
      // --help and --version are answered only alone; elsewhere they are options.
      {"--help among other tokens",
       {"-iX", "-oY", "--help"},
       {"Input path : X", kIncomplete, "Output path: Y", kIncomplete, kLimit60, kRetry},
       2},
      {"--help and --version together",
       {"--help", "--version"},
       {kLimit60, "Command line for Input file not correct"},
       2},
      {"--HELP in capitals", {"--HELP"}, {kLimit60, "Command line for Input file not correct"}, 2},
  };
  // Each case gets a new Board, so a report file left by one case cannot satisfy or spoil the
  // check for a missing report in the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.system_def();
    RunResult result = board.run(c.arguments);
    // Every case starts with these two lines, which is why the table leaves them out.
    std::vector<std::string> lines = {kFeedback, kBegin};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(without_clock(result.output), crlf_lines(lines));
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_FALSE(board.exists("rep.txt")) << "a stopped command line creates no report file";
    // Standard error ends with what ended the run: the refusal (the usage when nothing was
    // given), or what the fatal error report names ("Overflow in line 390 ..."); the faults
    // before it are told elsewhere.
    const std::string& last = c.lines.back();
    // std::all_of is true for an empty range, so a call without arguments and a call with three
    // empty arguments both count as nothing given.
    const bool nothing_given = std::all_of(c.arguments.begin(), c.arguments.end(),
                                           [](const std::string& a) { return a.empty(); });
    const std::string told =
        nothing_given ? "fbwidth: usage: fbwidth -i<input path> -o<report file> [-l<line limit>]\n"
                        "fbwidth: try 'fbwidth --help' for more information\n"
        : c.exit_status == 2
            ? "fbwidth: the command line was refused (usage: fbwidth -i<input path> -o<report "
              "file> [-l<line limit>]; fbwidth --help tells more)\n"
            : "fbwidth: cannot take the line limit from the command line: " +
                  last.substr(0, last.find(" in line 390")) + ": ";
    // The usage must be the whole of standard error. A refusal may have explanations of single
    // faults before it, so only the end is compared, and a fatal error goes on with details after
    // its colon, so only the start is.
    if (nothing_given) {
      EXPECT_EQ(result.errors, told);
    } else if (c.exit_status == 2) {
      EXPECT_TRUE(result.errors.ends_with(told)) << result.errors;
    } else {
      EXPECT_TRUE(result.errors.starts_with(told)) << result.errors;
    }
  }
}

// Each line of a text, without its line feed.
std::vector<std::string> lines_of(const std::string& text) {
  // A line feed ends a line rather than starting a new one: "a\nb\n" gives "a" and "b" without an
  // empty third line, "a\n\nb" keeps the empty middle line, and an empty text gives no lines.
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    // A last line without a line feed runs to the end of the text; start then becomes size + 1,
    // which ends the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// `--help` and `--version` (`-h` and `-V`), each as the only argument, and `--list --help`:
// the usage or the version on the standard output, every line within 80 columns, exit
// status 0, and no run (no banner, nothing on standard error).
TEST(CommandLine, HelpAndVersionAloneAreAnswered) {
  Board board;
  // Both long-form results are kept for the whole test, because the table below points into their
  // output.
  const RunResult help = board.run({"--help"});
  const RunResult version = board.run({"--version"});
  // An assertion rather than an expectation: the -V case is compared with this output, so going on
  // with a wrong version text would prove nothing.
  ASSERT_EQ(version.output, "fbwidth 1.2\n");
  // One request and its answer. The long forms are checked by first line and named parts; the
  // short forms only need same_as, and their begins stays empty and unread.
  struct Answer {
    std::vector<std::string> arguments;
    std::string begins;              // the first line of the answer (of the long form)
    std::vector<std::string> parts;  // what the answer names
    const std::string* same_as;      // the answer of the long form, or none
  };
  const Answer cases[] = {
      {{"--help"},
       "Usage: fbwidth -i<input path> -o<report file> [-l<line limit>]",
       {"-i<path>", "-o<file>", "-l<limit>", "FBWIDTH_DRIVE_C", "Exit status: 0", "man fbwidth",
        "fbwidth --list --help", "-h", "-V"},
       nullptr},
      {{"-h"}, "", {}, &help.output},
      {{"--version"}, "fbwidth 1.2", {}, nullptr},
      {{"-V"}, "", {}, &version.output},
      {{"--list", "--help"},
       "Usage: fbwidth --list [--limit=N] [--drive=X:DIR]... [--format=text|json]",
       {"--limit=N", "--drive=X:DIR", "--format=json", "--color[=WHEN]", "--count", "--statistics",
        "Exit status: 0"},
       nullptr},
  };
  for (const Answer& c : cases) {
    // Joins the arguments for the failure message, for example "fbwidth --list --help".
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " " + argument;
    SCOPED_TRACE("fbwidth" + shown);
    const RunResult answer = board.run(c.arguments);
    EXPECT_EQ(answer.exit_status, 0);
    EXPECT_EQ(answer.errors, "");
    // A short form must repeat the output of its long form byte for byte, which covers its wording
    // without listing the parts again.
    if (c.same_as != nullptr) {
      EXPECT_EQ(answer.output, *c.same_as);
    } else {
      EXPECT_EQ(lines_of(answer.output).front(), c.begins);
    }
    for (const std::string& part : c.parts) {
      EXPECT_NE(answer.output.find(part), std::string::npos) << part;
    }
    EXPECT_TRUE(answer.output.ends_with("\n"));
    for (const std::string& line : lines_of(answer.output)) {
      // The line feed is already cut off, so a line of exactly 80 bytes passes.
      EXPECT_LE(line.size(), 80u) << line;
    }
  }
}

// Command lines that are accepted: the limit line shows the limit, and the report file's
// header repeats it.
TEST(CommandLine, AcceptedLimits) {
  // One limit argument with the text it must lead to. An empty limit_argument also means that no
  // "Line Length:" line is expected.
  struct Accepted {
    std::string limit_argument;  // empty: no -l at all
    std::string shown;           // the "Line Length:" line, empty when none
    std::string limit_line;
  };
  // A limit is read as far as it makes a number: 60x gives 60, ab gives 0 and &h3c is hexadecimal,
  // 3 * 16 + 12 = 60. Halves go to the even neighbour, so 6.5 gives 6 and 7.5 gives 8. That is why
  // -32768.5 still fits as -32768, while 32767.5 is an overflow in the table of verdicts. A minus
  // sign takes the place of the blank before a number, as in "over-5".
  const Accepted cases[] = {
      {"", "", kLimit60},
      {"-lab", "Line Length: 0 ", "Find FILES.BBS lines over 0 characters long."},
      {"-l6.5", "Line Length: 6 ", "Find FILES.BBS lines over 6 characters long."},
      {"-l7.5", "Line Length: 8 ", "Find FILES.BBS lines over 8 characters long."},
      {"-l60x", "Line Length: 60 ", kLimit60},
      {"-l&h3c", "Line Length: 60 ", kLimit60},
      {"-l-5", "Line Length:-5 ", "Find FILES.BBS lines over-5 characters long."},
      {"-l32767", "Line Length: 32767 ", "Find FILES.BBS lines over 32767 characters long."},
      {"-l-32768.5", "Line Length:-32768 ", "Find FILES.BBS lines over-32768 characters long."},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.limit_argument);
    Board board;
    board.system_def();
    std::vector<std::string> arguments = {"-iC:\\BBS", "-oREP.TXT"};
    std::vector<std::string> lines = {kFeedback, kBegin, "Input path : C:\\BBS",
                                      "Output path: REP.TXT"};
    // Argument and screen line are added together, so the case without -l expects the limit line
    // straight after the two paths.
    if (!c.limit_argument.empty()) {
      arguments.push_back(c.limit_argument);
      lines.push_back(c.shown);
    }
    lines.push_back(c.limit_line);
    lines.push_back(separator());
    RunResult result = board.run(arguments);
    // Only the start of the screen is compared, up to and including the separator; what the run
    // prints after it is not part of this test.
    EXPECT_EQ(without_clock(result.output).substr(0, crlf_lines(lines).size()), crlf_lines(lines));
    EXPECT_EQ(result.exit_status, 0);
    const std::string report = board.read("rep.txt");
    // The line ends on both sides make sure that the limit line stands in the report as a whole
    // line and not as part of a longer one.
    EXPECT_NE(report.find("\r\n" + c.limit_line + "\r\n"), std::string::npos) << report;
  }
}

// The options are echoed in the order they were given, not in a fixed one, and the limit line
// still comes after all of them.
TEST(CommandLine, OptionsInAnyOrder) {
  Board board;
  board.system_def();
  RunResult result = board.run({"-l70", "-orep.txt", "-ic:\\bbs"});
  // The position found must equal the length of the feedback and begin lines, so the block has to
  // follow them directly; text that is not found gives npos and fails as well.
  EXPECT_EQ(
      without_clock(result.output)
          .find(crlf_lines({"Line Length: 70 ", "Output path: REP.TXT", "Input path : C:\\BBS",
                            "Find FILES.BBS lines over 70 characters long."})),
      crlf_lines({kFeedback, kBegin}).size());
  EXPECT_EQ(result.exit_status, 0);
}

}  // namespace
}  // namespace fbwidth::testing
