// SPDX-License-Identifier: MIT
// `fbwidth --fix`: the long entries wrapped onto continuation lines and each list rewritten
// in place, or the change shown as a diff; what it refuses to write, and what stays of a
// list after a full disk, a kill or an allocation that fails.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "allocation_sweep.h"
#include "board.h"
#include "host_command.h"
#include "small_filesystem.h"

namespace fbwidth::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kBackup[] = ".FILES.BBS.fbwidth-backup";

// A run of the fix form with the arguments, each with "{C}" put on the board.
RunResult run_fix(const Board& board, const std::vector<std::string>& arguments,
                  const RunOptions& options = {}) {
  std::vector<std::string> placed = {"--fix"};
  for (const std::string& argument : arguments) placed.push_back(on_board(argument, board));
  return board.run(placed, {}, "", options);
}

// The names in a directory below the board's root.
std::set<std::string> names_in(const Board& board, const std::string& relative) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(board.host_path(relative), ignored)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

const std::string kEntry = "PKZ204G.EXE   PKZIP 2.04g, the archiver everyone uses here";
const std::string kWrapped =
    "PKZ204G.EXE   PKZIP 2.04g, the archiver\r\n              everyone uses here\r\n";

// The host's strace, empty when it has none.
std::string strace_program() {
  for (const char* candidate : {"/usr/bin/strace", "/bin/strace"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return "";
}

// A board of the SYSTEM.DEF layout with one list holding one long entry at limit 40.
void def_board(const Board& board) {
  board.system_def();
  board.def_area(1, "C:\\FILES\\A1\\");
  board.write("FILES/A1/FILES.BBS", "-- head\r\n" + kEntry + "\r\nB.ZIP x\r\n");
}

// The same on a SYSTEM.BBS board, whose list ends its lines with carriage returns alone.
void bbs_board(const Board& board) {
  board.system_bbs();
  board.bbs_area(2, "C:\\FILES\\B2\\");
  board.write("FILES/B2/FILES.BBS", "-- head\r" + kEntry + "\rB.ZIP x\r");
}

TEST(Fix, WrapsRewritesOrRefusesEachAsItSays) {
  struct Case {
    const char* name;
    std::function<void(const Board&)> make;
    std::vector<std::string> arguments;  // after --fix; "{C}" stands for the root
    int status;
    std::string output;
    std::string errors;
    std::string list;             // the list below the root, as the case leaves it
    std::string bytes;            // its bytes afterwards
    std::set<std::string> names;  // what its directory holds afterwards
    bool as_nobody = false;
  };
  const std::set<std::string> rewritten = {"FILES.BBS", kBackup};
  const std::set<std::string> untouched = {"FILES.BBS"};
  const Case cases[] = {
      {"a SYSTEM.DEF board",
       def_board,
       {"--limit=40", "BBS"},
       1,
       "{C}/FILES/A1/FILES.BBS: 1 entry wrapped, 1 line added\n",
       "",
       "FILES/A1/FILES.BBS",
       "-- head\r\n" + kWrapped + "B.ZIP x\r\n",
       rewritten},
      {"an area's directory without a files list beside one with a long entry",
       [](const Board& board) {
         def_board(board);
         board.def_area(2, "C:\\FILES\\UPLOADS\\");
         board.make_directory("FILES/UPLOADS");
       },
       {"--limit=40", "BBS"},
       1,
       "{C}/FILES/A1/FILES.BBS: 1 entry wrapped, 1 line added\n",
       "fbwidth: area 2: cannot open the files list C:\\FILES\\UPLOADS\\files.bbs "
       "({C}/FILES/UPLOADS/FILES.BBS): No such file or directory\n",
       "FILES/A1/FILES.BBS",
       "-- head\r\n" + kWrapped + "B.ZIP x\r\n",
       rewritten},
      {"a SYSTEM.BBS board, lines ended by carriage returns alone",
       bbs_board,
       {"--limit=40", "{C}/BBS"},
       1,
       "{C}/FILES/B2/FILES.BBS: 1 entry wrapped, 1 line added\n",
       "",
       "FILES/B2/FILES.BBS",
       "-- head\rPKZ204G.EXE   PKZIP 2.04g, the archiver\r              everyone uses "
       "here\rB.ZIP x\r",
       rewritten},
      {"a single list by a relative path, without a backup",
       [](const Board& board) { board.write("lists/FILES.BBS", kEntry + "\r\n"); },
       {"--limit", "40", "--no-backup", "lists/FILES.BBS"},
       1,
       "lists/FILES.BBS: 1 entry wrapped, 1 line added\n",
       "",
       "lists/FILES.BBS",
       kWrapped,
       untouched},
      {"the list's own continuation text",
       [](const Board& board) {
         board.write("l/FILES.BBS", "A.ZIP a\r\n   | more\r\n" + kEntry + "\r\n");
       },
       {"--limit=40", "l/FILES.BBS"},
       1,
       "l/FILES.BBS: 1 entry wrapped, 1 line added\n",
       "",
       "l/FILES.BBS",
       "A.ZIP a\r\n   | more\r\nPKZ204G.EXE   PKZIP 2.04g, the archiver\r\n   | everyone uses "
       "here\r\n",
       rewritten},
      {"a continuation text given",
       [](const Board& board) { board.write("l/FILES.BBS", kEntry + "\r\n"); },
       {"--limit=40", "--continuation= +", "l/FILES.BBS"},
       1,
       "l/FILES.BBS: 1 entry wrapped, 1 line added\n",
       "",
       "l/FILES.BBS",
       "PKZ204G.EXE   PKZIP 2.04g, the archiver\r\n +everyone uses here\r\n",
       rewritten},
      {"a continuation text refused",
       [](const Board& board) { board.write("l/FILES.BBS", kEntry + "\r\n"); },
       {"--limit=40", "--continuation=Next", "l/FILES.BBS"},
       2,
       "",
       "fbwidth: invalid continuation text 'Next' for --continuation: it begins with a letter A "
       "to Z, which makes a line a file entry\n"
       "fbwidth: try 'fbwidth --fix --help' for more information\n",
       "l/FILES.BBS",
       kEntry + "\r\n",
       untouched},
      {"a continuation text that leaves no room",
       [](const Board& board) { board.write("l/FILES.BBS", kEntry + "\r\n"); },
       {"--limit=4", "--continuation=    ", "l/FILES.BBS"},
       2,
       "",
       "fbwidth: invalid continuation text '    ' for --continuation: it leaves no room within "
       "the line limit of 4\n"
       "fbwidth: try 'fbwidth --fix --help' for more information\n",
       "l/FILES.BBS",
       kEntry + "\r\n",
       untouched},
      {"an entry that cannot be wrapped, beside one that can",
       [](const Board& board) {
         board.write("l/FILES.BBS", "VERYLONGNAME.ZIP x\r\nA.ZIP one two three\r\n");
       },
       {"--limit=15", "l/FILES.BBS"},
       2,
       "l/FILES.BBS: 1 entry wrapped, 1 line added\n",
       "fbwidth: l/FILES.BBS:1: a long entry left as it is: its file name is longer than the "
       "line limit of 15\n",
       "l/FILES.BBS",
       "VERYLONGNAME.ZIP x\r\nA.ZIP one two\r\n      three\r\n",
       rewritten},
      {"a symbolic link",
       [](const Board& board) {
         board.write("l/real.bbs", kEntry + "\r\n");
         fs::create_symlink("real.bbs", board.host_path("l/FILES.BBS"));
       },
       {"--limit=40", "l/FILES.BBS"},
       2,
       "",
       "fbwidth: l/FILES.BBS: not rewritten: it is a symbolic link\n",
       "l/real.bbs",
       kEntry + "\r\n",
       {"FILES.BBS", "real.bbs"}},
      {"a list with another hard link",
       [](const Board& board) {
         board.write("l/FILES.BBS", kEntry + "\r\n");
         fs::create_hard_link(board.host_path("l/FILES.BBS"), board.host_path("l/other.bbs"));
       },
       {"--limit=40", "l/FILES.BBS"},
       2,
       "",
       "fbwidth: l/FILES.BBS: not rewritten: it has 1 other hard link\n",
       "l/FILES.BBS",
       kEntry + "\r\n",
       {"FILES.BBS", "other.bbs"}},
      {"line feeds without carriage returns",
       [](const Board& board) { board.write("l/FILES.BBS", "B.ZIP x\r\n" + kEntry + "\nC\r\n"); },
       {"--limit=40", "l/FILES.BBS"},
       2,
       "",
       "fbwidth: l/FILES.BBS: not rewritten: line 2 holds line feeds without carriage returns (a "
       "file saved by a Linux editor); convert its line ends first: unix2dos l/FILES.BBS\n",
       "l/FILES.BBS",
       "B.ZIP x\r\n" + kEntry + "\nC\r\n",
       untouched},
      {"nothing to change",
       [](const Board& board) { board.write("l/FILES.BBS", "A.ZIP\r\n"); },
       {"l/FILES.BBS"},
       0,
       "",
       "",
       "l/FILES.BBS",
       "A.ZIP\r\n",
       untouched},
      {"a read-only directory",
       [](const Board& board) {
         board.write("l/FILES.BBS", kEntry + "\r\n");
         ::chmod(board.host_path("l/FILES.BBS").c_str(), 0666);
         ::chmod(board.host_path("l").c_str(), 0555);
       },
       {"--limit=40", "l/FILES.BBS"},
       2,
       "",
       "fbwidth: l/FILES.BBS: not rewritten: no file can be made in its directory: Permission "
       "denied\n",
       "l/FILES.BBS",
       kEntry + "\r\n",
       untouched,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.as_nobody && ::geteuid() != 0) {
      std::printf("skipped \"%s\": it needs root to run as nobody\n", c.name);
      continue;
    }
    Board board;
    if (c.as_nobody) ::chmod(board.root().c_str(), 0755);
    c.make(board);
    RunOptions options;
    options.as_nobody = c.as_nobody;
    const RunResult run = run_fix(board, c.arguments, options);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.output, on_board(c.output, board));
    EXPECT_EQ(run.errors, on_board(c.errors, board));
    EXPECT_EQ(board.read(c.list), c.bytes);
    EXPECT_EQ(names_in(board, fs::path(c.list).parent_path().string()), c.names);
    ::chmod(board.host_path(fs::path(c.list).parent_path().string()).c_str(), 0755);
  }
}

TEST(Fix, TheDiffWritesNothingAndPatchAppliesIt) {
  if (!program_available("patch")) GTEST_SKIP() << "patch is not installed";
  Board board;
  def_board(board);
  bbs_board(board);  // SYSTEM.BBS is found first: the board's areas are area 2's
  const std::string before = board.read("FILES/B2/FILES.BBS");
  const RunResult diff = run_fix(board, {"--diff", "--limit=40", "BBS"});
  EXPECT_EQ(diff.exit_status, 1);
  EXPECT_EQ(diff.errors, "");
  EXPECT_EQ(diff.output,
            "--- FILES/B2/FILES.BBS\n+++ FILES/B2/FILES.BBS\n@@ -1 +1 @@\n"
            "-" +
                before +
                "\n\\ No newline at end of file\n"
                "+-- head\rPKZ204G.EXE   PKZIP 2.04g, the archiver\r              everyone uses "
                "here\rB.ZIP x\r\n\\ No newline at end of file\n");
  EXPECT_EQ(board.read("FILES/B2/FILES.BBS"), before);
  EXPECT_EQ(names_in(board, "FILES/B2"), std::set<std::string>{"FILES.BBS"});

  // Applied where the command ran, the diff makes what the fix writes.
  board.write("change.diff", diff.output);
  const CommandResult patched = run_command(
      {"sh", "-c", "cd " + shell_quoted(board.root()) + " && patch -p0 --quiet < change.diff"});
  ASSERT_EQ(patched.status, 0) << patched.output << patched.errors;
  const std::string by_patch = board.read("FILES/B2/FILES.BBS");
  board.write("FILES/B2/FILES.BBS", before);
  EXPECT_EQ(run_fix(board, {"--limit=40", "BBS"}).exit_status, 1);
  EXPECT_EQ(board.read("FILES/B2/FILES.BBS"), by_patch);
}

TEST(Fix, AListHeldOrChangedDuringTheRunIsNotWritten) {
  Board board;
  board.write("l/FILES.BBS", kEntry + "\r\n");
  {
    const int held = ::open(board.host_path("l/FILES.BBS").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const RunResult run = run_fix(board, {"--limit=40", "l/FILES.BBS"});
    ::close(held);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.errors,
              "fbwidth: l/FILES.BBS: not rewritten: another program holds a lock on it\n");
    EXPECT_EQ(board.read("l/FILES.BBS"), kEntry + "\r\n");
    EXPECT_EQ(names_in(board, "l"), std::set<std::string>{"FILES.BBS"});
  }
  const std::string strace = strace_program();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  // The new list's flush held back for 3 seconds, long enough for the list to be changed
  // meanwhile: it is changed as soon as the new file is seen.
  RunOptions options;
  options.run_under = {strace, "-qq",         "-o", "/dev/null",
                       "-e",   "trace=fsync", "-e", "inject=fsync:delay_enter=3000000"};
  // The leak checker of a sanitized build cannot work under a tracer: it is not asked to.
  const auto started = board.start({"--fix", "--limit=40", "l/FILES.BBS"},
                                   {{"ASAN_OPTIONS", "detect_leaks=0"}}, "", options);
  bool changed = false;
  for (int look = 0; look < 60000 && !changed; ++look) {
    for (const std::string& name : names_in(board, "l")) {
      if (name.rfind(".FILES.BBS.fbwidth-temp-", 0) == 0) {
        board.write("l/other", kEntry + " more\r\n");
        fs::rename(board.host_path("l/other"), board.host_path("l/FILES.BBS"));
        changed = true;
      }
    }
    if (!changed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(changed) << "the new file never appeared";
  const RunResult run = started->finish();
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.errors, "fbwidth: l/FILES.BBS: not rewritten: it changed since it was read\n");
  EXPECT_EQ(board.read("l/FILES.BBS"), kEntry + " more\r\n");
  EXPECT_EQ(names_in(board, "l"), std::set<std::string>{"FILES.BBS"});
}

// The syscalls of a rewrite, each of whose calls a kill is sent at in turn.
const char* const kRewriteCalls[] = {"openat", "write",    "fsync",    "fchmod", "fchown",
                                     "linkat", "renameat", "unlinkat", "close",  "getrandom"};

TEST(Fix, AKillAtEveryStepLeavesTheOldListOrTheWholeNewOne) {
  const std::string strace = strace_program();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  Board board;
  const std::string old_list = "-- head\r\n" + kEntry + "\r\n";
  const std::string new_list = "-- head\r\n" + kWrapped;
  int killed = 0;
  for (const char* call : kRewriteCalls) {
    for (int at = 1;; ++at) {
      SCOPED_TRACE(std::string(call) + " call " + std::to_string(at));
      board.write("l/FILES.BBS", old_list);
      RunOptions options;
      options.run_under = {
          strace, "-qq",
          "-o",   "/dev/null",
          "-e",   "trace=" + std::string(call),
          "-e",   "inject=" + std::string(call) + ":signal=KILL:when=" + std::to_string(at)};
      const RunResult run = run_fix(board, {"--limit=40", "l/FILES.BBS"}, options);
      const std::string bytes = board.read("l/FILES.BBS");
      EXPECT_TRUE(bytes == old_list || bytes == new_list) << bytes;
      // The next run leaves the whole new list, its backup and nothing else.
      EXPECT_EQ(run_fix(board, {"--limit=40", "l/FILES.BBS"}).exit_status,
                bytes == old_list ? 1 : 0);
      EXPECT_EQ(board.read("l/FILES.BBS"), new_list);
      EXPECT_EQ(names_in(board, "l"), (std::set<std::string>{"FILES.BBS", kBackup}));
      fs::remove(board.host_path(std::string("l/") + kBackup));
      if (run.exit_status != 128 + SIGKILL && run.exit_status != 137) break;  // no such call left
      ++killed;
    }
  }
  std::printf("%d runs killed at a call of their own\n", killed);
  EXPECT_GT(killed, 20);
}

TEST(Fix, AFullDiskAtEverySizeLeavesTheOldListWhole) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::string old_list = std::string(kEntry) + " " + std::string(3 * page, 'x') + "\r\n";
  bool fixed = false;
  for (long pages = 1; pages <= 12 && !fixed; ++pages) {
    SCOPED_TRACE(std::to_string(pages) + " pages");
    Board board;
    SmallFilesystem disk(board.host_path("disk"), static_cast<std::size_t>(pages * page));
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    board.write("disk/FILES.BBS", old_list);
    const std::string before = board.read("disk/FILES.BBS");
    if (before != old_list) continue;  // the list itself does not fit yet
    const RunResult run = run_fix(board, {"--limit=40", "disk/FILES.BBS"});
    if (run.exit_status == 1) {
      fixed = true;
      EXPECT_EQ(run_fix(board, {"--limit=40", "disk/FILES.BBS"}).exit_status, 0);
      EXPECT_EQ(names_in(board, "disk"), (std::set<std::string>{"FILES.BBS", kBackup}));
      continue;
    }
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.errors, "fbwidth: disk/FILES.BBS: not rewritten: No space left on device\n");
    EXPECT_EQ(board.read("disk/FILES.BBS"), before);
    EXPECT_EQ(names_in(board, "disk"), std::set<std::string>{"FILES.BBS"});
  }
  EXPECT_TRUE(fixed);
}

// Every allocation of a fix fails once, one run for each: the run fixes the list, or ends
// with exit status 2, a line on standard error and the list as it was; never an abort, never
// a part written, nothing left beside the list but its backup.
TEST(Fix, EveryAllocationFailingOnce) {
#ifdef FBWIDTH_SANITIZED
  GTEST_SKIP() << "the allocations are the sanitizers' own: the failing one is not loaded";
#endif
  // The runs go side by side, each on a board of its own.
  constexpr std::size_t kSideBySide = 12;
  std::vector<std::unique_ptr<Board>> boards;
  for (std::size_t i = 0; i < kSideBySide; ++i) {
    boards.push_back(std::make_unique<Board>());
    def_board(*boards.back());
  }
  const std::string old_list = boards.front()->read("FILES/A1/FILES.BBS");
  const std::string new_list = "-- head\r\n" + kWrapped + "B.ZIP x\r\n";
  ASSERT_EQ(boards.front()
                ->run({"--fix", "--limit=40", "BBS"}, counting_allocations(*boards.front()))
                .exit_status,
            1);
  const unsigned long allocations = allocations_counted(*boards.front());
  ASSERT_GT(allocations, 10u);
  int absorbed = 0;
  each_allocation_failing(
      boards, allocations,
      [&](const Board& board, unsigned long failing) {
        board.write("FILES/A1/FILES.BBS", old_list);
        return board.start({"--fix", "--limit=40", "BBS"}, failing_allocation(failing));
      },
      [&](const Board& board, unsigned long, const RunResult& run) {
        const std::string bytes = board.read("FILES/A1/FILES.BBS");
        // The list is the old one or the whole new one; the new one is told on standard
        // output, any other end on standard error.
        EXPECT_TRUE(bytes == old_list || bytes == new_list) << bytes;
        EXPECT_EQ(run.output.find("1 entry wrapped") != std::string::npos, bytes == new_list)
            << run.output << run.errors;
        if (run.exit_status == 1) {
          ++absorbed;
          EXPECT_EQ(run.errors, "");
        } else {
          ASSERT_EQ(run.exit_status, 2) << run.errors;
          EXPECT_NE(run.errors, "");
        }
        std::set<std::string> names = names_in(board, "FILES/A1");
        names.erase(kBackup);
        EXPECT_EQ(names, std::set<std::string>{"FILES.BBS"});
      });
  std::printf("%lu allocations: %d absorbed\n", allocations, absorbed);
}

// The real lists, fixed at three limits, are then listed clean, and a second fix changes
// nothing.
TEST(Fix, RealListsFixedAtEachLimitAreListedClean) {
  const fs::path sources =
      fs::path(FBWIDTH_SOURCE_DIR) / ".." / "shared" / "data" / "real-files-bbs";
  if (!fs::exists(sources)) GTEST_SKIP() << "no real lists at " << sources;
  for (const int limit : {45, 60, 79}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    Board board;
    std::vector<std::string> lists;
    for (const auto& entry : fs::directory_iterator(sources)) {
      if (entry.path().extension() != ".bbs") continue;
      const std::string name = entry.path().filename().string();
      fs::copy_file(entry.path(), board.host_path(name));
      fs::permissions(board.host_path(name), fs::perms::owner_write, fs::perm_options::add);
      lists.push_back(name);
    }
    std::vector<std::string> arguments = {"--limit=" + std::to_string(limit)};
    arguments.insert(arguments.end(), lists.begin(), lists.end());
    const RunResult fixed = run_fix(board, arguments);
    EXPECT_EQ(fixed.exit_status, 1) << fixed.errors;
    std::printf("limit %d:\n%s", limit, fixed.output.c_str());
    std::vector<std::string> listing = {"--list"};
    listing.insert(listing.end(), arguments.begin(), arguments.end());
    const RunResult listed = board.run(listing);
    EXPECT_EQ(listed.exit_status, 0) << listed.output;
    EXPECT_EQ(listed.output, "");
    const RunResult again = run_fix(board, arguments);
    EXPECT_EQ(again.exit_status, 0);
    EXPECT_EQ(again.output, "");
  }
}

TEST(Fix, HelpAndRefusedCommandLines) {
  Board board;
  const RunResult help = run_fix(board, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.output.rfind("Usage: fbwidth --fix [--diff]", 0), 0u) << help.output;
  EXPECT_NE(help.output.find("fbwidth --fix --diff /srv/bbs/BBS | less"), std::string::npos);
  const RunResult refused = run_fix(board, {"--backup"});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.errors,
            "fbwidth: unrecognized option '--backup'\n"
            "fbwidth: try 'fbwidth --fix --help' for more information\n");
  // The command-line run and the list form write no list.
  def_board(board);
  const std::string before = board.read("FILES/A1/FILES.BBS");
  EXPECT_EQ(board.run({"--list", "--limit=40", "BBS"}).exit_status, 1);
  EXPECT_EQ(board.run({"-iC:\\BBS", "-oREP.TXT", "-l40"}).exit_status, 0);
  EXPECT_EQ(board.read("FILES/A1/FILES.BBS"), before);
  EXPECT_EQ(names_in(board, "FILES/A1"), std::set<std::string>{"FILES.BBS"});
}

}  // namespace
}  // namespace fbwidth::testing
