// SPDX-License-Identifier: MIT
// Runs of the binary where it meets the host: closed standard descriptors, the file-size
// limit, a full disk, ending signals and memory that runs out before the run starts.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "small_filesystem.h"
#include "support/lock_holder.h"

namespace fbwidth::testing {
namespace {

// The environment of a run that may be traced: a sanitized build's leak check cannot work
// under a tracer, and would end the run with status 1 after it finished.
const std::map<std::string, std::string> kNoLeakCheck = {{"ASAN_OPTIONS", "detect_leaks=0"}};

const std::string kEntry70 = "A" + std::string(69, 'x');
const std::string kNetmail = "Send netmail to the author with details.";

std::string error_line(int code, int step) {
  return "Error " + std::to_string(code) + " has occurred in line # " + std::to_string(step) + " ";
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// One line of a run's report block and the step that writes it; the clock texts have the
// lengths of the real ones, so byte positions before the elapsed line are exact.
struct BlockLine {
  std::string text;
  int step = 0;
};

// A board of `areas` areas, each FILES.BBS holding one long entry of 70 characters, and the
// lines of its report block with their steps.
std::vector<BlockLine> one_entry_areas(const Board& board, int areas) {
  board.system_def();
  std::vector<BlockLine> lines;
  for (const std::string& line : report_head(Expected{})) {
    lines.push_back({line, lines.size() < 3 ? 590 + 10 * static_cast<int>(lines.size()) : 1160});
  }
  for (int area = 1; area <= areas; ++area) {
    char directory[16];
    std::snprintf(directory, sizeof directory, "A%03d", area);
    board.def_area(area, "C:\\F\\" + std::string(directory) + "\\");
    board.write("F/" + std::string(directory) + "/FILES.BBS", kEntry70 + "\r\n");
    lines.push_back({processing(area, "C:\\F\\" + std::string(directory) + "\\files.bbs"), 770});
    lines.push_back({kEntry70, 940});
  }
  return lines;
}

// The block's bytes and the index of the line that holds byte `at` of it.
std::string block_text(const std::vector<BlockLine>& lines) {
  std::string text;
  for (const BlockLine& line : lines) text += line.text + "\r\n";
  return text;
}

std::size_t line_holding(const std::vector<BlockLine>& lines, std::size_t at) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    end += lines[i].text.size() + 2;
    if (at < end) return i;
  }
  return lines.size();
}

// The screen of a one-entry-areas run stopped by a failure in the report line `failed`:
// the screen shows each area's lines before its report line is written.
std::string screen_until(const std::vector<BlockLine>& lines, std::size_t failed, int code) {
  std::vector<std::string> screen = screen_head(Expected{});
  for (std::size_t i = 4; i <= failed && i < lines.size(); ++i) screen.push_back(lines[i].text);
  screen.push_back(error_line(code, lines[failed].step));
  screen.push_back(kNetmail);
  return crlf_lines(screen);
}

// With a standard descriptor closed, the run's files must not take its number: the report
// stays the block of a normal run, and nothing of the screen lands in it.
TEST(Seams, ClosedStandardDescriptorsLeaveTheReportAsInANormalRun) {
  const std::vector<std::vector<int>> kClosed = {{0}, {1}, {2}, {1, 2}, {0, 1, 2}};
  constexpr int kEntries = 2000;
  for (const std::vector<int>& closed : kClosed) {
    std::string label = "closed:";
    for (int fd : closed) label += " " + std::to_string(fd);
    SCOPED_TRACE(label);
    Board board;
    board.system_def();
    board.def_area(1, "C:\\F\\");
    // More screen text than the screen buffer holds, so that it is written out mid-run.
    std::string files_list;
    for (int entry = 0; entry < kEntries; ++entry) files_list += kEntry70 + "\r\n";
    board.write("F/FILES.BBS", files_list + "short\r\n");
    RunOptions options;
    options.closed_descriptors = closed;
    const RunResult run = board.run({"-iC:\\BBS", "-oREP.TXT"}, {}, "", options);
    Expected expected;
    expected.screen_areas = {processing(1, "C:\\F\\files.bbs")};
    expected.screen_areas.insert(expected.screen_areas.end(), kEntries, kEntry70);
    expected.report_areas = expected.screen_areas;
    expected.long_entries = kEntries;
    expected.lines = kEntries + 1;
    EXPECT_EQ(without_clock(board.read("rep.txt")), expected_report(expected));
    EXPECT_EQ(run.exit_status, 0);
    const bool screen_closed = std::find(closed.begin(), closed.end(), 1) != closed.end();
    EXPECT_EQ(without_clock(run.output), screen_closed ? "" : expected_screen(expected));
  }
}

// Past the file-size limit the write fails instead of the kernel ending the process: the
// report holds every byte the limit let in, and the run reports a full disk at the step
// whose bytes filled the 512-byte request.
TEST(Seams, FileSizeLimitIsADiskFullAtTheStepThatFilledTheRequest) {
  Board board;
  const std::vector<BlockLine> lines = one_entry_areas(board, 20);
  constexpr std::size_t kLimit = 1000;  // the second request is cut short
  RunOptions options;
  options.file_size_limit = kLimit;
  const RunResult run = board.run({"-iC:\\BBS", "-oREP.TXT"}, {}, "", options);
  const std::size_t failed = line_holding(lines, 2 * 512 - 1);
  ASSERT_LT(failed, lines.size());
  EXPECT_EQ(without_clock(run.output), screen_until(lines, failed, 61));
  EXPECT_EQ(without_clock(board.read("rep.txt")), block_text(lines).substr(0, kLimit));
  EXPECT_EQ(run.exit_status, 1);
}

// A full disk on a real file system of four pages: the failure surfaces at the step whose
// bytes filled the 512-byte request that did not fit, and every byte that fit is on disk,
// whether the free space ends at a request boundary or inside a request (an old report
// that leaves the free space mid-request).
TEST(Seams, FullDiskSurfacesAtTheStepThatFilledTheRequest) {
  struct Case {
    const char* label;
    std::size_t old_size;  // bytes of an old report already on the disk
    int step;              // the step whose bytes fill the request that does not fit
  };
  static const Case kCases[] = {
      {"free space ends at a request boundary, in a long entry", 0, 940},
      {"free space ends at a request boundary, in an area line", 9728, 770},
      {"free space ends inside a request, in a long entry", 100, 940},
      {"free space ends inside the first request, in an area line", 16000, 770},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    Board board;
    const std::vector<BlockLine> lines = one_entry_areas(board, 200);
    SmallFilesystem disk(board.host_path("OUT"), 16384);
    if (!disk.mounted()) GTEST_SKIP() << "no small file system for the full disk: " << disk.why();
    ASSERT_EQ(disk.capacity(), 16384u);
    const std::string old_report(c.old_size, 'o');
    board.write("OUT/rep.txt", old_report);

    const RunResult run = board.run({"-iC:\\BBS", "-oC:\\OUT\\REP.TXT"});
    const std::size_t fits = disk.capacity() - c.old_size;
    const std::size_t failed = line_holding(lines, (fits / 512 + 1) * 512 - 1);
    ASSERT_LT(failed, lines.size());
    EXPECT_EQ(lines[failed].step, c.step) << "the case meant another step";
    std::vector<std::string> screen_options = {"Input path : C:\\BBS",
                                               "Output path: C:\\OUT\\REP.TXT"};
    std::string screen = screen_until(lines, failed, 61);
    const std::string default_options = "Input path : C:\\BBS\r\nOutput path: REP.TXT\r\n";
    screen.replace(screen.find(default_options), default_options.size(),
                   crlf_lines(screen_options));
    EXPECT_EQ(without_clock(run.output), screen);
    const std::string report = board.read("OUT/rep.txt");
    ASSERT_EQ(report.size(), disk.capacity());
    EXPECT_EQ(report.substr(0, c.old_size), old_report);
    EXPECT_EQ(without_clock(report.substr(c.old_size)), block_text(lines).substr(0, fits));
    EXPECT_EQ(run.exit_status, 1);
  }
}

// An ending signal stops the run between two steps: the report block ends on a whole line
// and is the start of an uninterrupted run's block, the screen text so far is shown, and
// the process ends by the signal.
TEST(Seams, EndingSignalStopsTheRunBetweenTwoSteps) {
  std::string files_list;
  for (int entry = 0; entry < 200000; ++entry) files_list += kEntry70 + "\r\n";
  Expected whole;
  whole.screen_areas = {processing(1, "C:\\F\\files.bbs")};
  whole.screen_areas.insert(whole.screen_areas.end(), 200000, kEntry70);
  whole.report_areas = whole.screen_areas;
  whole.long_entries = whole.lines = 200000;
  const std::string whole_report = expected_report(whole);
  const std::string whole_screen = expected_screen(whole);

  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    Board board;
    board.system_def();
    board.def_area(1, "C:\\F\\");
    board.write("F/FILES.BBS", files_list);
    const auto started = board.start({"-iC:\\BBS", "-oREP.TXT"});
    ASSERT_TRUE(started->wait_for_output(kEntry70 + "\r\n"));
    ::kill(started->pid(), signal_number);
    const RunResult run = started->finish();

    EXPECT_EQ(run.exit_status, 128 + signal_number);
    const std::string report = without_clock(board.read("rep.txt"));
    EXPECT_TRUE(ends_with(report, "\r\n")) << "the block ends on half a line";
    EXPECT_GT(report.size(), crlf_lines(report_head(Expected{})).size()) << "nothing written";
    EXPECT_LT(report.size(), whole_report.size()) << "the run was not stopped";
    EXPECT_TRUE(starts_with(whole_report, report))
        << "the block is not an uninterrupted one's start";
    const std::string screen = without_clock(run.output);
    EXPECT_TRUE(ends_with(screen, "\r\n")) << "screen text lost";
    EXPECT_TRUE(starts_with(whole_screen, screen));
    // Every long entry in the report was shown before it was written.
    EXPECT_GE(screen.size() - crlf_lines(screen_head(Expected{})).size(),
              report.size() - crlf_lines(report_head(Expected{})).size());
  }
}

// A file of the board that is a host character device may never end: read, it is refused
// as a directory is (code 75) before anything is read from it, so the run ends; the report
// file on a device is still written.
TEST(Seams, CharacterDevicesAreNotReadAsFiles) {
  struct Case {
    const char* label;
    const char* link;  // the board's file that is a link to the device
    const char* device;
    int step;  // the step that refuses it, 0 for a normal end
  };
  static const Case kCases[] = {
      {"FILES.BBS of /dev/zero", "F/FILES.BBS", "/dev/zero", 800},
      {"FILES.BBS of /dev/urandom", "F/FILES.BBS", "/dev/urandom", 800},
      {"area file of /dev/zero", "BBS/SYSTEM01.DAT", "/dev/zero", 680},
      {"report file on /dev/null", "rep.txt", "/dev/null", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    Board board;
    board.system_def();
    if (std::string(c.link) != "BBS/SYSTEM01.DAT") board.def_area(1, "C:\\F\\");
    if (std::string(c.link) != "F/FILES.BBS") board.write("F/FILES.BBS", kEntry70 + "\r\n");
    board.make_directory("F");
    ASSERT_EQ(::symlink(c.device, board.host_path(c.link).c_str()), 0);
    const RunResult run = board.run({"-iC:\\BBS", "-oREP.TXT"});
    std::vector<std::string> screen = screen_head(Expected{});
    if (c.step == 800) screen.push_back(processing(1, "C:\\F\\files.bbs"));
    if (c.step != 0) {
      screen.push_back(error_line(75, c.step));
      screen.push_back(kNetmail);
      EXPECT_EQ(without_clock(run.output), crlf_lines(screen));
      EXPECT_EQ(run.exit_status, 1);
    } else {
      Expected expected;
      expected.screen_areas = {processing(1, "C:\\F\\files.bbs"), kEntry70};
      expected.long_entries = expected.lines = 1;
      EXPECT_EQ(without_clock(run.output), expected_screen(expected));
      EXPECT_EQ(run.exit_status, 0);
    }
  }
}

// A board of one area whose FILES.BBS holds `entries` long entries of 70 characters, and
// the run that scans it as it should end.
Expected long_entries_board(const Board& board, int entries) {
  board.system_def();
  board.def_area(1, "C:\\F\\");
  std::string files_list;
  for (int entry = 0; entry < entries; ++entry) files_list += kEntry70 + "\r\n";
  board.write("F/FILES.BBS", files_list);
  Expected expected;
  expected.screen_areas = {processing(1, "C:\\F\\files.bbs")};
  expected.screen_areas.insert(expected.screen_areas.end(), static_cast<std::size_t>(entries),
                               kEntry70);
  expected.report_areas = expected.screen_areas;
  expected.long_entries = expected.lines = entries;
  return expected;
}

// An ending signal while the screen's write waits on a pipe that nobody reads: the run
// stops without the reader, as after any ending signal. The report block ends on a whole
// line and is the start of an uninterrupted run's block; the screen stream that reached
// the pipe is the start of the whole stream; the process ends by the signal.
TEST(Seams, EndingSignalStopsARunBlockedOnAPipeNobodyReads) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    Board board;
    const Expected whole = long_entries_board(board, 200000);
    const auto started = board.start({"-iC:\\BBS", "-oREP.TXT"});
    ASSERT_TRUE(started->wait_until_blocked_writing()) << started->finish().errors;
    ASSERT_EQ(::kill(started->pid(), signal_number), 0);
    const RunResult run = started->finish_unread();

    EXPECT_EQ(run.exit_status, 128 + signal_number);
    const std::string report = without_clock(board.read("rep.txt"));
    EXPECT_TRUE(ends_with(report, "\r\n")) << "the block ends on half a line";
    EXPECT_GT(report.size(), crlf_lines(report_head(Expected{})).size()) << "nothing written";
    const std::string whole_report = expected_report(whole);
    EXPECT_LT(report.size(), whole_report.size()) << "the run was not stopped";
    EXPECT_TRUE(starts_with(whole_report, report))
        << "the block is not an uninterrupted one's start";
    EXPECT_FALSE(run.output.empty());
    EXPECT_TRUE(starts_with(expected_screen(whole), without_clock(run.output)))
        << "the screen stream has a gap";
    EXPECT_EQ(run.errors, "");
  }
}

// A standard output that takes nothing (/dev/full): the first failed write is told on
// standard error, once; a run keeps its exit status and report, `--help` and `--version`
// end with status 1.
TEST(Seams, AFailedWriteToStandardOutputIsToldOnce) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    int exit_status;
  };
  const Case kCases[] = {
      {"a run with more screen text than one write", {"-iC:\\BBS", "-oREP.TXT"}, 0},
      {"--help", {"--help"}, 1},
      {"--version", {"--version"}, 1},
  };
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full on this host";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    Board board;
    const Expected expected = long_entries_board(board, 5000);
    RunOptions options;
    options.output_path = "/dev/full";
    const RunResult run = board.run(c.arguments, {}, "", options);
    EXPECT_EQ(run.errors, "fbwidth: standard output: No space left on device\n");
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(without_clock(board.read("rep.txt")),
              c.exit_status == 0 ? expected_report(expected) : "");
  }
}

// A FILES.BBS that is the report file itself is read as far as it was when it was opened:
// each of its long entries is reported once, and the report grows by one block only.
TEST(Seams, TheReportReadAsAFilesListIsReadAsFarAsItWas) {
  struct Case {
    const char* label;
    bool link;           // FILES.BBS is a symbolic link to the report; else -o names it
    const char* report;  // the report file, from drive C's root
  };
  static const Case kCases[] = {
      {"FILES.BBS a link to the report", true, "rep.txt"},
      {"the report file named as the FILES.BBS", false, "F/FILES.BBS"},
  };
  constexpr int kEntries = 100;  // more than a 512-byte request: the report grows mid-scan
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    Board board;
    Expected expected = long_entries_board(board, kEntries);
    const std::string old = board.read("F/FILES.BBS");
    std::vector<std::string> arguments = {"-iC:\\BBS", "-oREP.TXT"};
    if (c.link) {
      board.write("rep.txt", old);
      std::filesystem::remove(board.host_path("F/FILES.BBS"));
      ASSERT_EQ(::symlink("../rep.txt", board.host_path("F/FILES.BBS").c_str()), 0);
    } else {
      arguments[1] = "-oC:\\F\\FILES.BBS";
      expected.options[1] = "Output path: C:\\F\\FILES.BBS";
    }
    const RunResult run = board.run(arguments);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(without_clock(run.output), expected_screen(expected));
    EXPECT_EQ(without_clock(board.read(c.report)), without_clock(old) + expected_report(expected));
  }
}

// The forms of the job over a board of one area whose files list is F/FILES.BBS; "{C}" in
// an argument stands for the board's root.
struct Form {
  const char* label;
  std::vector<std::string> arguments;

  std::vector<std::string> on(const Board& board) const {
    std::vector<std::string> placed = arguments;
    for (std::string& argument : placed) {
      if (argument.rfind("{C}", 0) == 0) argument.replace(0, 3, board.root());
    }
    return placed;
  }
};

const Form kForms[] = {
    {"the command-line run", {"-iC:\\BBS", "-oREP.TXT"}},
    {"the list form over the board", {"--list", "{C}/BBS"}},
    {"the list form over the list", {"--list", "{C}/F/FILES.BBS"}},
};

// A files list that another process appends to after its first read has reached the end
// it had then is read on until a read answers nothing: the run ends as on the grown list.
TEST(Seams, AListGrownWhileItIsReadIsReadToItsEnd) {
  const std::string head = "A" + std::string(60, 'x') + "\r\nshort\r\n";
  const std::string growth = "B" + std::string(69, 'y') + "\r\nlast\r\n";
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.label);
    Board board;
    board.system_def();
    board.def_area(1, "C:\\F\\");
    board.write("F/FILES.BBS", head);
    board.write("growth.txt", growth);
    const std::vector<std::string> arguments = form.on(board);
    RunOptions traced;
    traced.run_under = {FBWIDTH_GROW_WHILE_READ, board.host_path("F/FILES.BBS"),
                        board.host_path("growth.txt")};
    const Outcome grown = run_afresh(board, arguments, kNoLeakCheck, traced);
    if (grown.exit_status == 119) GTEST_SKIP() << "no tracing here: " << grown.errors;
    ASSERT_EQ(board.read("F/FILES.BBS"), head + growth) << "the list did not grow";
    const Outcome whole = run_afresh(board, arguments, kNoLeakCheck);
    EXPECT_TRUE(grown == whole) << "grown while read:\n"
                                << grown.screen << grown.errors << "\nwhole:\n"
                                << whole.screen << whole.errors;
    EXPECT_NE(grown.screen.find("B" + std::string(69, 'y')), std::string::npos) << grown.screen;
  }
}

// A files list that is a file of /proc, whose size is 0 and which answers a page or so a
// read, is read as a regular file holding the same bytes is: past its first page (the
// symbol table holds no carriage return, so it is one line over 32766 bytes).
TEST(Seams, AFileOfProcIsReadAsTheSameBytesInAFileAre) {
  const std::string host = "/proc/kallsyms";
  std::ifstream direct(host, std::ios::binary);
  std::ostringstream bytes;
  bytes << direct.rdbuf();
  if (!direct || bytes.str().size() <= 32766 + 4096) {
    GTEST_SKIP() << host << " cannot be read here, or is too small to show it";
  }
  Board board;
  board.system_def();
  board.def_area(1, "C:\\F\\");
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.label);
    std::filesystem::remove(board.host_path("F/FILES.BBS"));
    board.make_directory("F");
    ASSERT_EQ(::symlink(host.c_str(), board.host_path("F/FILES.BBS").c_str()), 0);
    const Outcome of_proc = run_afresh(board, form.on(board), kNoLeakCheck);
    std::filesystem::remove(board.host_path("F/FILES.BBS"));
    board.write("F/FILES.BBS", bytes.str());
    const Outcome of_file = run_afresh(board, form.on(board), kNoLeakCheck);
    EXPECT_EQ(of_proc.screen, of_file.screen);
    EXPECT_EQ(of_proc.report, of_file.report);
    EXPECT_EQ(of_proc.exit_status, of_file.exit_status) << of_proc.errors;
    EXPECT_NE(of_file.exit_status, 0);
  }
}

// Two runs on one report: the second meets the first's lock at step 580 and leaves the
// report as it is; the first goes on to write its whole block.
TEST(Seams, ASecondRunOnTheSameReportStopsAtItsOpen) {
  Board board;
  const Expected expected = long_entries_board(board, 50000);
  const auto first = board.start({"-iC:\\BBS", "-oREP.TXT"});
  ASSERT_TRUE(first->wait_for_output(kEntry70 + "\r\n"));  // past step 580
  // The report is read once the first run is stopped, not merely sent the signal.
  ASSERT_EQ(::kill(first->pid(), SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(first->pid(), &status, WUNTRACED), first->pid());
  ASSERT_TRUE(WIFSTOPPED(status));
  const std::string before = board.read("rep.txt");

  const RunResult second = board.run({"-iC:\\BBS", "-oREP.TXT"});
  std::vector<std::string> screen = screen_head(Expected{});
  screen.pop_back();  // the separator comes after the report's open
  screen.push_back(error_line(70, 580));
  screen.push_back(kNetmail);
  EXPECT_EQ(without_clock(second.output), crlf_lines(screen));
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_EQ(board.read("rep.txt"), before) << "the second run touched the report";

  ASSERT_EQ(::kill(first->pid(), SIGCONT), 0);
  const RunResult first_run = first->finish();
  EXPECT_EQ(first_run.exit_status, 0);
  EXPECT_EQ(without_clock(board.read("rep.txt")), expected_report(expected));
}

// Two runs started together: two whole blocks, or one whole block and the other run
// refused at step 580; never blocks written over each other.
TEST(Seams, TwoRunsStartedTogetherLeaveWholeBlocks) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Board board;
    const Expected expected = long_entries_board(board, 5000);
    const auto first = board.start({"-iC:\\BBS", "-oREP.TXT"});
    const auto second = board.start({"-iC:\\BBS", "-oREP.TXT"});
    const RunResult runs[] = {first->finish(), second->finish()};
    std::string blocks;
    for (const RunResult& run : runs) {
      if (run.exit_status == 0) {
        blocks += expected_report(expected);
      } else {
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_NE(run.output.find(error_line(70, 580)), std::string::npos) << run.output;
      }
    }
    EXPECT_EQ(without_clock(board.read("rep.txt")), blocks);
  }
}

// Another program's exclusive lock on a FILES.BBS is found by asking the host: the run
// takes no lock on a file of the board but its report's (seen with strace; the lock on a
// file in memory of its own shows that /proc/locks lists its locks), and scans the file
// shared.
TEST(Seams, AnotherProgramsLockIsFoundWithoutTakingOne) {
  std::string strace;
  for (const char* candidate : {"/usr/bin/strace", "/bin/strace"}) {
    if (::access(candidate, X_OK) == 0) strace = candidate;
  }
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  char namespace_link[64] = {};
  if (::readlink("/proc/self/ns/pid", namespace_link, sizeof namespace_link - 1) > 0 &&
      std::string(namespace_link) != "pid:[4026531836]") {
    GTEST_SKIP() << "in a process-id namespace of its own (" << namespace_link
                 << "), /proc/locks leaves out the locks of processes outside it, and the run "
                    "takes the shared lock where it shows none";
  }
  for (const bool record_lock : {false, true}) {
    SCOPED_TRACE(record_lock ? "fcntl write lock" : "flock LOCK_EX");
    Board board;
    const Expected expected = long_entries_board(board, 3);
    const int fd = ::open(board.host_path("F/FILES.BBS").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    if (record_lock) {
      struct flock lock = {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
    } else {
      ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    }
    const std::string trace = board.host_path("trace.txt");
    RunOptions options;
    options.run_under = {strace, "-f", "-qq", "-y", "-o", trace, "-e", "trace=flock,fcntl"};
    // A sanitized build's leak check cannot work under a tracer, and would end the run with
    // status 1 after it finished.
    const RunResult run =
        board.run({"-iC:\\BBS", "-oREP.TXT"}, {{"ASAN_OPTIONS", "detect_leaks=0"}}, "", options);
    ::close(fd);
    if (run.exit_status != 0 && board.read("trace.txt").empty()) {
      GTEST_SKIP() << "strace cannot trace here: " << run.errors;
    }
    EXPECT_EQ(without_clock(run.output), expected_screen(expected));
    EXPECT_EQ(run.exit_status, 0);

    std::vector<std::string> lock_calls;
    std::istringstream lines(board.read("trace.txt"));
    for (std::string line; std::getline(lines, line);) {
      const bool lock_call =
          line.find("flock(") != std::string::npos || line.find("SETLK") != std::string::npos;
      if (lock_call && line.find("</memfd:") == std::string::npos) lock_calls.push_back(line);
    }
    ASSERT_EQ(lock_calls.size(), 1u) << board.read("trace.txt");
    EXPECT_NE(lock_calls[0].find("flock("), std::string::npos) << lock_calls[0];
    EXPECT_NE(lock_calls[0].find("/rep.txt>"), std::string::npos) << lock_calls[0];
    EXPECT_NE(lock_calls[0].find("LOCK_EX|LOCK_NB"), std::string::npos) << lock_calls[0];
  }
}

// The bytes a file has allocated past the blocks its size needs; -1 when it cannot be told.
long long allocated_past_end(const std::string& path) {
  struct stat status = {};
  if (::stat(path.c_str(), &status) != 0) return -1;
  const long long block = status.st_blksize;
  const long long needed = (static_cast<long long>(status.st_size) + block - 1) / block * block;
  return std::max(0LL, static_cast<long long>(status.st_blocks) * 512 - needed);
}

// Space allocated past the end of the report, by another program or by a run killed while
// it wrote a large block, is given back at the close of the next run, a short block's too;
// the report keeps its bytes, and the new block follows them.
TEST(Seams, SpaceAllocatedPastTheReportsEndIsGivenBackAtItsClose) {
  struct Case {
    const char* label;
    bool killed_run;  // the space is left by a killed run; else reserved by the test
  };
  static const Case kCases[] = {
      {"reserved past the end by another program", false},
      {"left by a run killed while writing a large block", true},
  };
  constexpr off_t kReserved = 1024 * 1024;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    Board board;
    board.write("rep.txt", "an old block\r\n");
    {
      const int fd = ::open(board.host_path("rep.txt").c_str(), O_RDWR);
      ASSERT_GE(fd, 0);
      const int reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, kReserved);
      ::close(fd);
      if (reserved != 0) GTEST_SKIP() << "no space can be reserved here: " << strerror(errno);
    }
    if (c.killed_run) {
      board.write("rep.txt", "an old block\r\n");  // written anew: nothing reserved
      long_entries_board(board, 200000);
      const auto started = board.start({"-iC:\\BBS", "-oREP.TXT"});
      // Blocked on the screen pipe, in the middle of its block.
      ASSERT_TRUE(started->wait_until_blocked_writing());
      ASSERT_EQ(::kill(started->pid(), SIGKILL), 0);
      EXPECT_EQ(started->finish_unread().exit_status, 128 + SIGKILL);
    }
    const std::string before = board.read("rep.txt");
    ASSERT_GT(allocated_past_end(board.host_path("rep.txt")), 0) << "nothing to give back";

    const Expected expected = long_entries_board(board, 1);
    const RunResult run = board.run({"-iC:\\BBS", "-oREP.TXT"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(allocated_past_end(board.host_path("rep.txt")), 0);
    const std::string after = board.read("rep.txt");
    ASSERT_GE(after.size(), before.size());
    EXPECT_TRUE(after.compare(0, before.size(), before) == 0) << "the old bytes changed";
    EXPECT_EQ(without_clock(after.substr(before.size())), expected_report(expected));
  }
}

// Whether the command, run by the shell, succeeds: a host that allows what a test needs.
bool host_allows(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Another program's lock on a file of the board refuses its open with code 70, also where
// /proc/locks cannot show that program's locks: in a process-id namespace of the run's own
// and with /proc/locks masked. Each run ends as the one on this host's own /proc/locks. A
// shared lock on the report refuses it too: the report is opened for writing.
TEST(Seams, AnotherProgramsLockIsSeenWhereProcLocksCannotShowIt) {
  std::string unshare;
  for (const char* candidate : {"/usr/bin/unshare", "/bin/unshare"}) {
    if (::access(candidate, X_OK) == 0) unshare = candidate;
  }
  if (unshare.empty()) GTEST_SKIP() << "unshare is not installed";
  struct Setting {
    const char* label;
    std::vector<std::string> run_under;  // empty: the run's own /proc/locks
  };
  const Setting kSettings[] = {
      {"a process-id namespace of its own",
       {unshare, "--pid", "--fork", "--kill-child", "--mount-proc"}},
      {"/proc/locks masked",
       {unshare, "--mount", "/bin/sh", "-c",
        "mount --bind /dev/null /proc/locks && exec \"$0\" \"$@\""}},
  };
  struct Locked {
    const char* label;
    const char* file;
    int lock;  // LOCK_EX or LOCK_SH
    int step;  // the step whose open is refused
  };
  static const Locked kLocked[] = {
      {"SYSTEM.DEF, exclusive flock", "BBS/SYSTEM.DEF", LOCK_EX, 550},
      {"an area file, exclusive flock", "BBS/SYSTEM01.DAT", LOCK_EX, 680},
      {"the report, shared flock", "rep.txt", LOCK_SH, 580},
  };
  for (const Locked& locked : kLocked) {
    SCOPED_TRACE(locked.label);
    Board board;
    long_entries_board(board, 1);
    const std::string old_block = "an old block\r\n";
    board.write("rep.txt", old_block);
    const int fd = ::open(board.host_path(locked.file).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, locked.lock), 0);
    const auto run_and_restore = [&](const std::vector<std::string>& run_under) {
      RunOptions options;
      options.run_under = run_under;
      RunResult run = board.run({"-iC:\\BBS", "-oREP.TXT"}, {}, "", options);
      run.output = without_clock(run.output);
      const std::string report = board.read("rep.txt");
      board.write("rep.txt", old_block);
      return std::make_pair(run, report);
    };
    const auto [here, report_here] = run_and_restore({});
    EXPECT_NE(here.output.find(error_line(70, locked.step)), std::string::npos) << here.output;
    EXPECT_EQ(here.exit_status, 1);
    if (locked.step <= 580) {
      EXPECT_EQ(report_here, old_block);
    }

    for (const Setting& setting : kSettings) {
      SCOPED_TRACE(setting.label);
      std::string allowed;
      for (const std::string& word : setting.run_under) allowed += "'" + word + "' ";
      if (!host_allows(allowed + "/bin/true")) {
        std::printf("skipped: this host does not allow %s\n", setting.label);
        continue;
      }
      const auto [there, report_there] = run_and_restore(setting.run_under);
      EXPECT_EQ(there.output, here.output);
      EXPECT_EQ(there.exit_status, here.exit_status) << there.errors;
      EXPECT_EQ(without_clock(report_there), without_clock(report_here));
    }
    ::close(fd);
  }
}

// The processors this process may run on: the lowest and the highest.
std::pair<int, int> processor_range() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {0, 0};
  int lowest = -1;
  int highest = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    if (lowest < 0) lowest = cpu;
    highest = cpu;
  }
  return {std::max(lowest, 0), highest};
}

// Runs `body` with this process on one processor, then lets it run anywhere again.
template <typename Body>
void on_processor(int cpu, Body body) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const bool kept = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  ::sched_setaffinity(0, sizeof one, &one);
  body();
  if (kept) ::sched_setaffinity(0, sizeof allowed, &allowed);
}

// A second process holding many exclusive flock locks on files in memory of its own, as a
// file server or a database beside the board does, until it is let go. They are taken on
// the lowest processor: the host lists each processor's locks in turn, the lowest first.
class ManyLocksHolder {
 public:
  explicit ManyLocksHolder(int count)
      : child_([count]() -> std::string {
          std::string answer = "y";
          struct rlimit limit = {};
          const rlim_t wanted = static_cast<rlim_t>(count) + 64;
          ::getrlimit(RLIMIT_NOFILE, &limit);
          if (limit.rlim_cur < wanted) {
            limit.rlim_cur = wanted;
            limit.rlim_max = std::max(limit.rlim_max, wanted);
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) answer = "no room for the descriptors";
          }
          on_processor(processor_range().first, [&] {
            for (int i = 0; i < count && answer == "y"; ++i) {
              const int fd = ::memfd_create("held", MFD_CLOEXEC);
              if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) answer = std::strerror(errno);
            }
          });
          return answer;
        }) {}

  bool holding() const { return child_.holding(); }
  const std::string& why() const { return child_.answer(); }

 private:
  test_support::ChildHolding child_;
};

// A lock another program takes before the run on SYSTEM.DEF, an area file or the report is
// seen at its open however many other locks the host holds: the lock table is read in a
// moment for the first open and afresh for the report, and answers by device and inode.
TEST(Seams, ALockTakenBeforeTheRunIsSeenWhateverElseTheHostHolds) {
  const ManyLocksHolder others(5000);
  if (!others.holding()) GTEST_SKIP() << "5000 locks cannot be held here: " << others.why();
  struct Locked {
    const char* label;
    const char* file;  // empty: nothing of the board is locked
    int lock;
    int step;  // the step whose open is refused
  };
  static const Locked kLocked[] = {
      {"nothing of the board", "", 0, 0},
      {"SYSTEM.DEF, exclusive flock", "BBS/SYSTEM.DEF", LOCK_EX, 550},
      {"an area file, exclusive flock", "BBS/SYSTEM02.DAT", LOCK_EX, 680},
      {"the report, exclusive flock", "rep.txt", LOCK_EX, 580},
      {"the report, shared flock", "rep.txt", LOCK_SH, 580},
  };
  for (const Locked& locked : kLocked) {
    SCOPED_TRACE(locked.label);
    Board board;
    long_entries_board(board, 3);
    board.def_area(2, "C:\\F\\");
    const std::string old_block = "an old block\r\n";
    board.write("rep.txt", old_block);
    int fd = -1;
    if (*locked.file != '\0') {
      fd = ::open(board.host_path(locked.file).c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      // Taken on the highest processor, the lock is listed after the others.
      on_processor(processor_range().second, [&] { ASSERT_EQ(::flock(fd, locked.lock), 0); });
    }
    // The run's own locks (the one that shows what the table lists, the report's) go to
    // the head of the table beside the others: only a table read to its end shows the
    // board's lock.
    RunResult run;
    on_processor(processor_range().first, [&] { run = board.run({"-iC:\\BBS", "-oREP.TXT"}); });
    if (fd >= 0) ::close(fd);
    const std::string screen = without_clock(run.output);
    if (locked.step == 0) {
      EXPECT_EQ(run.exit_status, 0) << run.errors;
      EXPECT_EQ(screen.find("Error "), std::string::npos) << screen;
      continue;
    }
    EXPECT_NE(screen.find(error_line(70, locked.step)), std::string::npos) << screen;
    EXPECT_EQ(run.exit_status, 1);
    if (locked.step <= 580) {
      EXPECT_EQ(board.read("rep.txt"), old_block);
    }
  }
}

// Memory that runs out while the terminal and the screen are set up: one line on the
// standard error and exit status 1, whatever the limit; never an abort.
TEST(Seams, MemoryRunningOutBeforeTheRunIsOneLineAndStatus1) {
#ifdef FBWIDTH_SANITIZED
  GTEST_SKIP() << "the sanitizers need far more address space than any limit tried here";
#endif
  Board board;
  board.system_def();
  const auto run_within = [&](unsigned long long limit) {
    RunOptions options;
    options.address_space_limit = limit;
    return board.run({"-iC:\\BBS", "-oREP.TXT"}, {}, "", options);
  };
  // The set-up's allocations come right after the loading: from the smallest limit that
  // loads the binary, in small steps.
  // Too little to load the binary and the C library: the loader gives up (127), or the
  // kernel ends the exec with SIGSEGV; in either case before any code of the product.
  const auto not_loaded = [](const RunResult& run) {
    return run.exit_status == 127 || (run.exit_status == 128 + SIGSEGV && run.errors.empty());
  };
  constexpr unsigned long long kCoarse = 256 * 1024;
  constexpr unsigned long long kFine = 16 * 1024;
  unsigned long long loads = kCoarse;
  while (loads < (64ull << 20) && not_loaded(run_within(loads))) loads += kCoarse;
  bool told = false;
  bool loaded = false;
  for (unsigned long long limit = loads - kCoarse; limit <= loads + (1 << 20); limit += kFine) {
    const RunResult run = run_within(limit);
    SCOPED_TRACE("address space " + std::to_string(limit));
    if (!loaded && not_loaded(run)) continue;
    loaded = true;
    ASSERT_LT(run.exit_status, 128) << "ended by a signal: " << run.errors;
    if (run.output.empty()) {
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.errors, "fbwidth: out of memory\n");
      told = told || run.errors == "fbwidth: out of memory\n";
    }
  }
  EXPECT_TRUE(told) << "no limit met the set-up";
}

}  // namespace
}  // namespace fbwidth::testing
