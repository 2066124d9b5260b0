// SPDX-License-Identifier: MIT
// Whole runs over boards made in temporary directories: the exact redirected screen stream,
// the exact report file and the exit status.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board.h"

namespace fbwidth::testing {
namespace {

using namespace std::string_literals;

// Binding a reference reads nothing from the string in the header, so it does not matter which of
// the two is initialized first.
const std::string& kFeedback = kFeedbackLine;

// Runs the board with the usual command line and checks the whole screen and report, and
// the standard error: empty for a clean run.
void expect_run(const Board& board, const Expected& expected,
                std::vector<std::string> arguments = {"-iC:\\BBS", "-oREP.TXT"}) {
  // The run starts in the board's root, so REP.TXT lands there, and it is read back under its
  // lower-case name because the host's file names keep their case. The report is compared whole
  // and runs append to it, so a board gets one call of this function; a second would find two
  // blocks.
  RunResult result = board.run(arguments);
  EXPECT_EQ(without_clock(result.output), expected_screen(expected));
  EXPECT_EQ(without_clock(board.read("rep.txt")), expected_report(expected));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, lf_lines(expected.errors));
}

const std::string kLong61 = "A" + std::string(60, 'x');  // one character over the default

// Area 10 gives two lines, and areas 16 and 255 one each, hence 4 lines; the 61 and 64 character
// entries are the 2 long ones. Area 16 has nothing to report and still shows its processing line.
TEST(Board, SystemDefLayoutWithAreas10_16And255) {
  Board board;
  board.system_def();
  board.def_area(10, "C:\\FILES\\A10\\");
  board.def_area(16, "C:\\FILES\\A16\\");
  board.def_area(255, "C:\\FILES\\A255\\");
  board.write("FILES/A10/FILES.BBS", kLong61 + "\r\nshort\r\n");
  board.write("FILES/A16/FILES.BBS", "short\r\n");
  board.write("FILES/A255/FILES.BBS", "Z" + std::string(63, 'z') + "\r\n");
  Expected e = shown_and_reported(
      {processing(10, "C:\\FILES\\A10\\files.bbs"), kLong61,
       processing(16, "C:\\FILES\\A16\\files.bbs"), processing(255, "C:\\FILES\\A255\\files.bbs"),
       "Z" + std::string(63, 'z')},
      2, 4);
  expect_run(board, e);
}

// Both layouts have a valid area file here. The expected lines name areas 7 and 99 and leave out
// area 1, which shows that the two layouts are not merged. The empty list of area 99 adds its
// processing line and nothing to the counts.
TEST(Board, SystemBbsIsTakenBeforeSystemDef) {
  Board board;
  board.system_bbs();
  board.system_def();
  board.bbs_area(7, "C:\\FILES\\AREA7\\");
  board.bbs_area(99, "C:\\FILES\\AREA99\\");
  board.def_area(1, "C:\\FILES\\DEF\\");
  board.write("FILES/AREA7/FILES.BBS", kLong61 + "\r\n");
  board.write("FILES/AREA99/FILES.BBS", "");
  Expected e = shown_and_reported({processing(7, "C:\\FILES\\AREA7\\files.bbs"), kLong61,
                                   processing(99, "C:\\FILES\\AREA99\\files.bbs")},
                                  1, 1);
  expect_run(board, e);
}

TEST(Board, HostNamesInAnyLetterCase) {
  Board board;
  // The names are spelled unlike the paths that reach them: the command line says BBS, and the
  // area file says files\a3 where the host has Files/A3. On a case-sensitive host the run must
  // match each part of the path without regard to case.
  board.write("bbs/system.def", "");
  // Built by hand, to choose the letter case of the file name. The path begins after 130 bytes,
  // and the 12 path characters and 20 NULs bring the file to 162 bytes, past the 151 that the head
  // needs.
  board.write("bbs/system03.dat",
              std::string(130, ' ') + "C:\\files\\a3\\" + std::string(20, '\0'));
  board.write("Files/A3/files.bbs", kLong61 + "\r\n");
  // The path is shown in the letter case of the area file, not in that of the host directory.
  Expected e = shown_and_reported({processing(3, "C:\\files\\a3\\files.bbs"), kLong61}, 1, 1);
  expect_run(board, e);
}

TEST(Board, PathTextCases) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\FILES\\AREA7\\");              // then NULs
  board.def_area(2, "C:\\");                            // the root of the drive
  board.def_area(3, "NOBACKSLASH");                     // skipped silently
  board.def_area(4, "\\FILES\\");                       // invalid path
  board.def_area(5, "C:\\BBS\\FILES\\UPLOADS\\NEW\\");  // 25 characters, used whole
  // The s suffix gives the string its full length; a plain literal would end at the NUL and the
  // bytes after it would never reach the area file.
  board.def_area(6, "C:\\FILES\\SIX\\\0C:\\JUNK\\"s);   // bytes after the NUL are ignored
  board.write("FILES/AREA7/FILES.BBS", "one\r\n");
  board.write("FILES.BBS", "two\r\n");
  board.write("BBS/FILES/UPLOADS/NEW/FILES.BBS", "three\r\n");
  board.write("FILES/SIX/FILES.BBS", "four\r\n");
  // Area 3 is absent altogether, while area 4 shows its processing line and then the message. The
  // 4 lines come from areas 1, 2, 5 and 6, with one each.
  Expected e =
      shown_and_reported({processing(1, "C:\\FILES\\AREA7\\files.bbs"),
                          processing(2, "C:\\files.bbs"), processing(4, "\\FILES\\files.bbs"),
                          "Invalid path to FILES.BBS for Area 4 : \\FILES\\files.bbs",
                          processing(5, "C:\\BBS\\FILES\\UPLOADS\\NEW\\files.bbs"),
                          processing(6, "C:\\FILES\\SIX\\files.bbs")},
                         0, 4);
  // The invalid path is explained on standard error as well, yet the run goes on to areas 5 and 6
  // and ends with status 0, which expect_run checks.
  e.errors = {
      "fbwidth: area 4: the files list path \\FILES\\files.bbs names no drive: an area's "
      "directory begins with its drive letter and a colon"};
  expect_run(board, e);
}

TEST(Board, ShortAreaFileEndsTheRunAt690) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\FILES\\A1\\");
  board.write("FILES/A1/FILES.BBS", kLong61 + "\r\n");
  // The short file belongs to the second area, so that the first is already scanned and reported
  // when the error ends the run.
  board.def_area(2, "C:\\FILES\\A2\\", 150);  // one byte short of the head
  RunResult result = board.run({"-iC:\\BBS", "-oREP.TXT"});
  const std::string screen = without_clock(result.output);
  EXPECT_NE(screen.find(crlf_lines({kLong61, "Error 62 has occurred in line # 690 ",
                                    "Send netmail to the author with details."})),
            std::string::npos)
      << screen;
  // The last 42 characters are the 40 of the sentence and its line end, so nothing, not even the
  // closing lines of a normal run, follows the error.
  EXPECT_EQ(screen.substr(screen.size() - 42), "Send netmail to the author with details.\r\n");
  // The report stops after the entry of area 1: it has no closing separator, counts or end line,
  // and the error is not written to it.
  EXPECT_EQ(without_clock(board.read("rep.txt")),
            crlf_lines({kFeedback, "Begin Processing:  MM-DD-YYYY  HH:MM:SS   Version 1.0",
                        "Find FILES.BBS lines over 60 characters long.", separator(),
                        processing(1, "C:\\FILES\\A1\\files.bbs"), kLong61}));
  EXPECT_EQ(result.exit_status, 1);
}

TEST(Board, LengthRule) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\F\\");
  // With one capital letter before it this makes exactly 60 counted characters, the longest entry
  // that is not reported.
  const std::string x59(59, 'x');
  const std::vector<std::string> reported = {
      kLong61, "B\t" + std::string(60, 'x'),    // 1 tab: 61 printable
      "C" + std::string(60, 'x') + "\xE9\xE9",  // high bytes do not count: 61 printable
      "Q" + std::string(100, 'q'),              // over 80 characters
  };
  // The first three quarters or so fail on their first byte: they are 61 bytes long and would be
  // over the limit if they began with a capital letter. The two tab and byte 126 cases begin with
  // a capital and are 62 bytes long, but only 60 of those count.
  const std::vector<std::string> not_reported = {
      "A" + x59,                      // exactly 60
      "a" + std::string(60, 'x'),     // lower case
      "-" + std::string(60, 'x'),     // dash
      " " + std::string(60, 'x'),     // blank
      "1" + std::string(60, 'x'),     // digit
      "\x80" + std::string(60, 'x'),  // byte 128
      "B\t\t" + x59,                  // 2 tabs: 60 printable
      "D~\x7f" + x59,                 // bytes 126 and 127 do not count
  };
  std::string files;
  for (const auto& line : not_reported) files += line + "\r\n";
  for (const auto& line : reported) files += line + "\r\n";
  board.write("F/FILES.BBS", files);
  // The lines that must not appear come first in the file, so the expected area is its processing
  // line and then the 4 reported entries in file order; 8 and 4 make the 12 lines.
  std::vector<std::string> areas = {processing(1, "C:\\F\\files.bbs")};
  areas.insert(areas.end(), reported.begin(), reported.end());
  expect_run(board, shown_and_reported(areas, 4, 12));
}

TEST(Board, LineFeedOnlyFileIsOneLine) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\F\\");
  // No part is over the limit alone, with 36, 35 and 5 characters. Read as one line they make 76
  // printable characters after a capital A, so the whole text is one long entry.
  const std::string content =
      "Alpha " + std::string(30, 'a') + "\nBeta " + std::string(30, 'b') + "\nGamma\n";
  board.write("F/FILES.BBS", content);
  Expected e;
  // On the screen each line feed of the entry is a line end; the report keeps it as read.
  e.screen_areas = {processing(1, "C:\\F\\files.bbs"), "Alpha " + std::string(30, 'a'),
                    "Beta " + std::string(30, 'b'), "Gamma", ""};
  e.report_areas = {processing(1, "C:\\F\\files.bbs"), content};
  e.long_entries = 1;
  e.lines = 1;
  e.errors = {
      "fbwidth: hint: area 1: C:\\F\\files.bbs holds line feeds without carriage returns: it "
      "was saved by a Linux editor and reads as one long line; convert it with unix2dos"};
  expect_run(board, e);
}

TEST(Board, MissingFilesListAndMissingDirectory) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\FILES\\EMPTYDIR\\");
  board.def_area(2, "C:\\FILES\\NODIR\\");
  board.make_directory("FILES/EMPTYDIR");
  RunResult result = board.run({"-iC:\\BBS", "-oREP.TXT"});
  const std::string screen = without_clock(result.output);
  EXPECT_NE(screen.find(crlf_lines({processing(1, "C:\\FILES\\EMPTYDIR\\files.bbs"),
                                    "FILES.BBS not found in: C:\\FILES\\EMPTYDIR\\",
                                    processing(2, "C:\\FILES\\NODIR\\files.bbs"),
                                    "Directory not found: C:\\FILES\\NODIR\\"})),
            std::string::npos)
      << screen;
  // The lines are joined into one text, so the match also requires that the end line directly
  // follows the last message, with no separator or counts between them when no area was scanned.
  // That differs from a normal block, which is why expect_run is not used.
  EXPECT_NE(without_clock(board.read("rep.txt"))
                .find(crlf_lines({processing(1, "C:\\FILES\\EMPTYDIR\\files.bbs"),
                                  "FILES.BBS not found in: C:\\FILES\\EMPTYDIR\\",
                                  processing(2, "C:\\FILES\\NODIR\\files.bbs"),
                                  "Directory not found: C:\\FILES\\NODIR\\",
                                  "End of Processing:  MM-DD-YYYY  HH:MM:SS"})),
            std::string::npos);
  EXPECT_EQ(result.exit_status, 0);
  // Both areas fail to open with the same system error here, while the screen and report tell a
  // missing list from a missing directory. The host path ends in FILES.BBS though the drive path
  // is shown in lower case.
  EXPECT_EQ(
      result.errors,
      lf_lines({"fbwidth: area 1: cannot open the files list C:\\FILES\\EMPTYDIR\\files.bbs (" +
                    board.root() + "/FILES/EMPTYDIR/FILES.BBS): No such file or directory",
                "fbwidth: area 2: cannot open the files list C:\\FILES\\NODIR\\files.bbs (" +
                    board.root() + "/FILES/NODIR/FILES.BBS): No such file or directory",
                "fbwidth: hint: no area could be scanned. The area files name their "
                "directories on the board's drives (C:\\FILES\\...), and drive C: is the "
                "host directory " +
                    board.root() +
                    ". For a board copied to /srv/bbs: cd /srv/bbs; FBWIDTH_DRIVE_C=$PWD "
                    "fbwidth -iBBS -oreport.txt"}));
}

TEST(Board, FilesListLockedByAnotherProcessIsScannedWithoutMessage) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\F\\");
  board.write("F/FILES.BBS", kLong61 + "\r\n");
  const int fd = open(board.host_path("F/FILES.BBS").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The lock is advisory and belongs to this open descriptor, so it has to stay open until the run
  // is over; closing it earlier would release the lock and the test would prove nothing.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  Expected e = shown_and_reported({processing(1, "C:\\F\\files.bbs"), kLong61}, 1, 1);
  expect_run(board, e);
  close(fd);
}

TEST(Board, EmptyFilesAndLimitsOfZeroAndBelow) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\EMPTY\\");
  board.def_area(2, "C:\\CTRLZ\\");
  board.def_area(3, "C:\\LINES\\");
  board.write("EMPTY/FILES.BBS", "");
  // The control-Z is the first byte and ends the text there, so the long entry behind it is
  // neither counted nor reported.
  board.write("CTRLZ/FILES.BBS", "\x1a" + kLong61 + "\r\n");
  // Five lines: Ab, an empty one, b, a single NUL, and Z without a line end. The s suffix keeps
  // the NUL and what follows it. Just Ab and Z begin with a capital letter, so the others stay out
  // even under a limit of -5, which an empty line exceeds.
  board.write("LINES/FILES.BBS", "Ab\r\n\r\nb\r\n\0\r\nZ"s);
  for (const std::string limit : {"00", "-5"}) {
    SCOPED_TRACE(limit);
    Expected e = shown_and_reported(
        {processing(1, "C:\\EMPTY\\files.bbs"), processing(2, "C:\\CTRLZ\\files.bbs"),
         processing(3, "C:\\LINES\\files.bbs"), "Ab", "Z"},
        2, 5);
    // A number that is not negative is shown with a blank in the place of its sign, so 00 becomes
    // " 0 " and -5 becomes "-5 ".
    e.options.push_back("Line Length:" + std::string(limit == "00" ? " 0 " : "-5 "));
    e.limit_line = "Find FILES.BBS lines over" + std::string(limit == "00" ? " 0 " : "-5 ") +
                   "characters long.";
    RunResult result = board.run({"-iC:\\BBS", "-oREP.TXT", "-l" + limit});
    EXPECT_EQ(without_clock(result.output), expected_screen(e));
    EXPECT_EQ(result.exit_status, 0);
    const std::string report = without_clock(board.read("rep.txt"));
    // Both limits run on one board and the second block is appended to the first, so the expected
    // block is compared with the end of the file.
    EXPECT_EQ(report.substr(report.size() - expected_report(e).size()), expected_report(e));
  }
}

TEST(Board, CountsAddUpOverAreasAndRunsAppendBlocks) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\A\\");
  board.def_area(2, "C:\\B\\");
  board.write("A/FILES.BBS", kLong61 + "\r\nx\r\ny\r\n");
  board.write("B/FILES.BBS", kLong61 + "\r\n" + kLong61 + "\r\nlast line without end");
  // Three lines in each area make 6, with the unended last line of area 2 counted; the long
  // entries are 1 and 2.
  Expected e = shown_and_reported({processing(1, "C:\\A\\files.bbs"), kLong61,
                                   processing(2, "C:\\B\\files.bbs"), kLong61, kLong61},
                                  3, 6);
  expect_run(board, e);
  RunResult second = board.run({"-iC:\\BBS", "-oREP.TXT"});
  EXPECT_EQ(second.exit_status, 0);
  EXPECT_EQ(without_clock(board.read("rep.txt")), expected_report(e) + expected_report(e));
}

TEST(Board, RelativeInputPathAndLowerCaseReportName) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\A\\");
  board.write("A/FILES.BBS", kLong61 + "\r\n");
  Expected e = shown_and_reported({processing(1, "C:\\A\\files.bbs"), kLong61}, 1, 1);
  // The output path is shown in upper case although it was given in lower case, and its forward
  // slash is kept. The relative paths are resolved from the board's root, where the run starts.
  e.options = {"Input path : BBS", "Output path: OUT/REPORT.TXT"};
  // The run does not make the report's directory; a missing one ends it with error 76.
  board.make_directory("out");
  RunResult result = board.run({"-iBBS", "-oout/report.txt"});
  EXPECT_EQ(without_clock(result.output), expected_screen(e));
  EXPECT_EQ(without_clock(board.read("out/report.txt")), expected_report(e));
  EXPECT_EQ(result.exit_status, 0);
}

TEST(Board, StopsBeforeTheReportFile) {
  struct Case {
    const char* name;
    bool system_file;
    std::string input;
    std::string output;
    std::string last_lines;
  };
  const Case cases[] = {
      {"no configuration file", false, "C:\\BBS", "REP.TXT",
       "Cannot locate SYSTEM.??? file on input path.\r\n\x07"},
      {"no input directory", false, "C:\\NOWHERE", "REP.TXT",
       "Error 76 has occurred in line # 520 \r\nSend netmail to the author with details.\r\n"},
      {"report in a missing directory", true, "C:\\BBS", "C:\\NODIR\\REP.TXT",
       "Error 76 has occurred in line # 580 \r\nSend netmail to the author with details.\r\n"},
      {"report name is a directory", true, "C:\\BBS", "C:\\BBS",
       "Directory not found for output file: C:\\BBS\r\n\x07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    // BBS exists in every case, so a case without a system file fails for that alone, and the last
    // case has a directory to name as its report.
    board.make_directory("BBS");
    if (c.system_file) board.system_def();
    RunResult result = board.run({"-i" + c.input, "-o" + c.output});
    const std::string limit = "Find FILES.BBS lines over 60 characters long.\r\n";
    // Everything after the limit line is compared, so no separator or area line may come before
    // the message. No clock text occurs there, and the output needs no masking.
    EXPECT_EQ(result.output.substr(result.output.find(limit) + limit.size()), c.last_lines);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_FALSE(board.exists("rep.txt"));
  }
}

}  // namespace
}  // namespace fbwidth::testing
