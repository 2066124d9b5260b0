// SPDX-License-Identifier: MIT
#include "command_run/command_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "output/screen.h"
#include "support/ending_signals_caught.h"
#include "support/fake_board.h"
#include "support/recording_output.h"

namespace fbwidth::command_run {
namespace {

using output::Colour;
using output::RecordingScreen;
using platform::DosStatus;

// A recording screen after whose statement of a given text the process sends itself a
// SIGINT.
class StoppingScreen : public RecordingScreen {
 public:
  void statement(std::initializer_list<output::Item> items, output::LineEnd line_end) override {
    RecordingScreen::statement(items, line_end);
    if (!stop_at.empty() && lines().back().text == stop_at) std::raise(SIGINT);
  }

  // The text after which the signal comes; empty: none.
  std::string stop_at;
};

// A board in the fake file services, run with a recording screen and a fake clock.
struct FakeBoard : platform::FakeBoardHost {
  StoppingScreen screen;
  int exit_status = -1;

  // A run of the command tail.
  int run(const std::string& tail = "-iC:\\BBS -oC:\\REP.TXT") {
    platform::Platform host = platform();
    exit_status = run_command_line(host, screen, tail);
    return exit_status;
  }
  std::string report() const { return files.contents("C:\\REP.TXT"); }
};

const std::string kLong61 = "A" + std::string(60, 'x');

// An ending signal is answered between two steps (between two lines in the scan): the
// report holds every whole line written before it, the channels are closed, and the run
// ends with 128 + the signal's number.
TEST(RunStop, EndingSignalStopsTheRunBetweenTwoSteps) {
  struct Case {
    const char* label;
    std::string stop_at;      // the screen statement after which the signal comes
    std::string report_ends;  // the report's last line, empty when it is not created
  };
  const std::string second = "B" + std::string(60, 'y');
  const Case cases[] = {
      {"before the report is opened", "Output path: C:\\REP.TXT", ""},
      {"in the scan, between two lines", kLong61, kLong61},
      {"in the scan, at the last line", second, second},
      {"after the scan", "# lines in FILES.BBS......: 3 ", second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeBoard board;
    board.area(1, "C:\\F\\");
    board.files.add_file("C:\\F\\FILES.BBS", kLong61 + "\r\n" + second + "\r\nshort\r\n");
    board.screen.stop_at = c.stop_at;
    {
      const test_support::EndingSignalsCaught caught;
      EXPECT_EQ(board.run(), 128 + SIGINT);
    }
    EXPECT_EQ(board.screen.lines().back().text, c.stop_at) << "a step after the signal";
    EXPECT_EQ(board.files.open_handles(), 0u);
    if (c.report_ends.empty()) {
      EXPECT_FALSE(board.files.exists("C:\\REP.TXT"));
      continue;
    }
    const std::string report = board.report();
    const std::string end = c.report_ends + "\r\n";
    ASSERT_GE(report.size(), end.size());
    EXPECT_EQ(report.substr(report.size() - end.size()), end) << report;
  }
}

TEST(ErrorTrap, HeldFilesListIsOpenedAgainWithDenyNoneSharing) {
  FakeBoard board;
  board.area(1, "C:\\F\\");
  // Two lines: a files list read as one line is looked at once more, for the hint on
  // standard error about line feeds without carriage returns.
  board.files.add_file("C:\\F\\FILES.BBS", kLong61 + "\r\nshort\r\n");
  board.files.set_held("C:\\F\\FILES.BBS");
  EXPECT_EQ(board.run(), kExitNormal);
  const auto opens = board.files.opens("C:\\F\\FILES.BBS");
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].sharing, platform::Sharing::kCompatibility);
  EXPECT_EQ(opens[1].sharing, platform::Sharing::kDenyNone);
  EXPECT_TRUE(board.screen.shows(kLong61));
  EXPECT_EQ(board.screen.colour_of(kLong61), output::kHighlightColour);
}

TEST(ErrorTrap, FailureOfTheSharedOpenIsNeverTrapped) {
  FakeBoard board;
  board.area(1, "C:\\F\\");
  board.files.add_file("C:\\F\\FILES.BBS", "x\r\n");
  board.files.fail_open("C:\\F\\FILES.BBS", {5, 32});
  board.files.fail_open("C:\\F\\FILES.BBS", {2, 0});
  EXPECT_EQ(board.run(), kExitStopped);
  EXPECT_TRUE(board.screen.shows("Error 53 has occurred in line # 802 ")) << board.screen.all();
}

TEST(ErrorTrap, RowsForMissingFiles) {
  FakeBoard board;
  board.area(2, "C:\\NOLIST\\");
  board.area(3, "C:\\NODIR\\");
  board.area(4, "C:\\NOLIST\\");  // a later failure is trapped again
  board.files.add_directory("C:\\NOLIST");
  EXPECT_EQ(board.run(), kExitNormal);
  const std::string report = board.report();
  EXPECT_NE(report.find("Processing area: 2 C:\\NOLIST\\files.bbs\r\n"
                        "FILES.BBS not found in: C:\\NOLIST\\\r\n"
                        "Processing area: 3 C:\\NODIR\\files.bbs\r\n"
                        "Directory not found: C:\\NODIR\\\r\n"
                        "Processing area: 4 C:\\NOLIST\\files.bbs\r\n"
                        "FILES.BBS not found in: C:\\NOLIST\\\r\n"
                        "End of Processing:  "),
            std::string::npos)
      << report;
  EXPECT_EQ(board.screen.colour_of("FILES.BBS not found in: "), output::kErrorColour);
  EXPECT_EQ(board.screen.colour_of("Directory not found: "), output::kErrorColour);
  // The error colour stays after the resume at 960 until step 760 or 970 sets another.
  EXPECT_EQ(board.screen.colour_of("Processing area: 3"), output::kNormalColour);
  EXPECT_EQ(board.screen.colour_of("# of file entries"), output::kNormalColour);
}

TEST(ErrorTrap, ReportFileRefusedEndsWithMessageAndBell) {
  FakeBoard board;
  board.files.add_file("C:\\REP.TXT", "");
  board.files.set_read_only("C:\\REP.TXT");
  EXPECT_EQ(board.run(), kExitStopped);
  const auto& lines = board.screen.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].text, "Directory not found for output file: C:\\REP.TXT");
  EXPECT_EQ(lines.back().text, "\a");
  EXPECT_EQ(board.report(), "");
}

TEST(ErrorTrap, NoConfigurationFile) {
  FakeBoard board;
  board.files.remove("C:\\BBS\\SYSTEM.DEF");
  EXPECT_EQ(board.run(), kExitStopped);
  const auto& lines = board.screen.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].text, "Cannot locate SYSTEM.??? file on input path.");
  EXPECT_EQ(lines[lines.size() - 2].colour, output::kErrorColour);
  EXPECT_EQ(lines.back().text, "\a");
  EXPECT_FALSE(board.files.exists("C:\\REP.TXT"));
}

TEST(ErrorTrap, CodesWithoutARowGiveTheGeneralErrorMessage) {
  struct Case {
    const char* name;
    const char* fail_name;
    DosStatus status;
    const char* message;
  };
  const Case cases[] = {
      {"SYSTEM.BBS refused", "C:\\BBS\\SYSTEM.BBS", {5, 0}, "Error 75 has occurred in line # 520 "},
      {"SYSTEM.BBS held", "C:\\BBS\\SYSTEM.BBS", {5, 32}, "Error 70 has occurred in line # 520 "},
      {"SYSTEM.DEF refused", "C:\\BBS\\SYSTEM.DEF", {5, 0}, "Error 75 has occurred in line # 550 "},
      {"area file refused",
       "C:\\BBS\\SYSTEM01.DAT",
       {5, 0},
       "Error 75 has occurred in line # 680 "},
      {"files list refused", "C:\\F\\FILES.BBS", {5, 0}, "Error 75 has occurred in line # 800 "},
      // The host out of memory: never taken for a missing file.
      {"SYSTEM.BBS without memory",
       "C:\\BBS\\SYSTEM.BBS",
       {8, 0},
       "Error 7 has occurred in line # 520 "},
      {"report file without memory", "C:\\REP.TXT", {8, 0}, "Error 7 has occurred in line # 580 "},
      {"area file without memory",
       "C:\\BBS\\SYSTEM01.DAT",
       {8, 0},
       "Error 7 has occurred in line # 680 "},
      {"files list without memory",
       "C:\\F\\FILES.BBS",
       {8, 0},
       "Error 7 has occurred in line # 800 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board;
    board.area(1, "C:\\F\\");
    board.files.add_file("C:\\F\\FILES.BBS", "x\r\n");
    board.files.fail_open(c.fail_name, c.status);
    EXPECT_EQ(board.run(), kExitStopped);
    const auto& lines = board.screen.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].text, c.message) << board.screen.all();
    EXPECT_EQ(lines[lines.size() - 2].colour, output::kErrorColour);
    EXPECT_EQ(lines.back().text, "Send netmail to the author with details.");
  }
}

TEST(ErrorTrap, ReadFailuresOfTheFilesList) {
  FakeBoard board;
  board.area(1, "C:\\F\\");
  board.files.add_file("C:\\F\\FILES.BBS", "x\r\n");
  board.files.fail_reads("C:\\F\\FILES.BBS", {5, 33});
  EXPECT_EQ(board.run(), kExitStopped);
  EXPECT_TRUE(board.screen.shows("Error 70 has occurred in line # 810 ")) << board.screen.all();
}

// A directory text of exactly 40 characters, so that two areas' report lines cross the
// 512 bytes of the report buffer inside the second area's trap line.
const std::string kDirectory40 = "C:\\" + std::string(36, 'D') + "\\";

TEST(ErrorTrap, ReportWriteFailingInsideTheTrapGivesTheFatalReport) {
  struct Case {
    bool directory_exists;
    const char* report_line;
  };
  const Case cases[] = {
      {true, "\r\nPath/File access error in line 1080 of module FBWIDTH  at address 0438:004B\r\n"},
      {false,
       "\r\nPath/File access error in line 1110 of module FBWIDTH  at address 0456:004B\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report_line);
    FakeBoard board;
    board.area(1, kDirectory40);
    board.area(2, kDirectory40);
    if (c.directory_exists) board.files.add_directory(kDirectory40);
    board.files.add_file("C:\\REP.TXT", "");
    board.files.fail_writes("C:\\REP.TXT", {29, 0});
    EXPECT_EQ(board.run(), kExitStopped);
    EXPECT_EQ(board.terminal.output(), c.report_line) << board.screen.all();
    EXPECT_EQ(board.keyboard.waits(), 0) << "no key prompt without a terminal";
  }
}

TEST(ErrorTrap, ReportWriteFailingAtTheEndOfRunGivesTheFatalReport) {
  FakeBoard board;
  board.files.add_file("C:\\REP.TXT", "");
  board.files.fail_writes("C:\\REP.TXT", {29, 0});
  EXPECT_EQ(board.run(), kExitStopped);
  EXPECT_TRUE(board.screen.shows("All done folks!"));
  EXPECT_EQ(board.terminal.output(),
            "\r\nPath/File access error in line 1050 of module FBWIDTH  at address 041A:004B\r\n");
}

TEST(ErrorTrap, DiskFullWhileLongEntriesAreWritten) {
  FakeBoard board;
  board.area(1, "C:\\F\\");
  std::string list;
  for (int i = 0; i < 20; ++i) list += kLong61 + "\r\n";
  board.files.add_file("C:\\F\\FILES.BBS", list);
  board.files.add_file("C:\\REP.TXT", "");
  board.files.set_space_left(100);
  EXPECT_EQ(board.run(), kExitStopped);
  EXPECT_TRUE(board.screen.shows("Error 61 has occurred in line # 940 ")) << board.screen.all();
  EXPECT_EQ(board.terminal.output(), "") << "the channel was closed by the full disk";
}

TEST(ErrorTrap, FailureInTheSeparatorCarries1160) {
  FakeBoard board;
  board.area(1, "\\AB\\");  // an invalid path: two report lines of 88 bytes in all
  board.files.add_file("C:\\REP.TXT", "");
  board.files.set_space_left(0);
  EXPECT_EQ(board.run(), kExitStopped);
  EXPECT_TRUE(board.screen.shows("Error 61 has occurred in line # 1160 ")) << board.screen.all();
  EXPECT_TRUE(board.screen.shows("End of Processing:  12-20-2026  10:00:00"));
}

TEST(CommandLineColours, LinesAfterAShortTokenAreInTheErrorColour) {
  FakeBoard board;
  EXPECT_EQ(board.run("-iC:\\BBS -l5 -oC:\\REP.TXT"), kExitCommandLine);
  EXPECT_EQ(board.screen.colour_of("Send feedback to: "), output::kNormalColour);
  EXPECT_EQ(board.screen.colour_of("Input path : "), output::kNormalColour);
  EXPECT_EQ(board.screen.colour_of("Line Length:"), output::kNormalColour);
  EXPECT_EQ(board.screen.colour_of("Command line incomplete"), output::kErrorColour);
  EXPECT_EQ(board.screen.colour_of("Output path: "), output::kErrorColour);
  EXPECT_EQ(board.screen.colour_of("Please correct errors"), output::kErrorColour);
  EXPECT_FALSE(board.files.exists("C:\\REP.TXT"));
}

TEST(CommandLineColours, AcceptedCommandLineContinuesInTheErrorColour) {
  FakeBoard board;
  board.area(1, "\\NODRIVE\\");
  EXPECT_EQ(board.run(), kExitNormal);
  EXPECT_EQ(board.screen.colour_of("Find FILES.BBS lines over"), output::kNormalColour);
  // Step 430 sets the error colour; the separator at 1160 sets the normal one again.
  EXPECT_EQ(board.screen.colour_of("-"), output::kNormalColour);
  EXPECT_EQ(board.screen.colour_of("Processing area: 1"), output::kNormalColour);
  EXPECT_EQ(board.screen.colour_of("Invalid path to FILES.BBS for Area"), output::kErrorColour);
  EXPECT_EQ(board.screen.colour_of("# lines in FILES.BBS"), output::kNormalColour);
}

TEST(RunSequence, ElapsedTimeWithAFakeClock) {
  using platform::LocalTime;
  struct Case {
    LocalTime start;
    LocalTime end;
    const char* elapsed;
  };
  const Case cases[] = {
      {{2026, 12, 20, 23, 59, 50, 0}, {2026, 12, 21, 0, 0, 10, 0}, "Elapsed time: 20 seconds"},
      {{2026, 12, 20, 10, 0, 0, 20}, {2026, 12, 20, 10, 0, 0, 40}, "Elapsed time: 0 seconds"},
      {{2026, 12, 20, 23, 59, 59, 60}, {2026, 12, 21, 0, 0, 3, 0}, "Elapsed time: 3 seconds"},
      {{2026, 12, 20, 10, 0, 0, 0}, {2026, 12, 20, 10, 2, 5, 0}, "Elapsed time: 125 seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    FakeBoard board;
    board.clock = platform::FakeClock(c.start);
    board.clock.push(c.start);  // steps 170, 180 and 600 read the start
    board.clock.push(c.start);
    board.clock.push(c.end);  // steps 980, 990 and 1010 read the end
    EXPECT_EQ(board.run(), kExitNormal);
    EXPECT_TRUE(board.screen.shows(c.elapsed)) << board.screen.all();
    EXPECT_NE(board.report().find(std::string(c.elapsed) + "\r\n"), std::string::npos);
  }
}

TEST(RunSequence, BoardWithoutUsableAreasStillWritesTheWholeBlock) {
  FakeBoard board;
  EXPECT_EQ(board.run(), kExitNormal);
  EXPECT_EQ(board.report(),
            "Send feedback to: the fbwidth project, see Feedback in its README\r\n"
            "Begin Processing:  12-20-2026  10:00:00   Version 1.0\r\n"
            "Find FILES.BBS lines over 60 characters long.\r\n" +
                std::string(78, '-') +
                "\r\n"
                "End of Processing:  12-20-2026  10:00:00\r\n"
                "# of file entries too long: 0 \r\n"
                "# lines in FILES.BBS......: 0 \r\n"
                "Elapsed time: 0 seconds\r\n" +
                std::string(78, '-') + "\r\n");
  EXPECT_EQ(board.screen.lines().back().text, "All done folks!");
  // Every area number of the SYSTEM.DEF layout was tried.
  EXPECT_EQ(board.files.opens("C:\\BBS\\SYSTEMFF.DAT").size(), 1u);
}

TEST(ErrorTrap, AReadFailureInAFilesListSurfacesAfterTheLinesBeforeIt) {
  static const struct {
    const char* description;
    std::int64_t fails_from;  // the read requests of area 4's list fail from this byte on
    int lines_read;           // the lines of area 4 read before the failure
    const char* message;
  } kCases[] = {
      {"at its first read", 0, 0, "Error 75 has occurred in line # 810 "},
      {"at a line's start", 6400, 100, "Error 75 has occurred in line # 810 "},
      {"inside a line", 6450, 101, "Error 75 has occurred in line # 820 "},
      {"at the end of the file", 300 * 64, 300, "Error 75 has occurred in line # 810 "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.description);
    FakeBoard board;
    const std::vector<std::string> entries = board.long_entry_areas(6, 300);
    board.files.set_read_piece(100);  // requests of 100 bytes: 64 of them are 6400 bytes
    board.files.fail_reads("C:\\F4\\FILES.BBS", {platform::kDosReadFault, 0}, c.fails_from);
    EXPECT_EQ(board.run(), kExitStopped);

    // The areas before, then area 4 up to the failure, then the general error message.
    std::vector<std::string> expected;
    for (int area = 1; area <= 4; ++area) {
      expected.push_back("Processing area: " + std::to_string(area) + " C:\\F" +
                         std::to_string(area) + "\\files.bbs");
      const auto first = entries.begin() + (area - 1) * 300;
      expected.insert(expected.end(), first, first + (area < 4 ? 300 : c.lines_read));
    }
    expected.push_back(c.message);
    expected.push_back("Send netmail to the author with details.");
    std::vector<std::string> shown;
    bool in_areas = false;
    for (const auto& line : board.screen.lines()) {
      if (line.text.rfind("Processing area: 1 ", 0) == 0) in_areas = true;
      if (in_areas) shown.push_back(line.text);
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(board.files.open_handles(), 0u);
  }
}

// The list form over the same board: a failed read keeps the lines listed before it, the
// areas after it are all listed, the run ends with status 2 and no report is written.

}  // namespace
}  // namespace fbwidth::command_run
