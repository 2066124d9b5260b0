// SPDX-License-Identifier: MIT
// What standard error tells the Linux user, run by run: the host path tried and the host's
// reason for the failure that ends a run and for each area that could not be scanned, and
// the hints. The screen stream, the report and the exit status stay as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "board.h"

namespace fbwidth::testing {
namespace {

const std::string kNetmail = "Send netmail to the author with details.";
const std::string kLimit60 = "Find FILES.BBS lines over 60 characters long.";
const std::string kLong61 = "A" + std::string(60, 'x');

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Runs that stop (exit status 1): the whole screen stream as it has always been, and one
// line on standard error saying what was being done, on which DOS name, the host path tried
// and why.
TEST(StandardError, TheFailureThatEndsARun) {
  struct Case {
    const char* name;
    std::function<void(const Board&)> make;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::vector<std::string> screen;  // after the option lines and the limit line
    std::vector<std::string> errors;  // "{C}" stands for the board's root
  };
  const auto system_def = [](const Board& board) { board.system_def(); };
  const Case cases[] = {
      {"an input directory that is not there",
       system_def,
       {"-iC:\\NOWHERE", "-oREP.TXT"},
       {},
       {"Error 76 has occurred in line # 520 ", kNetmail},
       {"fbwidth: cannot open the configuration file C:\\NOWHERE\\system.bbs "
        "({C}/NOWHERE/SYSTEM.BBS): No such file or directory"}},
      {"no configuration file in the input directory",
       [](const Board& board) { board.make_directory("BBS"); },
       {"-iC:\\BBS", "-oREP.TXT"},
       {},
       {"Cannot locate SYSTEM.??? file on input path.", "\a"},
       {"fbwidth: no SYSTEM.BBS or SYSTEM.DEF in the input path C:\\BBS: cannot open the "
        "configuration file C:\\BBS\\system.def ({C}/BBS/SYSTEM.DEF): No such file or directory"}},
      {"the input path on a drive without a directory",
       system_def,
       {"-iQ:\\BBS", "-oREP.TXT"},
       {},
       {"Cannot locate SYSTEM.??? file on input path.", "\a"},
       {"fbwidth: no SYSTEM.BBS or SYSTEM.DEF in the input path Q:\\BBS: cannot open the "
        "configuration file Q:\\BBS\\system.def: drive Q: has no host directory",
        "fbwidth: hint: drive Q: has no host directory: set FBWIDTH_DRIVE_Q to the directory "
        "that stands for it, such as FBWIDTH_DRIVE_Q=/srv/bbs/q"}},
      {"a report file that is a directory",
       system_def,
       {"-iC:\\BBS", "-oC:\\BBS"},
       {},
       {"Directory not found for output file: C:\\BBS", "\a"},
       {"fbwidth: cannot open the report file C:\\BBS ({C}/BBS): Is a directory"}},
      {"a report file name that is refused",
       system_def,
       {"-iC:\\BBS", "-oREP+1.TXT"},
       {},
       {"Error 64 has occurred in line # 580 ", kNetmail},
       {"fbwidth: cannot open the report file REP+1.TXT: it holds the character +, which a DOS "
        "name cannot hold"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    c.make(board);
    RunResult result = board.run(c.arguments, c.environment);
    std::vector<std::string> screen = {kFeedbackLine, kScreenBeginLine,
                                       "Input path : " + upper(c.arguments[0].substr(2)),
                                       "Output path: " + upper(c.arguments[1].substr(2)), kLimit60};
    screen.insert(screen.end(), c.screen.begin(), c.screen.end());
    std::string stream = crlf_lines(screen);
    if (c.screen.back() == "\a") stream.resize(stream.size() - 2);  // the bell ends no line
    EXPECT_EQ(without_clock(result.output), stream);
    EXPECT_EQ(result.exit_status, 1);
    std::vector<std::string> errors;
    for (const std::string& line : c.errors) errors.push_back(on_board(line, board));
    EXPECT_EQ(result.errors, lf_lines(errors));
  }
}

// The input path named as a host path while drive C is the board's directory: the path is
// taken inside drive C, and the host path tried shows it.
TEST(StandardError, AHostInputPathInsideAMappedDriveShowsWhereItWasLookedFor) {
  Board board;
  board.system_def();
  RunResult result = board.run({"-i" + board.root() + "/BBS", "-oREP.TXT"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.output.find("Error 76 has occurred in line # 520 "), std::string::npos);
  EXPECT_EQ(result.errors, "fbwidth: cannot open the configuration file " + upper(board.root()) +
                               "/BBS\\system.bbs (" + board.root() + upper(board.root()) +
                               "/BBS/SYSTEM.BBS): No such file or directory\n"
                               "fbwidth: hint: the input path " +
                               upper(board.root()) + "/BBS is a path on drive C:, whose root is " +
                               board.root() + " (FBWIDTH_DRIVE_C): it was looked for in " +
                               board.root() + upper(board.root()) +
                               "/BBS. Give it from the drive's root "
                               "(-iC:\\BBS) or relative to the working directory\n");
}

// Areas that could not be scanned: one line each with the area number, the host path tried
// and the reason; the hint for a drive without a directory once per drive; the run and its
// report go on as always.
TEST(StandardError, AreasThatCouldNotBeScanned) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\FILES\\A1\\");
  board.write("FILES/A1/FILES.BBS", kLong61 + "\r\n");
  board.def_area(2, "D:\\FILES\\");
  board.def_area(3, "C:\\FILES\\NODIR\\");
  board.def_area(4, "D:\\OTHER\\");
  board.make_directory("FILES/EMPTY");
  board.def_area(5, "C:\\FILES\\EMPTY\\");
  Expected e;
  e.screen_areas = {
      processing(1, "C:\\FILES\\A1\\files.bbs"),    kLong61,
      processing(2, "D:\\FILES\\files.bbs"),        "FILES.BBS not found in: D:\\FILES\\",
      processing(3, "C:\\FILES\\NODIR\\files.bbs"), "Directory not found: C:\\FILES\\NODIR\\",
      processing(4, "D:\\OTHER\\files.bbs"),        "FILES.BBS not found in: D:\\OTHER\\",
      processing(5, "C:\\FILES\\EMPTY\\files.bbs"), "FILES.BBS not found in: C:\\FILES\\EMPTY\\"};
  e.report_areas = e.screen_areas;
  e.long_entries = 1;
  e.lines = 1;
  RunResult result = board.run({"-iC:\\BBS", "-oREP.TXT"});
  EXPECT_EQ(without_clock(result.output), expected_screen(e));
  EXPECT_EQ(without_clock(board.read("rep.txt")), expected_report(e));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors,
            lf_lines({
                "fbwidth: area 2: cannot open the files list D:\\FILES\\files.bbs: drive D: has "
                "no host directory",
                "fbwidth: hint: drive D: has no host directory: set FBWIDTH_DRIVE_D to the "
                "directory that stands for it, such as FBWIDTH_DRIVE_D=/srv/bbs/d",
                "fbwidth: area 3: cannot open the files list C:\\FILES\\NODIR\\files.bbs (" +
                    board.root() + "/FILES/NODIR/FILES.BBS): No such file or directory",
                "fbwidth: area 4: cannot open the files list D:\\OTHER\\files.bbs: drive D: has "
                "no host directory",
                "fbwidth: area 5: cannot open the files list C:\\FILES\\EMPTY\\files.bbs (" +
                    board.root() + "/FILES/EMPTY/FILES.BBS): No such file or directory",
            }));

  // With the drive given a directory the area is scanned, and the lines for it are gone.
  board.write("d/FILES/FILES.BBS", "x\r\n");
  board.write("d/OTHER/FILES.BBS", "y\r\n");
  RunResult mapped =
      board.run({"-iC:\\BBS", "-oREP.TXT"}, {{"FBWIDTH_DRIVE_D", board.root() + "/d"}});
  EXPECT_EQ(mapped.exit_status, 0);
  EXPECT_EQ(mapped.errors,
            lf_lines({"fbwidth: area 3: cannot open the files list C:\\FILES\\NODIR\\files.bbs (" +
                          board.root() + "/FILES/NODIR/FILES.BBS): No such file or directory",
                      "fbwidth: area 5: cannot open the files list C:\\FILES\\EMPTY\\files.bbs (" +
                          board.root() + "/FILES/EMPTY/FILES.BBS): No such file or directory"}));
}

// A board copied from a DOS disk and run the obvious way, drive C left at the host root:
// every area is "Directory not found", and the hint shows how to run it.
TEST(StandardError, NoAreaScannedHintsAtDriveC) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\FBWIDTH-NO\\A1\\");
  board.write("FBWIDTH-NO/A1/FILES.BBS", kLong61 + "\r\n");
  RunResult result =
      board.run({"-i" + board.root() + "/BBS", "-oREP.TXT"}, {{"FBWIDTH_DRIVE_C", ""}});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_NE(result.output.find("Directory not found: C:\\FBWIDTH-NO\\A1\\\r\n"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.errors,
            lf_lines({"fbwidth: area 1: cannot open the files list C:\\FBWIDTH-NO\\A1\\files.bbs "
                      "(/FBWIDTH-NO/A1/FILES.BBS): No such file or directory",
                      "fbwidth: hint: no area could be scanned. The area files name their "
                      "directories on the board's drives (C:\\FILES\\...), and drive C: is the "
                      "host directory /. For a board copied to /srv/bbs: cd /srv/bbs; "
                      "FBWIDTH_DRIVE_C=$PWD fbwidth -iBBS -oreport.txt"}));
  // Run as the hint says, the board is scanned and standard error stays empty.
  RunResult as_hinted = board.run({"-iBBS", "-oreport.txt"}, {{"FBWIDTH_DRIVE_C", "."}});
  EXPECT_EQ(as_hinted.exit_status, 0);
  EXPECT_NE(as_hinted.output.find(kLong61 + "\r\n"), std::string::npos) << as_hinted.output;
  EXPECT_EQ(as_hinted.errors, "");
}

// A files list saved by a Linux editor: without a carriage return it is one line; longer than
// the longest line it ends the run at step 820. Either way the hint names unix2dos.
TEST(StandardError, FilesListWithLineFeedsOnly) {
  const std::string hint =
      "fbwidth: hint: area 1: C:\\F\\files.bbs holds line feeds without carriage returns: it "
      "was saved by a Linux editor and reads as one long line; convert it with unix2dos";
  std::string long_list;
  while (long_list.size() < 40000)
    long_list += "FILE" + std::to_string(long_list.size()) + ".ZIP a file\n";
  const struct {
    const char* name;
    std::string files_list;
    int exit_status;
    std::vector<std::string> errors;
  } cases[] = {
      {"short", "A.ZIP one\nB.ZIP two\n", 0, {hint}},
      {"past the longest line",
       long_list,
       1,
       {"fbwidth: cannot read the files list C:\\F\\files.bbs: a line runs past 32766 bytes "
        "without a carriage return",
        hint}},
      {"one line without any line end", "A.ZIP one", 0, {}},
      {"carriage returns and line feeds", "A.ZIP one\r\nB.ZIP two\r\n", 0, {}},
      // One line that a carriage return ends, holding a line feed.
      {"a line feed and a carriage return at the end",
       "A.ZIP one\nB.ZIP two\r",
       0,
       {"fbwidth: hint: area 1: line 1 of C:\\F\\files.bbs ({C}/F/FILES.BBS) holds line feeds "
        "without carriage returns among lines that end with one: lines added by a Linux tool "
        "read as one long line there; convert the file with unix2dos"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.system_def();
    board.def_area(1, "C:\\F\\");
    board.write("F/FILES.BBS", c.files_list);
    RunResult result = board.run({"-iC:\\BBS", "-oREP.TXT"});
    EXPECT_EQ(result.exit_status, c.exit_status);
    std::string errors = lf_lines(c.errors);
    if (const std::size_t at = errors.find("{C}"); at != std::string::npos) {
      errors.replace(at, 3, board.root());
    }
    EXPECT_EQ(result.errors, errors);
  }
}

// A short area file (Error 62 at step 690) is named by its host path with the bytes the
// step reads, and by no host path of an earlier request that failed on its way to success
// (the report file was not there and was created); drive C is fine, so no hint of it.
TEST(StandardError, AShortAreaFileNamesItsHostPathAndTheBytesItNeeds) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\FILES\\A1\\", 150);  // one byte short of the head
  RunResult result = board.run({"-iC:\\BBS", "-oREP.TXT"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.output.find("Error 62 has occurred in line # 690 "), std::string::npos);
  EXPECT_EQ(result.errors, "fbwidth: cannot read the area file C:\\BBS\\system01.dat (" +
                               board.host_path("BBS/SYSTEM01.DAT") +
                               "): the file ends after 150 of the 151 bytes read\n");
}

}  // namespace
}  // namespace fbwidth::testing
