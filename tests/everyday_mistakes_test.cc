// SPDX-License-Identifier: MIT
// The mistakes a Linux user makes first, each run through the built binary: standard error
// names the mistake, while the screen stream, the report and the exit status are the very
// bytes the run has always given (written out in full below).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "board.h"

namespace fbwidth::testing {
namespace {

// Plays one user mistake after another and checks that standard error explains it while screen,
// report and exit status stay as expected. Each table entry prepares a board, gives arguments,
// environment and working directory, and states the complete outcome. The helpers above the test
// build the usual one-area board and the output that belongs to it, so a change to one_area() must
// be matched in one_area_run(). Texts that depend on the board's temporary directory carry {R},
// which is filled in only once the board of the case exists.
const std::string kIncomplete = "Command line incomplete, see below.";
const std::string kRetry = "Please correct errors and re-try.";
const std::string kLimit60 = "Find FILES.BBS lines over 60 characters long.";
const std::string kNetmail = "Send netmail to the author with details.";
// The last line of standard error in each case here that exits with 2, except the one without
// arguments, which gets the usage instead. Explanations of the single faults come before it.
const std::string kRefused =
    "fbwidth: the command line was refused (usage: fbwidth -i<input path> -o<report file> "
    "[-l<line limit>]; fbwidth --help tells more)";
// 6 + 70 = 76 characters, so the entry is over the limit of 60 and also over every smaller limit
// used with it.
const std::string kLong = "Z.ZIP " + std::string(70, 'x');

// The text with every "{R}" replaced by the board's temporary directory.
std::string with_root(std::string text, const Board& board) {
  // Each pass searches again from the start until no mark is left. This ends only as long as the
  // board's root does not itself contain "{R}".
  for (std::size_t at; (at = text.find("{R}")) != std::string::npos;) {
    // 3 is the length of the mark "{R}"; the root put in its place may have any length.
    text.replace(at, 3, board.root());
  }
  return text;
}

// The screen stream of a run that ends before the report is opened: the lines after the
// feedback and begin lines.
std::string stopped_screen(const std::vector<std::string>& lines) {
  // Nothing follows the given lines, so a run that went on to its areas would fail the comparison.
  std::vector<std::string> all = {kFeedbackLine, kScreenBeginLine};
  all.insert(all.end(), lines.begin(), lines.end());
  return crlf_lines(all);
}

// A board with SYSTEM.DEF and one area whose FILES.BBS holds a long entry.
void one_area(const Board& board, const std::string& below = "") {
  // The prefix is pasted on as it is and so needs its own slash: "c/" gives c/BBS/SYSTEM.DEF, and
  // the default puts the board directly below the root.
  board.write(below + "BBS/SYSTEM.DEF", "");
  // The record is 180 bytes: 130 of filler, the 5 characters of the path and 45 zero bytes. The
  // zero bytes come from a counted std::string, since a plain literal would end at the first one.
  // The path stays on drive C: even with a prefix; the case that uses one maps drive C: to that
  // directory.
  board.write(below + "BBS/SYSTEM01.DAT",
              std::string(130, 'x') + "C:\\F\\" + std::string(45, '\0'));
  // Two entries with carriage returns, 9 and 76 characters long: at a limit of 60 only the second
  // is listed, at a limit of 0 both are.
  board.write(below + "F/FILES.BBS", "A.ZIP one\r\n" + kLong + "\r\n");
}

// The screen and report of a one_area() run, with its options shown.
Expected one_area_run(std::vector<std::string> options, const std::string& limit_line = kLimit60) {
  // The counts mirror the list that one_area() writes: two lines read, one of them long. Callers
  // with another limit or another list correct the fields that differ.
  Expected e;
  e.options = std::move(options);
  e.limit_line = limit_line;
  e.screen_areas = {processing(1, "C:\\F\\files.bbs"), kLong};
  // The area line and the long entry read the same on screen and in the report here; the case with
  // added line feeds has to set the two apart.
  e.report_areas = e.screen_areas;
  e.long_entries = 1;
  e.lines = 2;
  return e;
}

// One mistake with its full outcome. Screen and report are complete texts built while the table is
// set up, before any board exists, so they cannot hold the board's directory; only environment and
// errors may use {R}.
struct Case {
  const char* name;
  // Called on the new board before the run; it has to create every file and directory that the
  // case relies on, including the working directory.
  std::function<void(const Board&)> make;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;  // "{R}" stands for the board's directory
  std::string working_directory;                   // below the board's directory; "" for it
  std::string screen;                              // the whole screen stream, clock removed
  // Written as the host file is named, for example c/report.txt when drive C: is the directory c.
  // An empty name makes the loop check that no report was created.
  std::string report_file;                         // below the board's directory; "" for none
  std::string report;                              // its whole block, clock removed
  int exit_status;
  // All of standard error, line by line in order; an empty list means that the run must say
  // nothing there.
  std::vector<std::string> errors;  // "{R}" stands for the board's directory
};

TEST(EverydayMistakes, EachIsToldOnStandardErrorAndNothingElseChanges) {
  // A board without areas, enough for runs that stop at the command line or at opening the report,
  // and for the -l6O run, which lists no area.
  const auto system_def = [](const Board& board) { board.system_def(); };
  const auto plain_board = [](const Board& board) { one_area(board); };
  // The board in c/ below the directory, which is drive C, while the run starts outside it.
  const std::map<std::string, std::string> drive_c_below = {{"FBWIDTH_DRIVE_C", "{R}/c"}};

  // "sixty" does not begin with a number and is read as 0, so every entry that is not empty is too
  // long. "A.ZIP one" joins the listed entries and the long count rises from 1 to 2, while the
  // number of lines read stays 2.
  Expected sixty = one_area_run({"Input path : C:\\BBS", "Output path: REP.TXT", "Line Length: 0 "},
                                "Find FILES.BBS lines over 0 characters long.");
  sixty.screen_areas = {processing(1, "C:\\F\\files.bbs"), "A.ZIP one", kLong};
  sixty.report_areas = sixty.screen_areas;
  sixty.long_entries = 2;

  // Forty areas on a drive whose root is not there: a line for each, one hint.
  const auto forty_on_drive_d = [](const Board& board) {
    board.system_def();
    for (int area = 1; area <= 40; ++area) {
      board.def_area(area, "D:\\A" + std::to_string(area) + "\\");
    }
  };
  // Only the area lines are set, two for each area: the processing line and the missing directory.
  // The other fields keep the defaults of Expected.
  Expected forty;
  std::vector<std::string> forty_errors;
  for (int area = 1; area <= 40; ++area) {
    const std::string directory = "D:\\A" + std::to_string(area) + "\\";
    forty.screen_areas.push_back(processing(area, directory + "files.bbs"));
    forty.screen_areas.push_back("Directory not found: " + directory);
    forty_errors.push_back("fbwidth: area " + std::to_string(area) +
                           ": cannot open the files list " + directory +
                           "files.bbs ({R}/gone): No such file or directory");
    // The hint about the drive follows the first failure and is not repeated, which makes 40 + 1 =
    // 41 lines on standard error.
    if (area == 1) {
      forty_errors.push_back(
          "fbwidth: hint: the root of drive D:, {R}/gone (FBWIDTH_DRIVE_D), does not exist (No "
          "such file or directory): set FBWIDTH_DRIVE_D to the directory that stands for drive D:");
    }
  }
  forty.report_areas = forty.screen_areas;

  // Two lines added with printf '...\n' >> to a list whose lines end with carriage returns.
  const std::string added =
      "C.ZIP a file added by printf, long enough to be a long entry\n"
      "D.ZIP another\n";
  const auto lines_added = [&added](const Board& board) {
    one_area(board);
    // Replaces the list from one_area(). Two lines end with a carriage return and line feed, the
    // two added ones with a line feed alone.
    board.write("F/FILES.BBS", "A.ZIP one\r\nB.ZIP two\r\n" + added);
  };
  Expected added_run = one_area_run({"Input path : C:\\BBS", "Output path: REP.TXT"});
  // Without a carriage return between them the added lines are read as one entry of 60 + 1 + 13 +
  // 1 = 75 characters, which is over the limit. On screen its line feeds appear as carriage return
  // and line feed, and the line end of the entry itself follows.
  added_run.screen_areas = {processing(1, "C:\\F\\files.bbs"),
                            "C.ZIP a file added by printf, long enough to be a long entry\r\n"
                            "D.ZIP another\r\n"};
  // The report keeps the bare line feeds of the entry, unlike the screen.
  added_run.report_areas = {processing(1, "C:\\F\\files.bbs"), added};
  added_run.lines = 3;

  const Expected plain = one_area_run({"Input path : C:\\BBS", "Output path: REP.TXT"});
  // The paths are shown as typed but in capitals, without a drive; the area line still names
  // C:\F\, because that path comes from the board's data.
  const Expected relative = one_area_run({"Input path : BBS", "Output path: REPORT.TXT"});

  // The cases fall into three kinds. Refused command lines exit with 2 and leave no report, fatal
  // errors exit with 1 and leave none either, and runs that merely carry a mistake exit with 0 and
  // must write the full report. The first case is the control: a correct command line must leave
  // standard error empty.
  const Case cases[] = {
      {"a clean run tells nothing",
       plain_board,
       {"-iC:\\BBS", "-oREP.TXT"},
       {},
       "",
       expected_screen(plain),
       "rep.txt",
       expected_report(plain),
       0,
       {}},
      {"the value apart from its option letter",
       system_def,
       {"-i", "BBS", "-o", "report.txt"},
       {},
       "",
       stopped_screen({"Input path : ", kIncomplete, kIncomplete, "Output path: ", kIncomplete,
                       kLimit60, kRetry}),
       "",
       "",
       2,
       {"fbwidth: '-i BBS', '-o report.txt': a value follows its option letter without a blank: "
        "fbwidth -iBBS -oreport.txt",
        kRefused}},
      {"a value too short",
       system_def,
       {"-i.", "-oREP.TXT"},
       {},
       "",
       stopped_screen({"Input path : .", kIncomplete, "Output path: REP.TXT", kLimit60, kRetry}),
       "",
       "",
       2,
       {"fbwidth: '-i.' is too short: an option is at least 4 characters with its letter, so its "
        "value at least 2 (-i./)",
        kRefused}},
      {"a limit of one digit",
       system_def,
       {"-iC:\\BBS", "-oREP.TXT", "-l5"},
       {},
       "",
       stopped_screen({"Input path : C:\\BBS", "Output path: REP.TXT", "Line Length: 5 ",
                       kIncomplete, "Find FILES.BBS lines over 5 characters long.", kRetry}),
       "",
       "",
       2,
       {"fbwidth: '-l5' is too short: an option is at least 4 characters with its letter, so its "
        "value at least 2 (-l05)",
        kRefused}},
      {"standard output as the report",
       system_def,
       {"-iC:\\BBS", "-o-"},
       {},
       "",
       stopped_screen({"Input path : C:\\BBS", "Output path: -", kIncomplete, kLimit60, kRetry}),
       "",
       "",
       2,
       {"fbwidth: '-o-' is too short: an option is at least 4 characters with its letter, so its "
        "value at least 2; the report is always a file",
        kRefused}},
      {"a long option",
       system_def,
       {"--input=BBS", "-oREP.TXT"},
       {},
       "",
       stopped_screen(
           {"Output path: REP.TXT", kLimit60, "Command line for Input file not correct"}),
       "",
       "",
       2,
       {"fbwidth: '--input=BBS' is not an option: the options are -i, -o and -l, each with its "
        "value after the letter (-iBBS)",
        "fbwidth: no -i option: the input path, the directory that holds SYSTEM.BBS or "
        "SYSTEM.DEF, is given as -i<input path>",
        kRefused}},
      {"no argument at all",
       system_def,
       {},
       {},
       "",
       stopped_screen({kIncomplete, kLimit60, kRetry}),
       "",
       "",
       2,
       {"fbwidth: usage: fbwidth -i<input path> -o<report file> [-l<line limit>]",
        "fbwidth: try 'fbwidth --help' for more information"}},
      {"an option letter the run ignores",
       plain_board,
       {"-quiet", "-iC:\\BBS", "-oREP.TXT"},
       {},
       "",
       expected_screen(plain),
       "rep.txt",
       expected_report(plain),
       0,
       {"fbwidth: '-quiet' is not an option and the run ignores it: the options are -i, -o and "
        "-l, each with its value after the letter"}},
      {"a long option beside -i and -o",
       plain_board,
       {"-iC:\\BBS", "--input=BBS", "-oREP.TXT"},
       {},
       "",
       expected_screen(plain),
       "rep.txt",
       expected_report(plain),
       0,
       {"fbwidth: '--input=BBS' is not an option and the run ignores it: the options are -i, -o "
        "and -l, each with its value after the letter (-iBBS)"}},
      {"a path with a blank",
       system_def,
       {"-i/tmp/my board", "-oREP.TXT"},
       {},
       "",
       stopped_screen({"Input path : /TMP/MY", "Output path: ARD", "Output path: REP.TXT", kLimit60,
                       " '-' missing from command line input."}),
       "",
       "",
       2,
       {"fbwidth: '-i/tmp/my board': a path cannot hold a blank: the blank ends the option, and "
        "'board' stands alone",
        kRefused}},
      {"four options",
       system_def,
       {"-iC:\\BBS", "-oREP.TXT", "-l60", "-l70"},
       {},
       "",
       stopped_screen({"Input path : C:\\BBS", "Output path: REP.TXT", "Line Length: 60 ",
                       "Line Length: 70 ", "Find FILES.BBS lines over 70 characters long.",
                       "Too many command line options, 3 allowed."}),
       "",
       "",
       2,
       {"fbwidth: 4 options ('-iC:\\BBS', '-oREP.TXT', '-l60', '-l70'): at most three are "
        "allowed, -i, -o and -l once each",
        "fbwidth: -l is given twice ('-l60', '-l70'): each option is given once", kRefused}},
      {"-i twice",
       system_def,
       {"-iC:\\BBS", "-iC:\\OTHER", "-oREP.TXT"},
       {},
       "",
       stopped_screen({"Input path : C:\\BBS", "Input path : C:\\OTHER", "Output path: REP.TXT",
                       kLimit60, "Command line for Input file not correct"}),
       "",
       "",
       2,
       {"fbwidth: -i is given twice ('-iC:\\BBS', '-iC:\\OTHER'): each option is given once",
        kRefused}},
      {"a limit in words",
       plain_board,
       {"-iC:\\BBS", "-oREP.TXT", "-lsixty"},
       {},
       "",
       expected_screen(sixty),
       "rep.txt",
       expected_report(sixty),
       0,
       {"fbwidth: the line limit 'SIXTY' is read as 0: it does not begin with a number (-l60 for "
        "60)"}},
      {"a letter O for a zero",
       system_def,
       {"-iC:\\BBS", "-oREP.TXT", "-l6O"},
       {},
       "",
       expected_screen([] {
         // The argument ends in the letter O, so the number stops after the 6 and the run goes on
         // with a limit of 6. No area lines are set because this board has none.
         Expected e;
         e.options = {"Input path : C:\\BBS", "Output path: REP.TXT", "Line Length: 6 "};
         e.limit_line = "Find FILES.BBS lines over 6 characters long.";
         return e;
       }()),
       "rep.txt",
       expected_report([] {
         // For the report only the limit line is set; the option lines are given to the screen
         // text alone.
         Expected e;
         e.limit_line = "Find FILES.BBS lines over 6 characters long.";
         return e;
       }()),
       0,
       {"fbwidth: the line limit '6O' is read as 6: the number ends before 'O'"}},
      {"a limit out of range",
       system_def,
       {"-iC:\\BBS", "-oREP.TXT", "-l99999"},
       {},
       "",
       stopped_screen({"Input path : C:\\BBS", "Output path: REP.TXT", "",
                       "Overflow in line 390 of module FBWIDTH  at address 0186:0006"}),
       "",
       "",
       1,
       {"fbwidth: cannot take the line limit from the command line: Overflow: the line limit "
        "'99999' lies outside the range from -32768 to 32767"}},
      {"relative paths from a working directory outside drive C",
       [](const Board& board) {
         // The board lies in c/, which the case makes drive C:, and the run starts in home beside
         // it. The relative paths therefore cannot be taken from the working directory and start
         // at the root of the drive, which puts the report in c/report.txt.
         one_area(board, "c/");
         board.make_directory("home");
       },
       {"-iBBS", "-oreport.txt"},
       drive_c_below,
       "home",
       expected_screen(relative),
       "c/report.txt",
       expected_report(relative),
       0,
       {"fbwidth: the input path BBS is read from {R}/c/BBS: the working directory {R}/home is "
        "not on drive C: (FBWIDTH_DRIVE_C={R}/c), so a relative path starts at the drive's root",
        "fbwidth: the report file REPORT.TXT went to {R}/c/report.txt: the working directory "
        "{R}/home is not on drive C: (FBWIDTH_DRIVE_C={R}/c), so a relative path starts at the "
        "drive's root"}},
      {"a host path as the report while drive C is a directory",
       system_def,
       {"-iC:\\BBS", "-o/dev/null"},
       {},
       "",
       stopped_screen({"Input path : C:\\BBS", "Output path: /DEV/NULL", kLimit60,
                       "Error 76 has occurred in line # 580 ", kNetmail}),
       "",
       "",
       1,
       {"fbwidth: cannot open the report file /DEV/NULL ({R}/DEV/NULL): No such file or directory",
        "fbwidth: hint: the report file /DEV/NULL is a path on drive C:, whose root is {R} "
        "(FBWIDTH_DRIVE_C): it was looked for in {R}/DEV/NULL. A host directory outside drive C: "
        "is reached through a drive of its own, such as FBWIDTH_DRIVE_D=/dev and -oD:\\null"}},
      {"forty areas on a drive whose root is not there",
       forty_on_drive_d,
       {"-iC:\\BBS", "-oREP.TXT"},
       {{"FBWIDTH_DRIVE_D", "{R}/gone"}},
       "",
       expected_screen(forty),
       "rep.txt",
       expected_report(forty),
       0,
       forty_errors},
      {"lines added by printf to a list with carriage returns",
       lines_added,
       {"-iC:\\BBS", "-oREP.TXT"},
       {},
       "",
       expected_screen(added_run),
       "rep.txt",
       expected_report(added_run),
       0,
       {"fbwidth: hint: area 1: line 3 of C:\\F\\files.bbs ({R}/F/FILES.BBS) holds line feeds "
        "without carriage returns among lines that end with one: lines added by a Linux tool "
        "read as one long line there; convert the file with unix2dos"}},
      {"FILES.BBS and files.bbs side by side",
       [](const Board& board) {
         one_area(board);
         // The second list differs from the first only in letter case. Capital F comes before
         // small f in byte order, so FILES.BBS is read and the long B.ZIP entry must not appear:
         // the expected screen and report are those of the plain board.
         board.write("F/files.bbs", "B.ZIP " + std::string(70, 'y') + "\r\n");
       },
       {"-iC:\\BBS", "-oREP.TXT"},
       {},
       "",
       expected_screen(plain),
       "rep.txt",
       expected_report(plain),
       0,
       {"fbwidth: note: area 1: the files list C:\\F\\files.bbs is read from {R}/F/FILES.BBS, not "
        "{R}/F/files.bbs beside it: the two names differ only in letter case, and the first in "
        "byte order is taken"}},
      {"a ~ glued to the option",
       system_def,
       {"-iC:\\BBS", "-o~/report.txt"},
       {},
       "",
       stopped_screen({"Input path : C:\\BBS", "Output path: ~/REPORT.TXT", kLimit60,
                       "Error 76 has occurred in line # 580 ", kNetmail}),
       "",
       "",
       1,
       {"fbwidth: cannot open the report file ~/REPORT.TXT ({R}/~/REPORT.TXT): No such file or "
        "directory",
        "fbwidth: hint: the shell does not expand a ~ glued to an option, so -o~/report.txt looks "
        "for a directory named ~; write -o$HOME/report.txt instead"}},
  };
  // Every case has its own board, so files and reports of one case cannot reach another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    c.make(board);
    std::map<std::string, std::string> environment;
    // Done here and not in the table because the root is known only after the board has been
    // created.
    for (const auto& [name, value] : c.environment) environment[name] = with_root(value, board);
    // An empty name is passed on as it is and not turned into a host path, which leaves the choice
    // of directory to run().
    const std::string working =
        c.working_directory.empty() ? "" : board.host_path(c.working_directory);
    RunResult result = board.run(c.arguments, environment, working);
    EXPECT_EQ(without_clock(result.output), c.screen);
    EXPECT_EQ(result.exit_status, c.exit_status);
    if (c.report_file.empty()) {
      // Both names are checked because the cases ask for either rep.txt or report.txt.
      EXPECT_FALSE(board.exists("rep.txt") || board.exists("report.txt"));
    } else {
      EXPECT_EQ(without_clock(board.read(c.report_file)), c.report);
    }
    std::vector<std::string> errors;
    for (const std::string& line : c.errors) errors.push_back(with_root(line, board));
    // The whole of standard error is compared, so an extra line, a missing line or a changed order
    // fails just like a wrong word.
    EXPECT_EQ(result.errors, lf_lines(errors));
  }
}

}  // namespace
}  // namespace fbwidth::testing
