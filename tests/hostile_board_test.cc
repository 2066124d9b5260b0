// SPDX-License-Identifier: MIT
// Boards that fight back: FIFOs, symbolic link loops, directories where files belong, names
// that vanish, a huge FILES.BBS without a carriage return, paths that climb above a drive's
// root and files that may not be read. Each run must end with its defined message, the
// report file holding every line written before the stop and the right exit status: never
// a hang, a crash or a lost report. Every run is guarded by an alarm in the child, so that a
// regression that hangs fails the test instead of the build.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "board.h"

namespace fbwidth::testing {
namespace {

namespace fs = std::filesystem;

const std::string kNetmail = "Send netmail to the author with details.";
std::string error_line(int code, int step) {
  return "Error " + std::to_string(code) + " has occurred in line # " + std::to_string(step) + " ";
}

// The screen and the report of a run that ends with the general error message after the
// given area lines.
struct Stopped {
  std::string screen;
  std::string report;
};

Stopped stopped_after(const std::vector<std::string>& areas, int code, int step) {
  std::vector<std::string> screen = screen_head(Expected{});
  screen.insert(screen.end(), areas.begin(), areas.end());
  screen.push_back(error_line(code, step));
  screen.push_back(kNetmail);
  std::vector<std::string> report = report_head(Expected{});
  report.insert(report.end(), areas.begin(), areas.end());
  return {crlf_lines(screen), crlf_lines(report)};
}

// The screen and the report of a run that ends normally after the given area lines.
Stopped normal_end(const std::vector<std::string>& areas, long long long_entries, long long lines) {
  Expected expected;
  expected.screen_areas = areas;
  expected.report_areas = areas;
  expected.long_entries = long_entries;
  expected.lines = lines;
  return {expected_screen(expected), expected_report(expected)};
}

void expect_outcome(const Board& board, const RunResult& run, const Stopped& expected,
                    int exit_status) {
  EXPECT_EQ(without_clock(run.output), expected.screen);
  EXPECT_EQ(without_clock(board.read("rep.txt")), expected.report);
  EXPECT_EQ(run.exit_status, exit_status);
}

void make_fifo(const Board& board, const std::string& relative) {
  fs::create_directories(fs::path(board.host_path(relative)).parent_path());
  ASSERT_EQ(mkfifo(board.host_path(relative).c_str(), 0644), 0) << relative;
}

void make_symlink(const Board& board, const std::string& target, const std::string& relative) {
  fs::create_directories(fs::path(board.host_path(relative)).parent_path());
  fs::create_symlink(target, board.host_path(relative));
}

const std::string kLong61 = "A" + std::string(60, 'x');

// A FIFO is no file to DOS: its open is refused as access denied, so the run stops with
// code 75 at the open instead of waiting for a writer that never comes.
TEST(HostileBoard, FifoAsAreaFileOrFilesListEndsWithError75) {
  {
    SCOPED_TRACE("area file");
    Board board;
    board.system_def();
    make_fifo(board, "BBS/SYSTEM01.DAT");
    expect_outcome(board, board.run({"-iC:\\BBS", "-oREP.TXT"}), stopped_after({}, 75, 680), 1);
  }
  {
    SCOPED_TRACE("FILES.BBS");
    Board board;
    board.system_def();
    board.def_area(1, "C:\\F\\");
    make_fifo(board, "F/FILES.BBS");
    expect_outcome(board, board.run({"-iC:\\BBS", "-oREP.TXT"}),
                   stopped_after({processing(1, "C:\\F\\files.bbs")}, 75, 800), 1);
  }
  {
    SCOPED_TRACE("FILES.BBS with a writer holding it open");
    Board board;
    board.system_def();
    board.def_area(1, "C:\\F\\");
    make_fifo(board, "F/FILES.BBS");
    const int writer = open(board.host_path("F/FILES.BBS").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    expect_outcome(board, board.run({"-iC:\\BBS", "-oREP.TXT"}),
                   stopped_after({processing(1, "C:\\F\\files.bbs")}, 75, 800), 1);
    close(writer);
  }
}

// A loop of symbolic links finds nothing: as FILES.BBS it is a missing file, as a
// directory on the path a missing directory; the run goes on with the next area.
TEST(HostileBoard, SymbolicLinkLoops) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\F\\");
  board.def_area(2, "C:\\LOOP\\");
  board.def_area(3, "C:\\G\\");
  make_symlink(board, "FILES.BBS", "F/FILES.BBS");  // points at itself
  make_symlink(board, "LOOP", "LOOP");
  board.write("G/FILES.BBS", kLong61 + "\r\n");
  const RunResult run = board.run({"-iC:\\BBS", "-oREP.TXT"});
  expect_outcome(
      board, run,
      normal_end({processing(1, "C:\\F\\files.bbs"), "FILES.BBS not found in: C:\\F\\",
                  processing(2, "C:\\LOOP\\files.bbs"), "Directory not found: C:\\LOOP\\",
                  processing(3, "C:\\G\\files.bbs"), kLong61},
                 1, 1),
      0);
}

TEST(HostileBoard, SymbolicLinkLoopAsInputPathIsAMissingDirectory) {
  Board board;
  make_symlink(board, "BBS", "BBS");
  const RunResult run = board.run({"-iC:\\BBS", "-oREP.TXT"});
  std::vector<std::string> screen = screen_head(Expected{});
  screen.pop_back();  // no separator: the run stops before the report file is opened
  screen.push_back(error_line(76, 520));
  screen.push_back(kNetmail);
  EXPECT_EQ(without_clock(run.output), crlf_lines(screen));
  EXPECT_FALSE(board.exists("rep.txt"));
  EXPECT_EQ(run.exit_status, 1);
}

// A directory is no file to DOS: opening one is access denied, code 75.
TEST(HostileBoard, DirectoryWhereAFileIsExpectedEndsWithError75) {
  {
    SCOPED_TRACE("area file");
    Board board;
    board.system_def();
    board.make_directory("BBS/SYSTEM01.DAT");
    expect_outcome(board, board.run({"-iC:\\BBS", "-oREP.TXT"}), stopped_after({}, 75, 680), 1);
  }
  {
    SCOPED_TRACE("FILES.BBS");
    Board board;
    board.system_def();
    board.def_area(1, "C:\\F\\");
    board.make_directory("F/FILES.BBS");
    expect_outcome(board, board.run({"-iC:\\BBS", "-oREP.TXT"}),
                   stopped_after({processing(1, "C:\\F\\files.bbs")}, 75, 800), 1);
  }
}

// A name that is listed but gone when it is opened (here a dangling symbolic link) is a
// missing file: an area file that vanished is skipped silently, a FILES.BBS reported as
// not found.
TEST(HostileBoard, FileVanishedBetweenListingAndOpenIsMissing) {
  Board board;
  board.system_def();
  make_symlink(board, "GONE.DAT", "BBS/SYSTEM01.DAT");
  board.def_area(2, "C:\\F\\");
  make_symlink(board, "GONE.BBS", "F/FILES.BBS");
  const RunResult run = board.run({"-iC:\\BBS", "-oREP.TXT"});
  expect_outcome(
      board, run,
      normal_end({processing(2, "C:\\F\\files.bbs"), "FILES.BBS not found in: C:\\F\\"}, 0, 0), 0);
}

// A FILES.BBS of 2 GB without a carriage return (its first bytes written, the rest a hole
// of the sparse file): read one line gives up once the line passes 32766 bytes, so the run
// stops quickly with code 5 at step 820, without reading the file or holding it in memory.
TEST(HostileBoard, HugeFilesListWithoutCarriageReturnEndsWithError5) {
  constexpr off_t kSize = off_t{2} * 1024 * 1024 * 1024;
  static const struct {
    const char* name;
    char fill;
  } kCases[] = {{"letters", 'x'}, {"line feeds", '\n'}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.system_def();
    board.def_area(1, "C:\\A\\");
    board.def_area(2, "C:\\F\\");
    board.write("A/FILES.BBS", kLong61 + "\r\n");
    board.write("F/FILES.BBS", "A" + std::string(40000, c.fill));
    ASSERT_EQ(truncate(board.host_path("F/FILES.BBS").c_str(), kSize), 0);
    const RunResult run = board.run({"-iC:\\BBS", "-oREP.TXT"});
    expect_outcome(board, run,
                   stopped_after({processing(1, "C:\\A\\files.bbs"), kLong61,
                                  processing(2, "C:\\F\\files.bbs")},
                                 5, 820),
                   1);
    // Loosely bounded: far below the file's size (sanitizer builds need more).
    EXPECT_LT(run.max_rss_kb, 512 * 1024) << "peak resident memory in KB";
  }
}

// A FILES.BBS of more than 4 GiB, sparse: its lines stand at the start, across 2 GiB, across
// 4 GiB and past it, the holes between them NULs that read one line drops. Every line is
// counted and every long entry shown, on 32-bit builds too: the file is opened, sized and
// read with 64-bit offsets.
TEST(HostileBoard, FilesListOver4GiBIsReadToItsEnd) {
  constexpr off_t kGiB = off_t{1024} * 1024 * 1024;
  static const struct {
    off_t at;
    std::string long_entry;
  } kPieces[] = {
      {0, kLong61},
      {2 * kGiB - 30, "B" + std::string(64, 'y')},  // its bytes cross 2 GiB
      {4 * kGiB - 30, "C" + std::string(70, 'z')},  // and 4 GiB
      {4 * kGiB + 65536, "D" + std::string(61, 'w')},
  };
  Board board;
  board.system_def();
  board.def_area(1, "C:\\F\\");
  board.write("F/FILES.BBS", "");
  const std::string path = board.host_path("F/FILES.BBS");
  {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    for (const auto& piece : kPieces) {
      const std::string bytes = piece.long_entry + "\r\nshort\r\n";
      if (pwrite(fd, bytes.data(), bytes.size(), piece.at) != static_cast<ssize_t>(bytes.size())) {
        close(fd);
        GTEST_SKIP() << "this file system takes no file over 4 GiB here (pwrite: "
                     << std::strerror(errno) << ")";
      }
    }
    close(fd);
  }
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  ASSERT_GT(status.st_size, 4 * kGiB);
  if (static_cast<long long>(status.st_blocks) * 512 > kGiB) {
    GTEST_SKIP() << "this file system keeps no sparse files: the holes of the list take "
                 << status.st_blocks / 2048 << " MiB";
  }
  const RunResult run = board.run({"-iC:\\BBS", "-oREP.TXT"});
  std::vector<std::string> areas = {processing(1, "C:\\F\\files.bbs")};
  for (const auto& piece : kPieces) areas.push_back(piece.long_entry);
  expect_outcome(board, run, normal_end(areas, 4, 8), 0);
  EXPECT_EQ(run.errors, "");
}

// ".." can never climb above a drive's root: the name is refused with code 64, whether it
// is the input path, the report file or an area's directory.
TEST(HostileBoard, DotDotAboveTheDriveRootIsError64) {
  static const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string area_path;  // of area 1, when not empty
    std::vector<std::string> screen_tail;
    bool report_written;
  } kCases[] = {
      {"input path",
       {"-iC:\\..\\BBS", "-oREP.TXT"},
       "",
       {"Input path : C:\\..\\BBS", "Output path: REP.TXT",
        "Find FILES.BBS lines over 60 characters long.", error_line(64, 520), kNetmail},
       false},
      {"relative input path",
       {"-iBBS\\..\\..\\BBS", "-oREP.TXT"},
       "",
       {"Input path : BBS\\..\\..\\BBS", "Output path: REP.TXT",
        "Find FILES.BBS lines over 60 characters long.", error_line(64, 520), kNetmail},
       false},
      {"report file",
       {"-iC:\\BBS", "-oC:\\..\\REP.TXT"},
       "",
       {"Input path : C:\\BBS", "Output path: C:\\..\\REP.TXT",
        "Find FILES.BBS lines over 60 characters long.", error_line(64, 580), kNetmail},
       false},
      {"area directory",
       {"-iC:\\BBS", "-oREP.TXT"},
       "C:\\F\\..\\..\\",
       {"Input path : C:\\BBS", "Output path: REP.TXT",
        "Find FILES.BBS lines over 60 characters long.", separator(),
        processing(1, "C:\\F\\..\\..\\files.bbs"), error_line(64, 800), kNetmail},
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.system_def();
    board.write("FILES.BBS", kLong61 + "\r\n");
    if (!c.area_path.empty()) board.def_area(1, c.area_path);
    const RunResult run = board.run(c.arguments);
    std::vector<std::string> screen = {kFeedbackLine, kScreenBeginLine};
    screen.insert(screen.end(), c.screen_tail.begin(), c.screen_tail.end());
    EXPECT_EQ(without_clock(run.output), crlf_lines(screen));
    if (c.report_written) {
      std::vector<std::string> report = report_head(Expected{});
      report.push_back(processing(1, "C:\\F\\..\\..\\files.bbs"));
      EXPECT_EQ(without_clock(board.read("rep.txt")), crlf_lines(report));
    } else {
      EXPECT_FALSE(board.exists("rep.txt"));
    }
    EXPECT_EQ(run.exit_status, 1);
  }
}

// A file the run may not read is access denied without a sharing violation: code 75 at
// its open. Root reads everything, so as root the run is made as nobody.
TEST(HostileBoard, UnreadableFileEndsWithError75) {
  const bool as_nobody = geteuid() == 0;
  static const struct {
    const char* name;
    std::string unreadable;
    std::vector<std::string> areas;
    int step;
  } kCases[] = {
      {"area file", "BBS/SYSTEM01.DAT", {}, 680},
      {"FILES.BBS", "F/FILES.BBS", {processing(1, "C:\\F\\files.bbs")}, 800},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.system_def();
    board.def_area(1, "C:\\F\\");
    board.write("F/FILES.BBS", kLong61 + "\r\n");
    board.write("rep.txt", "");
    ASSERT_EQ(chmod(board.host_path(c.unreadable).c_str(), 0), 0);
    if (as_nobody) {
      // Nobody may walk the board and append to the report file, nothing more.
      for (const std::string& directory : {std::string(), std::string("BBS"), std::string("F")}) {
        ASSERT_EQ(chmod(board.host_path(directory).c_str(), 0755), 0);
      }
      ASSERT_EQ(chmod(board.host_path("rep.txt").c_str(), 0666), 0);
      for (const char* readable : {"BBS/SYSTEM.DEF", "BBS/SYSTEM01.DAT", "F/FILES.BBS"}) {
        if (c.unreadable != readable) chmod(board.host_path(readable).c_str(), 0644);
      }
    }
    RunOptions options;
    options.as_nobody = as_nobody;
    const RunResult run = board.run({"-iC:\\BBS", "-oREP.TXT"}, {}, "", options);
    if (as_nobody && (run.exit_status == 125 || run.exit_status == 127)) {
      GTEST_SKIP() << "running as root, and the binary cannot be run as nobody (status "
                   << run.exit_status << ")";
    }
    expect_outcome(board, run, stopped_after(c.areas, 75, c.step), 1);
  }
}

}  // namespace
}  // namespace fbwidth::testing
