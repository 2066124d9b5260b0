// SPDX-License-Identifier: MIT
// Whole runs whose report file lies on a small real disk (a tmpfs mounted for the test):
// a full disk surfaces at the step whose output filled the 512-byte buffer that no longer
// fits, with exactly the bytes on disk that requests of 512 bytes leave, whether the space
// reserved ahead ran out or was refused from the start.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "small_filesystem.h"

namespace fbwidth::testing {
namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kBuffer = 512;  // the report file's buffer

// One statement of a run that goes to the report file, with the step that writes it.
struct ReportStatement {
  std::string line;  // without its line end
  int step;
};

// A board of `areas` areas of `entries` long entries each, and what its run writes: the
// screen lines between the separators and the report statements in order.
struct LongBoard {
  std::vector<std::string> screen_areas;
  std::vector<ReportStatement> report;  // from the feedback line to the last entry

  LongBoard(const Board& board, int areas, int entries) {
    board.system_def();
    Expected head;
    head.options = {"Input path : C:\\BBS", "Output path: R:\\REP.TXT"};
    const std::vector<int> head_steps = {590, 600, 610, 1160};
    const std::vector<std::string> head_lines = report_head(head);
    for (std::size_t i = 0; i < head_lines.size(); ++i) {
      report.push_back({head_lines[i], head_steps[i]});
    }
    for (int area = 1; area <= areas; ++area) {
      const std::string directory = "C:\\FILES\\A" + std::to_string(area) + "\\";
      board.def_area(area, directory);
      const std::string line = processing(area, directory + "files.bbs");
      screen_areas.push_back(line);
      report.push_back({line, 770});
      std::string list;
      for (int i = 0; i < entries; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "A%03d-%06d.ZIP ", area, i);
        const std::string entry = name + std::string(70 - std::strlen(name), 'x');
        list += entry + "\r\nshort line\r\n";
        screen_areas.push_back(entry);
        report.push_back({entry, 940});
      }
      board.write("FILES/A" + std::to_string(area) + "/FILES.BBS", list);
    }
  }

  Expected expected() const {
    Expected e;
    e.options = {"Input path : C:\\BBS", "Output path: R:\\REP.TXT"};
    e.screen_areas = screen_areas;
    for (const ReportStatement& statement : report) {
      if (statement.step == 770 || statement.step == 940) e.report_areas.push_back(statement.line);
    }
    e.long_entries = 0;
    for (const ReportStatement& statement : report) e.long_entries += statement.step == 940;
    e.lines = e.long_entries * 2;
    return e;
  }
};

// What requests of 512 bytes give when the report, started at `start` on a disk that holds
// `capacity` bytes for the file, no longer fits: the failing step, and the number of screen
// lines between the separators shown before the failure.
struct FullDisk {
  int step = 0;
  std::size_t screen_lines = 0;
};

FullDisk where_the_disk_fills(const LongBoard& board, std::size_t start, std::size_t capacity) {
  // The request that cannot be stored whole holds the byte at `capacity`; it goes out when
  // the statement that fills it writes its last byte.
  const std::size_t request = (capacity - start) / kBuffer;
  const std::size_t last_byte = (request + 1) * kBuffer - 1;
  FullDisk full;
  std::size_t offset = 0;
  for (const ReportStatement& statement : board.report) {
    // The screen line of an area statement comes before its report line.
    if (statement.step == 770 || statement.step == 940) ++full.screen_lines;
    offset += statement.line.size() + 2;
    if (offset > last_byte) {
      full.step = statement.step;
      return full;
    }
  }
  return full;
}

TEST(DiskFull, SurfacesAtTheSameStepWithTheSameBytesOnDisk) {
  static const struct {
    const char* description;
    std::size_t disk_kib;
    int areas;
    int entries;
    std::string before;  // the report file before the run
  } kCases[] = {
      {"the first reservation is refused", 64, 2, 700, ""},
      {"the second reservation is refused", 1536, 4, 6000, ""},
      {"appending after an old block", 1536, 4, 6000, std::string(5000, 'o') + "\r\n"},
      {"appending from a byte 26", 1200, 3, 6000,
       std::string(3001, 'o') + "\x1a" + std::string(50, 't')},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.description);
    Board board;
    const LongBoard long_board(board, c.areas, c.entries);
    SmallFilesystem disk(board.host_path("R"), c.disk_kib * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no small file system for the full disk: " << disk.why();
    board.write("R/rep.txt", c.before);
    const std::size_t start =
        c.before.find('\x1a') != std::string::npos ? c.before.find('\x1a') : c.before.size();
    const std::size_t capacity = disk.capacity();
    ASSERT_EQ(capacity, c.disk_kib * 1024);

    const RunResult result =
        board.run({"-iC:\\BBS", "-oR:\\REP.TXT"}, {{"FBWIDTH_DRIVE_R", board.host_path("R")}});
    const std::string report = expected_report(long_board.expected());
    ASSERT_GT(start + report.size(), capacity) << "the case must fill the disk";
    const FullDisk full = where_the_disk_fills(long_board, start, capacity);

    Expected shown = long_board.expected();
    shown.screen_areas.resize(full.screen_lines);
    std::vector<std::string> screen = screen_head(shown);
    screen.insert(screen.end(), shown.screen_areas.begin(), shown.screen_areas.end());
    screen.push_back("Error 61 has occurred in line # " + std::to_string(full.step) + " ");
    screen.push_back("Send netmail to the author with details.");
    EXPECT_EQ(without_clock(result.output), crlf_lines(screen));
    EXPECT_EQ(result.exit_status, 1);

    const std::string on_disk = board.read("R/rep.txt");
    EXPECT_EQ(on_disk.size(), capacity);
    EXPECT_EQ(on_disk.substr(0, start), c.before.substr(0, start));
    EXPECT_TRUE(without_clock(on_disk.substr(start)) == report.substr(0, capacity - start))
        << "the bytes on disk differ from the report's first " << capacity - start;
    EXPECT_EQ(disk.free_bytes(), 0u);
  }
}

TEST(DiskFull, AReportThatFitsLeavesNoReservedSpaceBehind) {
  Board board;
  const LongBoard long_board(board, 3, 5000);
  SmallFilesystem disk(board.host_path("R"), 4096 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "no small file system for the full disk: " << disk.why();
  const RunResult result =
      board.run({"-iC:\\BBS", "-oR:\\REP.TXT"}, {{"FBWIDTH_DRIVE_R", board.host_path("R")}});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(without_clock(result.output), expected_screen(long_board.expected()));
  const std::string on_disk = board.read("R/rep.txt");
  EXPECT_EQ(without_clock(on_disk), expected_report(long_board.expected()));
  const std::size_t pages = (on_disk.size() + kPage - 1) / kPage;
  EXPECT_EQ(disk.free_bytes(), 4096 * 1024 - pages * kPage)
      << "the space reserved beyond the report's end is given back";
}

}  // namespace
}  // namespace fbwidth::testing
