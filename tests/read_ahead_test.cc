// SPDX-License-Identifier: MIT
// Whole runs with FILES.BBS files scanned ahead of their turn on threads of their own: the
// screen, the report, the counts and every failure are those of a run that reads each
// file at its turn.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "board.h"

namespace fbwidth::testing {
namespace {

using namespace std::string_literals;

const std::string kLong61 = "A" + std::string(60, 'x');

// A run of the board with FBWIDTH_THREADS set, its report taken away afterwards.
struct Outcome {
  std::string screen;
  std::string report;
  int exit_status = -1;
};

Outcome run_with_threads(const Board& board, const std::string& threads) {
  const RunResult result = board.run({"-iC:\\BBS", "-oREP.TXT"}, {{"FBWIDTH_THREADS", threads}});
  Outcome outcome{without_clock(result.output), without_clock(board.read("rep.txt")),
                  result.exit_status};
  std::remove(board.host_path("rep.txt").c_str());
  return outcome;
}

// Another process (the test) holds the file with a lock that refuses compatibility sharing
// until the end of the scope.
class HeldFile {
 public:
  enum class Lock { kFlock, kFcntl };

  HeldFile(const std::string& path, Lock lock) : fd_(::open(path.c_str(), O_RDWR)) {
    if (fd_ < 0) return;
    if (lock == Lock::kFlock) {
      held_ = ::flock(fd_, LOCK_EX) == 0;
    } else {
      struct flock whole = {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      held_ = ::fcntl(fd_, F_SETLK, &whole) == 0;
    }
  }
  ~HeldFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// A FILES.BBS another process holds is opened again with deny-none sharing when its turn
// comes, also when it is the first area or lies far ahead of the run.
TEST(ReadAhead, FilesListsLockedByAnotherProcessAreReadWithDenyNoneSharing) {
  for (const HeldFile::Lock lock : {HeldFile::Lock::kFlock, HeldFile::Lock::kFcntl}) {
    for (const int held_area : {2, 6}) {
      for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(std::string(lock == HeldFile::Lock::kFlock ? "flock" : "fcntl") + ", area " +
                     std::to_string(held_area) + ", FBWIDTH_THREADS=" + threads);
        Board board;
        board.system_def();
        Expected e;
        for (int area = 1; area <= 6; ++area) {
          const std::string directory = "F" + std::to_string(area);
          board.def_area(area, "C:\\" + directory + "\\");
          const std::string entry = kLong61 + std::to_string(area);
          board.write(directory + "/FILES.BBS", entry + "\r\nshort\r\n");
          e.screen_areas.push_back(processing(area, "C:\\" + directory + "\\files.bbs"));
          e.screen_areas.push_back(entry);
        }
        e.report_areas = e.screen_areas;
        e.long_entries = 6;
        e.lines = 12;
        const HeldFile held(board.host_path("F" + std::to_string(held_area) + "/FILES.BBS"), lock);
        ASSERT_TRUE(held.held());
        const Outcome outcome = run_with_threads(board, threads);
        EXPECT_EQ(outcome.screen, expected_screen(e));
        EXPECT_EQ(outcome.report, expected_report(e));
        EXPECT_EQ(outcome.exit_status, 0);
      }
    }
  }
}

// A random board: areas of every kind the run meets (missing area files, invalid paths,
// missing directories and files lists, held files lists, one files list for two areas,
// lines of every shape), and perhaps a failure that ends the run in the middle.
class RandomBoard {
 public:
  enum class Ending { kNone, kLineTooLong, kShortAreaFile, kUnreadableFilesList };

  RandomBoard(const Board& board, unsigned seed, int areas, Ending ending)
      : board_(board), random_(seed) {
    board.system_def();
    const int ending_area = areas * 2 / 3;
    for (int area = 1; area <= areas; ++area) {
      const std::string directory = "FILES\\A" + std::to_string(area);
      if (area == ending_area && ending == Ending::kShortAreaFile) {
        board.def_area(area, "C:\\" + directory + "\\", 100);
        continue;
      }
      const bool ends_here = area == ending_area && ending != Ending::kNone;
      switch (ends_here ? 99 : pick(12)) {
        case 0:
          continue;  // no area file
        case 1:
          board.def_area(area, "\\NODRIVE\\");
          continue;
        case 2:
          board.def_area(area, "C:\\NOWHERE\\A" + std::to_string(area) + "\\");
          continue;
        case 3:
          board.def_area(area, "C:\\" + directory + "\\");
          board.make_directory("FILES/A" + std::to_string(area));
          continue;  // no FILES.BBS
        case 4:
          if (area > 1) {
            board.def_area(area, "C:\\FILES\\A" + std::to_string(area - 1) + "\\");
            continue;  // the list of the area before, or its absence
          }
          break;
        default:
          break;
      }
      board.def_area(area, "C:\\" + directory + "\\");
      std::string list = files_list(area);
      if (area == ending_area && ending == Ending::kLineTooLong) {
        list += "B" + std::string(40000, 'y') + "\r\n" + kLong61 + "\r\n";
      }
      const std::string host = "FILES/A" + std::to_string(area) + "/FILES.BBS";
      board.write(host, list);
      if (area == ending_area && ending == Ending::kUnreadableFilesList) {
        board.write(host, "");
        ::unlink(board.host_path(host).c_str());
        ::mkdir(board.host_path(host).c_str(), 0755);  // a directory: access denied, 75
      }
      if (pick(6) == 0) held_.push_back(board.host_path(host));
    }
  }

  // The files lists to hold while the board runs.
  const std::vector<std::string>& held() const { return held_; }

 private:
  unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }

  std::string files_list(int area) {
    static const std::string kShapes[] = {
        "ZIP" + std::string(70, 'z'),  // a long entry
        "Short entry",
        "lower case start" + std::string(70, 'l'),
        " blank start" + std::string(70, 'b'),
        "-" + std::string(70, '-'),
        "Tabs\t\t\t" + std::string(58, 't'),
        "NUL\0bytes"s + std::string(60, 'n'),
        "Line feeds\nin the\nline" + std::string(50, 'f'),
        "High \x80\x90\xff" + std::string(56, 'h'),
        "",
    };
    std::string list;
    const unsigned lines = pick(3) == 0 ? pick(6000) : pick(300);
    for (unsigned i = 0; i < lines; ++i) {
      list += kShapes[pick(std::size(kShapes))];
      if (i % 7 == 3) list += std::to_string(area) + "-" + std::to_string(i);
      const unsigned end = pick(10);
      list += end == 0 ? "\r" : end == 1 ? "\r\r\n" : "\r\n";
    }
    if (pick(4) == 0) list += "\x1a" + kLong61 + "\r\n";  // the end of the file, for DOS
    return list;
  }

  const Board& board_;
  std::mt19937 random_;
  std::vector<std::string> held_;
};

TEST(ReadAhead, BoardsGiveTheSameScreenAndReportWithOneAndWithEightThreads) {
  static const struct {
    unsigned seed;
    int areas;
    RandomBoard::Ending ending;
  } kCases[] = {
      {1, 40, RandomBoard::Ending::kNone},
      {2, 255, RandomBoard::Ending::kNone},
      {3, 60, RandomBoard::Ending::kLineTooLong},
      {4, 60, RandomBoard::Ending::kShortAreaFile},
      {5, 60, RandomBoard::Ending::kUnreadableFilesList},
      {6, 12, RandomBoard::Ending::kNone},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    Board board;
    const RandomBoard random_board(board, c.seed, c.areas, c.ending);
    std::vector<std::unique_ptr<HeldFile>> held;
    for (const std::string& path : random_board.held()) {
      held.push_back(std::make_unique<HeldFile>(path, HeldFile::Lock::kFlock));
    }
    const Outcome one = run_with_threads(board, "1");
    for (const char* threads : {"8", "2"}) {
      SCOPED_TRACE(std::string("FBWIDTH_THREADS=") + threads);
      const Outcome many = run_with_threads(board, threads);
      EXPECT_EQ(many.exit_status, one.exit_status);
      EXPECT_TRUE(many.screen == one.screen) << "the screens differ";
      EXPECT_TRUE(many.report == one.report) << "the reports differ";
    }
    if (c.ending == RandomBoard::Ending::kNone) {
      EXPECT_EQ(one.exit_status, 0);
      EXPECT_NE(one.screen.find("All done folks!"), std::string::npos);
    } else {
      EXPECT_EQ(one.exit_status, 1);
      EXPECT_NE(one.screen.find(c.ending == RandomBoard::Ending::kLineTooLong ? "Error 5 "
                                : c.ending == RandomBoard::Ending::kShortAreaFile
                                    ? "Error 62 has occurred in line # 690"
                                    : "Error 75 has occurred in line # 800"),
                std::string::npos)
          << one.screen.substr(one.screen.size() > 300 ? one.screen.size() - 300 : 0);
    }
  }
}

// A files list that is the report file itself is never read ahead: read at its turn, it
// holds the lines of this run written out by then (up to the size it has then), which a
// reading ahead of its turn would miss.
TEST(ReadAhead, TheReportAsALaterFilesListIsReadAtItsTurn) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\F1\\");
  board.def_area(2, "C:\\F2\\");
  std::string list;
  for (int i = 0; i < 6000; ++i) list += kLong61 + std::to_string(i) + "\r\n";
  board.write("F1/FILES.BBS", list);  // more report than the report file keeps back
  board.make_directory("F2");
  ASSERT_EQ(::symlink("../rep.txt", board.host_path("F2/FILES.BBS").c_str()), 0);
  const Outcome one = run_with_threads(board, "1");
  const Outcome eight = run_with_threads(board, "8");
  EXPECT_EQ(one.exit_status, 0);
  EXPECT_EQ(eight.exit_status, 0);
  EXPECT_GT(one.screen.size(), list.size() * 3 / 2) << "area 2 read this run's own lines";
  EXPECT_TRUE(eight.screen == one.screen) << "the screens differ";
  EXPECT_TRUE(eight.report == one.report) << "the reports differ";
}
}  // namespace
}  // namespace fbwidth::testing
