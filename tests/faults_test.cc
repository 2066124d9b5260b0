// SPDX-License-Identifier: MIT
// Whole runs under the faults a host brings: an allocation that fails, few descriptors,
// little address space, a stop on an error half way through the board, files held by
// another process. Each run ends (never a hang or an abort) with the result the run's
// rules give for it. Every run is guarded by an alarm in the child, so that a run that
// hangs fails instead of the build.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "board.h"

namespace fbwidth::testing {
namespace {

const std::string kNetmail = "Send netmail to the author with details.";

// Areas 1 to `areas` of the SYSTEM.DEF layout (or of SYSTEM.BBS, whose 99 areas make fewer
// probes), each with a files list of `entries` long entries between short lines.
void long_entry_areas(const Board& board, int areas, int entries, bool system_bbs = false) {
  if (system_bbs) {
    board.system_bbs();
  } else {
    board.system_def();
  }
  for (int area = 1; area <= areas; ++area) {
    const std::string directory = "FILES/A" + std::to_string(area);
    const std::string path_field = "C:\\FILES\\A" + std::to_string(area) + "\\";
    if (system_bbs) {
      board.bbs_area(area, path_field);
    } else {
      board.def_area(area, path_field);
    }
    std::string list;
    for (int i = 0; i < entries; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "A%03d-%05d.ZIP ", area, i);
      list += name + std::string(64, 'x') + "\r\nshort line\r\n";
    }
    board.write(directory + "/FILES.BBS", list);
  }
}

// An exclusive flock lock this test process holds on a file of the board while it lives:
// another program, to the run.
class HeldFile {
 public:
  HeldFile(const Board& board, const std::string& relative)
      : fd_(::open(board.host_path(relative).c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~HeldFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The last `count` lines of a screen stream, each with its line end.
std::string last_lines(const std::string& screen, std::size_t count) {
  std::size_t start = screen.size();
  for (std::size_t found = 0; found <= count && start >= 2; ++found) {
    const std::size_t line_end = screen.rfind("\r\n", start - 2);
    if (line_end == std::string::npos) return screen;
    if (found < count)
      start = line_end;
    else
      return screen.substr(line_end + 2);
  }
  return screen;
}

RunOptions open_file_limit(unsigned long long limit) {
  RunOptions options;
  options.open_file_limit = limit;
  return options;
}

TEST(Faults, EachEndsWithItsOwnResult) {
  const std::vector<std::string> kArguments = {"-iC:\\BBS", "-oREP.TXT"};
  static const struct Case {
    const char* description;
    std::function<void(const Board&)> set_up;
    std::vector<std::string> arguments;
    RunOptions options;
    int exit_status;
    std::string last_lines;  // the screen's last two lines; empty: as the run without the fault
  } kCases[] = {
      {"a line over 32766 bytes in area 2 of 60, -l30",
       [](const Board& board) {
         long_entry_areas(board, 60, 400);
         board.write("FILES/A2/FILES.BBS", "A" + std::string(40000, 'x') + "\r\n");
       },
       {"-iC:\\BBS", "-oREP.TXT", "-l30"},
       {},
       1,
       "Error 5 has occurred in line # 820 \r\n" + kNetmail + "\r\n"},
      {"six descriptors at most",
       [](const Board& board) { long_entry_areas(board, 30, 50); },
       {},
       open_file_limit(6),
       0,
       ""},
      {"ten descriptors at most",
       [](const Board& board) { long_entry_areas(board, 30, 50); },
       {},
       open_file_limit(10),
       0,
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.description);
#ifdef FBWIDTH_SANITIZED
    // The sanitizers' own checks need descriptors of their own.
    if (c.options.open_file_limit != 0 && c.options.open_file_limit < 10) {
      std::printf("skipped under the sanitizers: %s\n", c.description);
      continue;
    }
#endif
    Board board;
    c.set_up(board);
    const std::vector<std::string>& arguments = c.arguments.empty() ? kArguments : c.arguments;
    const Outcome faulted = run_afresh(board, arguments, {}, c.options);
    EXPECT_EQ(faulted.exit_status, c.exit_status) << faulted.errors;
    if (c.last_lines.empty()) {
      const Outcome free = run_afresh(board, arguments);
      EXPECT_EQ(faulted.errors, free.errors);
      EXPECT_TRUE(faulted == free)
          << "the fault changed the run, which ends " << last_lines(faulted.screen, 3);
    } else {
      EXPECT_EQ(last_lines(faulted.screen, 2), c.last_lines);
    }
  }
}

// Another program's exclusive lock: on an area file the run stops at step 680 with code 70;
// a FILES.BBS is opened again with deny-none sharing and scanned as if it were not held.
TEST(Faults, FilesHeldByAnotherProcess) {
  static const struct {
    const char* held;
    int exit_status;
    std::string last_lines;  // empty: as the run without the lock
  } kCases[] = {
      {"BBS/SYSTEM02.DAT", 1, "Error 70 has occurred in line # 680 \r\n" + kNetmail + "\r\n"},
      {"FILES/A2/FILES.BBS", 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.held);
    Board board;
    long_entry_areas(board, 3, 20);
    const Outcome free = run_afresh(board, {"-iC:\\BBS", "-oREP.TXT"});
    const HeldFile lock(board, c.held);
    ASSERT_TRUE(lock.held());
    const Outcome held = run_afresh(board, {"-iC:\\BBS", "-oREP.TXT"});
    EXPECT_EQ(held.exit_status, c.exit_status) << held.errors;
    if (c.last_lines.empty()) {
      EXPECT_TRUE(held.screen == free.screen && held.report == free.report);
    } else {
      EXPECT_EQ(last_lines(held.screen, 2), c.last_lines);
    }
  }
}

// Few descriptors, `ulimit -n` 3 to 12: each run ends as it does with the test's own limit,
// or stops clearly for want of descriptors: the command-line run with the general error
// message for code 67 ("Too many files") and exit status 1, the list form with exit status
// 2, each with standard error naming the limit; never a list reported missing, never a
// normal end with an area left out. At the lowest limits the loader cannot start the
// program at all (exit status 127). Once a limit changes nothing, no higher one does.
TEST(Faults, FewDescriptorsStopTheRunClearlyOrChangeNothing) {
  Board board;
  long_entry_areas(board, 30, 50);
  struct Form {
    const char* label;
    std::vector<std::string> arguments;
    int stopped_status;  // the exit status of a stop for want of descriptors
    bool stops;          // some limit tried stops it (the board needs more than the program)
  };
  const Form kForms[] = {
      {"the command-line run", {"-iC:\\BBS", "-oREP.TXT"}, 1, true},
      {"the list form over the board", {"--list", board.host_path("BBS")}, 2, true},
      {"the list form over two lists",
       {"--list", board.host_path("FILES/A1/FILES.BBS"), board.host_path("FILES/A2/FILES.BBS")},
       2,
       false},
  };
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.label);
    const Outcome free = run_afresh(board, form.arguments);
    ASSERT_LT(free.exit_status, 2) << free.errors;
    bool unchanged = false;
    bool stopped = false;
    for (unsigned long long limit = 3; limit <= 12; ++limit) {
      SCOPED_TRACE("ulimit -n " + std::to_string(limit));
#ifdef FBWIDTH_SANITIZED
      // The sanitizers' own checks need descriptors of their own.
      if (limit < 10) continue;
#endif
      const Outcome run = run_afresh(board, form.arguments, {}, open_file_limit(limit));
      if (run == free) {
        unchanged = true;
        continue;
      }
      EXPECT_FALSE(unchanged) << "changed at a limit above one that changed nothing";
      EXPECT_EQ(run.screen.find("not found"), std::string::npos) << run.screen;
      if (run.exit_status == 127 && run.screen.empty() && run.report.empty()) continue;
      stopped = true;
      EXPECT_EQ(run.exit_status, form.stopped_status) << run.errors;
      EXPECT_NE(run.errors.find("Too many open files (the descriptor limit, ulimit -n, is " +
                                std::to_string(limit) + ")"),
                std::string::npos)
          << run.errors;
      if (form.stopped_status == 1) {
        const std::string end = last_lines(run.screen, 2);
        EXPECT_EQ(end.rfind("Error 67 has occurred in line # ", 0), 0u) << end;
        EXPECT_TRUE(end.ends_with(kNetmail + "\r\n")) << end;
      }
    }
    EXPECT_TRUE(unchanged) << "no limit up to 12 left the run as it is";
#ifdef FBWIDTH_SANITIZED
    (void)stopped;
#else
    if (form.stops) {
      EXPECT_TRUE(stopped) << "no limit tried stopped the run";
    }
#endif
  }
}

#ifndef FBWIDTH_SANITIZED
// Little address space: the run's memory does not grow with the board, so a limit far
// below what a board of some megabytes would need if it were held changes nothing.
TEST(Faults, LittleAddressSpaceChangesNothing) {
  Board board;
  long_entry_areas(board, 40, 4000);  // about 12 MiB of files lists
  const Outcome free = run_afresh(board, {"-iC:\\BBS", "-oREP.TXT"});
  ASSERT_EQ(free.exit_status, 0);
  RunOptions little;
  little.address_space_limit = 50'000'000;
  const Outcome limited = run_afresh(board, {"-iC:\\BBS", "-oREP.TXT"}, {}, little);
  EXPECT_TRUE(limited == free) << "exit status " << limited.exit_status << ": "
                               << last_lines(limited.screen, 2);
}

// Every allocation of a run on a small board fails once, one run for each: the run ends
// as it would without the failure, or stops with "out of memory" (code 7) or "out of string
// space" (code 14), trapped or in the fatal error report, or, before the run starts, with a
// line on standard error; never an abort.
TEST(Faults, EveryAllocationFailingOnce) {
  // The runs go side by side, each on a board of its own.
  constexpr std::size_t kSideBySide = 12;
  std::vector<std::unique_ptr<Board>> boards;
  for (std::size_t i = 0; i < kSideBySide; ++i) {
    boards.push_back(std::make_unique<Board>());
    long_entry_areas(*boards.back(), 3, 5, true);
    boards.back()->bbs_area(4, "C:\\NOWHERE\\");
  }
  const Board& first = *boards.front();
  const Outcome clean = run_afresh(first, {"-iC:\\BBS", "-oREP.TXT"}, counting_allocations(first));
  ASSERT_EQ(clean.exit_status, 0);
  const unsigned long allocations = allocations_counted(first);
  ASSERT_GT(allocations, 10u);
  int absorbed = 0;
  int stopped = 0;
  each_allocation_failing(
      boards, allocations,
      [](const Board& board, unsigned long failing) {
        if (board.exists("rep.txt")) std::remove(board.host_path("rep.txt").c_str());
        return board.start({"-iC:\\BBS", "-oREP.TXT"}, failing_allocation(failing));
      },
      [&](const Board& board, unsigned long, const RunResult& result) {
        const Outcome run{without_clock(result.output), without_clock(board.read("rep.txt")),
                          result.errors, result.exit_status};
        if (run.exit_status == 0) {
          ++absorbed;
          EXPECT_TRUE(run.screen == clean.screen && run.report == clean.report);
          return;
        }
        ++stopped;
        ASSERT_EQ(run.exit_status, 1) << run.errors;
        const std::string end = last_lines(run.screen, 2);
        // The general error message, or the fatal error report before the trap is armed.
        const bool told = end.find("Error 7 has occurred") != std::string::npos ||
                          end.find("Error 14 has occurred") != std::string::npos ||
                          end.find("Out of memory in line") != std::string::npos ||
                          end.find("Out of string space in line") != std::string::npos ||
                          run.errors == "fbwidth: out of memory\n";
        EXPECT_TRUE(told) << "screen ends " << end << ", standard error " << run.errors;
      });
  std::printf("%lu allocations: %d absorbed, %d stopped the run\n", allocations, absorbed, stopped);
}

// The list form, its figures counted, with each of its allocations failing in turn: the clean
// listing and status, or status 2 with what could not be done on standard error (`fbwidth: out of
// memory` where no run could tell it); never an abort.
TEST(Faults, TheListFormUnderEveryAllocationFailingOnce) {
  constexpr std::size_t kSideBySide = 12;
  std::vector<std::unique_ptr<Board>> boards;
  for (std::size_t i = 0; i < kSideBySide; ++i) {
    boards.push_back(std::make_unique<Board>());
    long_entry_areas(*boards.back(), 3, 5, true);
  }
  const Board& first = *boards.front();
  const std::vector<std::string> arguments = {"--list", "--count", "--statistics", "--format=json",
                                              first.host_path("BBS")};
  const auto arguments_on = [&](const Board& board) {
    std::vector<std::string> placed = arguments;
    placed.back() = board.host_path("BBS");
    return placed;
  };
  const RunResult clean = first.run(arguments, counting_allocations(first));
  ASSERT_EQ(clean.exit_status, 1) << clean.errors;
  const unsigned long allocations = allocations_counted(first);
  ASSERT_GT(allocations, 10u);
  int absorbed = 0;
  int stopped = 0;
  each_allocation_failing(
      boards, allocations,
      [&](const Board& board, unsigned long failing) {
        return board.start(arguments_on(board), failing_allocation(failing));
      },
      [&](const Board&, unsigned long, const RunResult& run) {
        if (run.exit_status == 1) {
          ++absorbed;
          return;
        }
        ++stopped;
        EXPECT_EQ(run.exit_status, 2) << run.errors;
        EXPECT_NE(run.errors, "") << "status 2 with nothing told";
      });
  std::printf("%lu allocations: %d absorbed, %d stopped the list\n", allocations, absorbed,
              stopped);
}

// The usage and the version, with each of their allocations failing in turn: the whole text
// and exit status 0, or `fbwidth: out of memory` and exit status 1; never an abort.
TEST(Faults, HelpAndVersionUnderEveryAllocationFailingOnce) {
  Board board;
  for (const std::string word : {"--help", "-h", "--version", "-V"}) {
    SCOPED_TRACE("fbwidth " + word);
    const RunResult clean = board.run({word}, counting_allocations(board));
    ASSERT_EQ(clean.exit_status, 0);
    const unsigned long allocations = allocations_counted(board);
    for (unsigned long failing = 1; failing <= allocations; ++failing) {
      SCOPED_TRACE("allocation " + std::to_string(failing) + " of " + std::to_string(allocations));
      const RunResult run = board.run({word}, failing_allocation(failing));
      if (run.exit_status == 0) {
        EXPECT_EQ(run.output, clean.output);
        EXPECT_EQ(run.errors, "");
      } else {
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.errors, "fbwidth: out of memory\n");
      }
    }
  }
}
#endif

}  // namespace
}  // namespace fbwidth::testing
