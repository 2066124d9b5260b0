// SPDX-License-Identifier: MIT
// `fbwidth --list`: the long entries of the run, one `path:line:column:` line each, and the
// exit status scripts and cron act on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board.h"

namespace fbwidth::testing {
namespace {

const std::string kA61 = "A" + std::string(60, 'x');

// A run of the list form with the arguments, each with "{C}" put on the board.
RunResult run_list(const Board& board, const std::vector<std::string>& arguments,
                   const std::string& working_directory = "") {
  std::vector<std::string> placed = {"--list"};
  for (const std::string& argument : arguments) placed.push_back(on_board(argument, board));
  return board.run(placed, {}, working_directory);
}

std::vector<std::string> lines_of(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = text.find(end, at);
    if (next == std::string::npos) next = text.size();
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

// Control bytes as the list shows them.
std::string caret(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32) {
      text += '^';
      text += static_cast<char>(code + 64);
    } else if (code == 127) {
      text += "^?";
    } else {
      text += c;
    }
  }
  return text;
}

// The long entries a run of `-iC:\BBS -oREP.TXT` appended to its report, in order.
std::vector<std::string> run_long_entries(const Board& board, const std::string& limit_option) {
  std::vector<std::string> arguments = {"-iC:\\BBS", "-oREP.TXT"};
  if (!limit_option.empty()) arguments.push_back(limit_option);
  const RunResult run = board.run(arguments);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  std::vector<std::string> entries;
  bool in_areas = false;
  for (const std::string& line : lines_of(board.read("rep.txt"), "\r\n")) {
    if (line == separator()) {
      in_areas = !in_areas;
    } else if (in_areas && line.rfind("Processing area:", 0) != 0 &&
               line.rfind("End of Processing:", 0) != 0 && line.rfind("# ", 0) != 0 &&
               line.rfind("Elapsed time:", 0) != 0) {
      entries.push_back(caret(line));
    }
  }
  return entries;
}

// The entry of a listed line: what follows "LENGTH > LIMIT: ".
std::string listed_entry(const std::string& line) {
  const std::size_t limit = line.find(" > ");
  const std::size_t entry = line.find(": ", limit);
  return entry == std::string::npos ? "" : line.substr(entry + 2);
}

void def_board(const Board& board) {
  board.system_def();
  board.def_area(1, "C:\\FILES\\A1\\");
  board.write("FILES/A1/FILES.BBS", "short\r\n" + kA61 + "\r\nlower" + std::string(70, 'x') +
                                        "\r\nB\t" + std::string(61, 'x') + "\r\n");
  board.def_area(3, "C:\\FILES\\A3\\");
  board.write("FILES/A3/files.bbs", "Z\x1b[1m" + std::string(60, 'y') + "\r\n");
}

void bbs_board(const Board& board) {
  board.system_bbs();
  board.bbs_area(2, "C:\\FILES\\B2\\");
  board.write("FILES/B2/FILES.BBS",
              "A" + std::string(70, 'c') + "\rQ" + std::string(61, 'q') + "\r\n");
  board.bbs_area(7, "C:\\FILES\\B7\\");
  board.write("FILES/B7/FILES.BBS", "comment\r\n\r\nM1\nM2" + std::string(60, 'm') + "\r\n");
}

void zero_limit_board(const Board& board) {
  board.system_def();
  board.def_area(5, "C:\\LISTS\\");
  board.write("LISTS/FILES.BBS", "A\r\n\r\nb\r\nC\x01\r\n");
}

// Boards of both layouts and single files: the lines are the run's long entries, in the
// run's order, each with its host path, its line in its own list and its column.
TEST(List, ListsTheRunsLongEntries) {
  struct Case {
    const char* name;
    std::function<void(const Board&)> make;
    std::vector<std::string> arguments;  // after --list; "{C}" stands for the root
    std::string run_limit;               // the -l option of the run it equals, if any
    bool same_as_run;                    // the lines are the run's long entries
    std::vector<std::string> lines;
    std::vector<std::string> errors = {};  // standard error, whole
  };
  const Case cases[] = {
      {"a SYSTEM.DEF board",
       def_board,
       {"{C}/BBS"},
       "",
       true,
       {"{C}/FILES/A1/FILES.BBS:2:61: 61 > 60: " + kA61,
        "{C}/FILES/A1/FILES.BBS:4:62: 62 > 60: B^I" + std::string(61, 'x'),
        "{C}/FILES/A3/files.bbs:1:62: 64 > 60: Z^[[1m" + std::string(60, 'y')}},
      // An editor's lines end at line feeds: after a carriage return alone the line goes
      // on, and a line feed within a line begins the next.
      {"a SYSTEM.BBS board, lines ended by carriage returns alone or holding line feeds",
       bbs_board,
       {"{C}/BBS"},
       "",
       true,
       {"{C}/FILES/B2/FILES.BBS:1:61: 71 > 60: A" + std::string(70, 'c'),
        "{C}/FILES/B2/FILES.BBS:1:133: 62 > 60: Q" + std::string(61, 'q'),
        "{C}/FILES/B7/FILES.BBS:4:59: 64 > 60: M1^JM2" + std::string(60, 'm')},
       {"fbwidth: hint: area 7: line 3 of C:\\FILES\\B7\\files.bbs ({C}/FILES/B7/FILES.BBS) holds "
        "line feeds without carriage returns among lines that end with one: lines added by a "
        "Linux tool read as one long line there; convert the file with unix2dos"}},
      {"a single files list, and the same list of a board",
       [](const Board& board) {
         board.system_def();
         board.def_area(1, "C:\\LISTS\\");
         board.write("LISTS/files.bbs",
                     "X" + std::string(59, 'x') + "\r\nY" + std::string(61, 'y') + "\r\n");
       },
       {"{C}/LISTS/files.bbs"},
       "",
       true,
       {"{C}/LISTS/files.bbs:2:61: 62 > 60: Y" + std::string(61, 'y')}},
      {"a single files list whose names no DOS name can hold",
       [](const Board& board) {
         board.write("lists.d.old/a+b/files.bbs.orig", "Not long\r\n" + kA61);
       },
       {"{C}/lists.d.old/a+b/files.bbs.orig"},
       "",
       false,
       {"{C}/lists.d.old/a+b/files.bbs.orig:2:61: 61 > 60: " + kA61}},
      {"a board and a files list, in the order given",
       [](const Board& board) {
         bbs_board(board);
         board.write("one.bbs", "R" + std::string(64, 'r'));
       },
       {"{C}/one.bbs", "--", "{C}/BBS"},
       "",
       false,
       {"{C}/one.bbs:1:61: 65 > 60: R" + std::string(64, 'r'),
        "{C}/FILES/B2/FILES.BBS:1:61: 71 > 60: A" + std::string(70, 'c'),
        "{C}/FILES/B2/FILES.BBS:1:133: 62 > 60: Q" + std::string(61, 'q'),
        "{C}/FILES/B7/FILES.BBS:4:59: 64 > 60: M1^JM2" + std::string(60, 'm')},
       {"fbwidth: hint: area 7: line 3 of C:\\FILES\\B7\\files.bbs ({C}/FILES/B7/FILES.BBS) holds "
        "line feeds without carriage returns among lines that end with one: lines added by a "
        "Linux tool read as one long line there; convert the file with unix2dos"}},
      {"the limit 0: every entry from A to Z but an empty line",
       zero_limit_board,
       {"--limit", "0", "{C}/BBS"},
       "-l00",
       true,
       {"{C}/LISTS/FILES.BBS:1:1: 1 > 0: A", "{C}/LISTS/FILES.BBS:4:1: 1 > 0: C^A"}},
      {"a limit below 0",
       zero_limit_board,
       {"{C}/BBS", "--limit=-5"},
       "-l-5",
       true,
       {"{C}/LISTS/FILES.BBS:1:1: 1 > -5: A", "{C}/LISTS/FILES.BBS:4:1: 1 > -5: C^A"}},
      {"a limit above the entries", def_board, {"--limit=64", "{C}/BBS"}, "-l64", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    c.make(board);
    const RunResult list = run_list(board, c.arguments);
    const std::vector<std::string> expected = on_board(c.lines, board);
    EXPECT_EQ(list.output, lf_lines(expected));
    EXPECT_EQ(list.errors, lf_lines(on_board(c.errors, board)));
    EXPECT_EQ(list.exit_status, expected.empty() ? 0 : 1);
    EXPECT_FALSE(board.exists("rep.txt"));
    if (c.same_as_run) {
      std::vector<std::string> entries;
      for (const std::string& line : lines_of(list.output, "\n")) {
        entries.push_back(listed_entry(line));
      }
      EXPECT_EQ(entries, run_long_entries(board, c.run_limit));
    }
  }
}

// 0 clean, 1 long entries, 2 anything that could not be read or a refused command line;
// what could be read is still listed, and standard error says what could not.
TEST(List, ExitStatusAndStandardError) {
  struct Case {
    const char* name;
    std::function<void(const Board&)> make;
    std::vector<std::string> arguments;  // after --list
    std::vector<std::string> lines;
    std::vector<std::string> errors;  // each a part of what standard error tells
    int exit_status;
  };
  const auto one_entry = [](const Board& board) {
    board.system_def();
    board.def_area(1, "C:\\FILES\\A1\\");
    board.write("FILES/A1/FILES.BBS", kA61 + "\r\n");
  };
  const std::string listed = "{C}/FILES/A1/FILES.BBS:1:61: 61 > 60: " + kA61;
  const Case cases[] = {
      {"clean",
       [](const Board& board) {
         board.system_bbs();
         board.bbs_area(1, "C:\\F\\");
         board.write("F/FILES.BBS", "short\r\n");
       },
       {"{C}/BBS"},
       {},
       {},
       0},
      {"found", one_entry, {"{C}/BBS"}, {listed}, {}, 1},
      {"the working directory as the board", one_entry, {}, {listed}, {}, 1},
      {"the working directory without a configuration",
       [](const Board& board) { board.make_directory("BBS"); },
       {},
       {},
       // the working directory by its absolute name (symbolic links resolved)
       {"fbwidth: no SYSTEM.BBS or SYSTEM.DEF in /", "/BBS: cannot open the configuration file "},
       2},
      {"an area whose files list is a directory",
       [&](const Board& board) {
         one_entry(board);
         board.def_area(2, "C:\\FILES\\A2\\");
         board.make_directory("FILES/A2/FILES.BBS");
       },
       {"{C}/BBS"},
       {listed},
       {"fbwidth: area 2: cannot open the files list C:\\FILES\\A2\\files.bbs "
        "({C}/FILES/A2/FILES.BBS): "},
       2},
      {"an area whose files list is missing, and one whose area file is too short",
       [&](const Board& board) {
         one_entry(board);
         board.def_area(2, "C:\\FILES\\A2\\", 100);
         board.def_area(3, "C:\\FILES\\A0\\");
       },
       {"{C}/BBS"},
       {listed},
       {"fbwidth: area 2: cannot read the area file system02.dat in {C}/BBS "
        "({C}/BBS/SYSTEM02.DAT): the file ends after 100 of the 151 bytes read",
        "fbwidth: area 3: cannot open the files list C:\\FILES\\A0\\files.bbs "
        "({C}/FILES/A0/FILES.BBS): No such file or directory"},
       2},
      {"a missing configuration",
       [](const Board& board) { board.make_directory("BBS"); },
       {"{C}/BBS"},
       {},
       {"fbwidth: no SYSTEM.BBS or SYSTEM.DEF in {C}/BBS"},
       2},
      {"a path that is not there, beside one that is read",
       one_entry,
       {"{C}/NOWHERE", "{C}/BBS"},
       {listed},
       {"fbwidth: cannot read {C}/NOWHERE: No such file or directory"},
       2},
      {"a refused option",
       one_entry,
       {"{C}/BBS", "--limt=70"},
       {},
       {"fbwidth: unrecognized option '--limt=70'", "fbwidth: try 'fbwidth --list --help'"},
       2},
      {"a limit out of range",
       one_entry,
       {"--limit", "32768", "{C}/BBS"},
       {},
       {"fbwidth: invalid line limit '32768' for --limit"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    c.make(board);
    const RunResult list = run_list(board, c.arguments, board.host_path("BBS"));
    EXPECT_EQ(list.output, lf_lines(on_board(c.lines, board)));
    EXPECT_EQ(list.exit_status, c.exit_status);
    for (const std::string& part : on_board(c.errors, board)) {
      EXPECT_NE(list.errors.find(part), std::string::npos)
          << "not told: " << part << "\nstandard error:\n"
          << list.errors;
    }
    if (c.errors.empty()) {
      EXPECT_EQ(list.errors, "");
    }
    EXPECT_FALSE(board.exists("rep.txt"));
  }
}

// The drives: --drive names a drive's host directory in place of FBWIDTH_DRIVE_x.
TEST(List, DriveOption) {
  Board board;
  board.system_def();
  board.def_area(1, "D:\\A1\\");
  board.write("d/A1/FILES.BBS", kA61 + "\r\n");
  const RunResult list =
      board.run({"--list", "--drive", "d:" + board.host_path("d"), board.host_path("BBS")},
                {{"FBWIDTH_DRIVE_D", "/nowhere"}});
  EXPECT_EQ(list.output, board.host_path("d/A1/FILES.BBS") + ":1:61: 61 > 60: " + kA61 + "\n");
  EXPECT_EQ(list.exit_status, 1) << list.errors;
}

TEST(List, HelpTellsTheUsage) {
  Board board;
  const RunResult list = board.run({"--list", "--help"});
  EXPECT_EQ(list.exit_status, 0);
  EXPECT_EQ(list.output.rfind(
                "Usage: fbwidth --list [--limit=N] [--drive=X:DIR]... [--format=text|json]", 0),
            0u)
      << list.output;
  EXPECT_EQ(list.errors, "");
}

// A list that cannot be read past some line keeps the entries before it, and the other
// areas are all listed; standard error says which list and why. A files list saved by a
// Linux editor (line feeds only) reads as one line of 40,000 bytes; another list runs into
// such a line after an entry.
TEST(List, AnOverlongLineEndsOnlyItsOwnList) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\FILES\\A1\\");
  board.write("FILES/A1/FILES.BBS", kA61 + "\r\n");
  board.def_area(2, "C:\\FILES\\LF\\");
  std::string line_feeds_only;
  while (line_feeds_only.size() < 40000) line_feeds_only += "B" + std::string(60, 'b') + "\n";
  line_feeds_only.resize(40000);
  board.write("FILES/LF/FILES.BBS", line_feeds_only);
  board.def_area(3, "C:\\FILES\\A3\\");
  board.write("FILES/A3/FILES.BBS", "x\r\n" + kA61 + "\r\n");
  board.def_area(4, "C:\\FILES\\A4\\");
  board.write("FILES/A4/FILES.BBS", "C" + std::string(61, 'c') + "\r\n" + std::string(40000, 'D'));
  board.def_area(5, "C:\\FILES\\A5\\");
  board.write("FILES/A5/FILES.BBS", kA61);

  const RunResult list = board.run({"--list", board.host_path("BBS")});
  EXPECT_EQ(list.output,
            on_board(lf_lines({"{C}/FILES/A1/FILES.BBS:1:61: 61 > 60: " + kA61,
                               "{C}/FILES/A3/FILES.BBS:2:61: 61 > 60: " + kA61,
                               "{C}/FILES/A4/FILES.BBS:1:61: 62 > 60: C" + std::string(61, 'c'),
                               "{C}/FILES/A5/FILES.BBS:1:61: 61 > 60: " + kA61}),
                     board));
  EXPECT_EQ(list.exit_status, 2);
  for (const std::string area : {"2", "4"}) {
    const std::string directory = area == "2" ? "LF" : "A4";
    EXPECT_NE(list.errors.find(
                  "fbwidth: area " + area + ": cannot read the files list C:\\FILES\\" + directory +
                  "\\files.bbs: a line runs past 32766 bytes without a carriage return"),
              std::string::npos)
        << list.errors;
  }
  EXPECT_NE(list.errors.find("hint: area 2: C:\\FILES\\LF\\files.bbs holds line feeds"),
            std::string::npos)
      << list.errors;
}

// A listing of many blocks of the standard output, the lines of two lists in turn given
// whole in each: one list far down a host path of some thousands of bytes with control bytes
// in its directories' names (in caret notation on every line), among its entries one whose
// line in caret notation is longer than a block; the other with a short path. Line numbers
// of one to four digits, columns past the limit moved by a tab.
TEST(List, EveryLineWholeAcrossTheBlocksOfTheOutput) {
  Board board;
  std::string directory = "L";
  for (int depth = 0; depth < 14; ++depth) directory += "/d\x1b\x7f" + std::string(200, 'p');
  struct Listed {
    std::string relative;
    std::string shown;  // the host path as listed
    std::string bytes;
    std::string lines;
  };
  Listed lists[] = {
      {directory + "/FILES.BBS", caret(board.host_path(directory + "/FILES.BBS")), "", ""},
      {"short.bbs", "short.bbs", "", ""}};
  for (Listed& list : lists) {
    int line = 0;
    for (int i = 0; i < 1600; ++i) {
      if (i % 3 == 0) {
        list.bytes += "s\r\n";
        ++line;
      }
      ++line;
      std::string entry;
      std::string place;
      if (i == 700 && &list == &lists[0]) {
        entry = "T" + std::string(32000, '\t') + std::string(70, 'y');
        place = ":32061: 71";
      } else if (i % 7 == 0) {
        entry = "B\t" + std::string(60 + i % 83, 'b');
        place = ":62: " + std::to_string(61 + i % 83);
      } else {
        entry = "A" + std::string(60 + i % 97, static_cast<char>('a' + i % 26));
        place = ":61: " + std::to_string(61 + i % 97);
      }
      list.bytes += entry + "\r\n";
      list.lines +=
          list.shown + ":" + std::to_string(line) + place + " > 60: " + caret(entry) + "\n";
    }
    board.write(list.relative, list.bytes);
  }
  const RunResult run = board.run({"--list", board.host_path(lists[0].relative), "short.bbs"});
  EXPECT_EQ(run.output, lists[0].lines + lists[1].lines);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exit_status, 1);
}

// A standard output that stops taking the listing: a reader that stops reading (`| head`)
// ends the run with status 2 and says nothing, a full device or a closed standard output
// with status 2 and its reason.
TEST(List, AStandardOutputThatStopsTakingTheListing) {
  Board board;
  std::string list;
  for (int i = 0; i < 20000; ++i) list += kA61 + "\r\n";
  board.write("big.bbs", list);
  const struct {
    const char* label;
    const char* run;  // the shell command, "{RUN}" the run of the list form
    std::string errors;
  } cases[] = {
      {"a reader that stops", "{ {RUN}; echo $? >status; } | head -c 100 >/dev/null", ""},
      {"a full device", "{RUN} >/dev/full; echo $? >status",
       "fbwidth: standard output: No space left on device\n"},
      {"a closed standard output", "{RUN} >&-; echo $? >status",
       "fbwidth: standard output: Bad file descriptor\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string command = c.run;
    command.replace(command.find("{RUN}"), 5, "'" + fbwidth_binary() + "' --list big.bbs 2>errors");
    command = "cd '" + board.root() + "' && " + command;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(board.read("status"), "2\n");
    EXPECT_EQ(board.read("errors"), c.errors);
  }
}

// A files list another program holds, with an exclusive flock or an fcntl write lock, is
// listed as if nobody held it: the same lines, standard error and exit status, the board's
// lists and a list given by itself, one that ends in a line too long among them. So the
// list form asks nobody's locks for a files list.
TEST(List, AFilesListHeldByAnotherProgramIsListedAsAnyOther) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\FILES\\A1\\");
  board.write("FILES/A1/FILES.BBS", "x\r\n" + kA61 + "\r\n\tB" + std::string(70, 'b') + "\r\n");
  board.def_area(2, "C:\\FILES\\A2\\");
  board.write("FILES/A2/FILES.BBS", "C" + std::string(61, 'c') + "\r\n" + std::string(40000, 'D'));
  const std::vector<std::vector<std::string>> runs = {
      {board.host_path("BBS")},
      {board.host_path("FILES/A1/FILES.BBS")},
      {board.host_path("FILES/A2/FILES.BBS")},
  };
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments.front());
    const RunResult free = run_list(board, arguments);
    for (const bool record_lock : {false, true}) {
      SCOPED_TRACE(record_lock ? "fcntl write lock" : "flock LOCK_EX");
      std::vector<int> held;
      for (const char* list : {"FILES/A1/FILES.BBS", "FILES/A2/FILES.BBS"}) {
        const int fd = ::open(board.host_path(list).c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(record_lock ? ::fcntl(fd, F_SETLK, &lock) : ::flock(fd, LOCK_EX), 0);
        held.push_back(fd);
      }
      const RunResult while_held = run_list(board, arguments);
      for (const int fd : held) ::close(fd);
      EXPECT_EQ(while_held.output, free.output);
      EXPECT_EQ(while_held.errors, free.errors);
      EXPECT_EQ(while_held.exit_status, free.exit_status);
    }
  }
}

// vim's own default 'errorformat' takes every listed line as file, line, column and text,
// so `vim -q <(fbwidth --list BBS)` jumps to each long entry: also in lists with stray line
// feeds (lines added by printf to a list with carriage returns, lines ended by a carriage
// return alone), where vim's lines end at line feeds, and in lines that hold NULs.
TEST(List, VimReadsEveryLine) {
  if (std::system("command -v vim >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "vim is not installed (scripts/install-deps test installs it)";
  }
  Board board;
  def_board(board);
  board.def_area(4, "C:\\FILES\\MID\\");
  board.write("FILES/MID/FILES.BBS", "X\r\nB" + std::string(61, 'b') + "\nshort\nD" +
                                         std::string(61, 'd') + "\r\nE" + std::string(61, 'e') +
                                         "\r\nF\n\nG" + std::string(61, 'g') + "\r\n");
  board.def_area(5, "C:\\FILES\\CR\\");
  board.write("FILES/CR/FILES.BBS", "H" + std::string(61, 'h') + "\rI\n" + std::string(70, 'i') +
                                        "\r\nJ" + std::string(61, 'j') + "\r\n");
  // NULs, which the reading drops and vim counts among a line's columns.
  board.def_area(6, "C:\\FILES\\NUL\\");
  board.write("FILES/NUL/FILES.BBS", "K" + std::string(2, '\0') + std::string(59, 'q') + "kk\r\n");
  const RunResult list = board.run({"--list", board.host_path("BBS")});
  ASSERT_EQ(list.exit_status, 1) << list.errors;
  board.write("listed.txt", list.output);
  const std::string script =
      "cgetfile " + board.host_path("listed.txt") +
      "\ncall writefile(map(getqflist(), {_, e -> printf('%d|%s|%d|%d|%s', e.valid, "
      "bufname(e.bufnr), e.lnum, e.col, e.text)}), '" +
      board.host_path("quickfix.txt") + "')\nqall!\n";
  board.write("read.vim", script);
  const std::string command = "vim -es -u NONE -i NONE -N -S '" + board.host_path("read.vim") +
                              "' </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::vector<std::string> expected;
  for (const std::string& line : lines_of(list.output, "\n")) {
    // path:line:column: text
    const std::size_t column_end = line.find(": ");
    const std::size_t line_end = line.rfind(':', column_end - 1);
    const std::size_t path_end = line.rfind(':', line_end - 1);
    expected.push_back("1|" + line.substr(0, path_end) + "|" +
                       line.substr(path_end + 1, line_end - path_end - 1) + "|" +
                       line.substr(line_end + 1, column_end - line_end - 1) + "|" +
                       line.substr(column_end + 1));
  }
  ASSERT_EQ(expected.size(), 10u) << list.output;
  EXPECT_EQ(lines_of(board.read("quickfix.txt"), "\n"), expected);
  // Each jump lands where the entry's text past the limit begins.
  for (const std::string& line : lines_of(list.output, "\n")) {
    const std::size_t column_end = line.find(": ");
    const std::size_t line_end = line.rfind(':', column_end - 1);
    const std::size_t path_end = line.rfind(':', line_end - 1);
    const long number = std::stol(line.substr(path_end + 1, line_end - path_end - 1));
    const long column = std::stol(line.substr(line_end + 1, column_end - line_end - 1));
    const std::string bytes =
        board.read(line.substr(board.root().size() + 1, path_end - board.root().size() - 1));
    std::size_t at = 0;
    for (long n = 1; n < number; ++n) at = bytes.find('\n', at) + 1;
    at += static_cast<std::size_t>(column - 1);
    // The byte there is one of the entry's past the limit.
    EXPECT_LT(at, bytes.size()) << line;
    if (at < bytes.size()) {
      EXPECT_NE(std::string("bdeghijkxy").find(bytes[at]), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace fbwidth::testing
