// SPDX-License-Identifier: MIT
// `fbwidth --list` where a sysop relies on it unattended: what a missing list, a
// configuration file given as a list, a lost listing, a drive given wrong and a short area
// file give, each through the real binary (exit status, standard output, standard error).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "board.h"

namespace fbwidth::testing {
namespace {

// Builds small boards on disk, runs the binary on them with `--list`, and compares what comes
// back. One table-driven test takes rows that bundle a board maker, the arguments and the expected
// results, and holds both output streams to them word for word. Three further tests cover the
// closing counts, the JSON form and the colours, two of them sharing one board of awkward bytes.
// Expected texts are written with "{C}" and get the board's real root just before the comparison.
// Lengths are chosen around the limit of 60: the constant here has 61 characters, so it is long by
// exactly one.
const std::string kA61 = "A" + std::string(60, 'x');

// A board of two areas on drive C: area 1 with one long entry, area 2's directory without
// a files list.
void two_areas(const Board& board) {
  board.system_def();
  board.def_area(1, "C:\\FILES\\A1\\");
  board.write("FILES/A1/FILES.BBS", "short\r\n" + kA61 + "\r\n");
  board.def_area(2, "C:\\FILES\\UPLOADS\\");
  // Area 2's directory has to exist: an empty one still gives a message but leaves the exit status
  // at 1, where a missing directory makes it 2.
  board.make_directory("FILES/UPLOADS");
}

const std::string kListed = "{C}/FILES/A1/FILES.BBS:2:61: 61 > 60: " + kA61;

TEST(ListRows, WhatEachCaseGives) {
  struct Case {
    const char* name;
    // Fills a fresh board before the run; it must write whatever the row's arguments and expected
    // lines refer to.
    std::function<void(const Board&)> make;
    std::vector<std::string> arguments;  // after --list; "{C}" stands for the root
    std::string working_directory;       // below the root; empty: the root
    std::vector<std::string> lines;      // standard output
    std::vector<std::string> errors;     // standard error, whole
    int exit_status;
    // The defaults here and below let a row stop after its exit status.
    RunOptions options = {};
    std::map<std::string, std::string> environment = {};  // drive C is the root unless set
  };
  const Case cases[] = {
      {"an area's directory without a files list is normal",
       two_areas,
       {"--drive=C:{C}", "{C}/BBS"},
       "",
       {kListed},
       {"fbwidth: area 2: cannot open the files list C:\\FILES\\UPLOADS\\files.bbs "
        "({C}/FILES/UPLOADS/FILES.BBS): No such file or directory"},
       1},
      {"a missing area directory is not",
       [](const Board& board) {
         // Area 3 is defined but its directory is never made. Its message has the same wording as
         // area 2's, so the exit status, 2 here and 1 in the row before, is what tells the two
         // situations apart.
         two_areas(board);
         board.def_area(3, "C:\\FILES\\GONE\\");
       },
       {"--drive=C:{C}", "{C}/BBS"},
       "",
       {kListed},
       {"fbwidth: area 2: cannot open the files list C:\\FILES\\UPLOADS\\files.bbs "
        "({C}/FILES/UPLOADS/FILES.BBS): No such file or directory",
        "fbwidth: area 3: cannot open the files list C:\\FILES\\GONE\\files.bbs "
        "({C}/FILES/GONE/FILES.BBS): No such file or directory"},
       2},
      {"the configuration file given as a list",
       two_areas,
       {"{C}/BBS/SYSTEM.DEF"},
       "",
       {},
       {"fbwidth: {C}/BBS/SYSTEM.DEF is a board's configuration file, not a files list: give "
        "its directory (fbwidth --list {C}/BBS)"},
       2},
      {"an area file given as a list, by a relative path",
       two_areas,
       {"BBS/SYSTEM01.DAT"},
       "",
       {},
       {"fbwidth: BBS/SYSTEM01.DAT is a board's configuration file, not a files list: give its "
        "directory (fbwidth --list BBS)"},
       2},
      {"a files list given by itself is printed as typed",
       [](const Board& board) { board.write("lists/mixed.bbs", "x\r\n" + kA61 + "\r\n"); },
       {"mixed.bbs", "./mixed.bbs", "../lists/mixed.bbs"},
       "lists",
       {"mixed.bbs:2:61: 61 > 60: " + kA61, "./mixed.bbs:2:61: 61 > 60: " + kA61,
        "../lists/mixed.bbs:2:61: 61 > 60: " + kA61},
       {},
       1},
      {"a list after a list counts its own lines from 1",
       [](const Board& board) {
         const auto short_lines = [](int count) {
           std::string lines;
           for (int line = 0; line < count; ++line) lines += "x\r\n";
           return lines;
         };
         board.write("first.bbs", short_lines(120) + kA61 + "\r\n");
         board.write("second.bbs", short_lines(9) + kA61 + "\r\n" + kA61 + "\r\n");
       },
       {"first.bbs", "second.bbs"},
       "",
       {"first.bbs:121:61: 61 > 60: " + kA61, "second.bbs:10:61: 61 > 60: " + kA61,
        "second.bbs:11:61: 61 > 60: " + kA61},
       {},
       1},
      {"a board's lists keep their host path as found, a relative drive too",
       two_areas,
       {"--drive=C:.", "BBS"},
       "",
       {kListed},
       {"fbwidth: area 2: cannot open the files list C:\\FILES\\UPLOADS\\files.bbs "
        "({C}/FILES/UPLOADS/FILES.BBS): No such file or directory"},
       1},
      {"a drive given with --drive that does not exist",
       [](const Board& board) {
         // No files are needed under the board's drive, since the root given for C: is itself
         // missing. The message then names that root alone instead of a full host path, and the
         // hint follows it.
         board.system_def();
         board.def_area(1, "C:\\FILES\\A1\\");
       },
       {"--drive=C:/nonexistent", "{C}/BBS"},
       "",
       {},
       {"fbwidth: area 1: cannot open the files list C:\\FILES\\A1\\files.bbs (/nonexistent): "
        "No such file or directory",
        "fbwidth: hint: the root of drive C:, /nonexistent (--drive=C:), does not exist (No such "
        "file or directory): give --drive=C:DIR, DIR the directory that stands for drive C:"},
       2},
      {"a drive without a host directory",
       [](const Board& board) {
         // The area is on Q: while the arguments give C: alone, so there is no host path to put in
         // brackets in the message.
         board.system_def();
         board.def_area(1, "Q:\\FILES\\A1\\");
       },
       {"--drive=C:{C}", "{C}/BBS"},
       "",
       {},
       {"fbwidth: area 1: cannot open the files list Q:\\FILES\\A1\\files.bbs: drive Q: has no "
        "host directory",
        "fbwidth: hint: drive Q: has no host directory: give --drive=Q:DIR, DIR the directory "
        "that stands for it, such as --drive=Q:/srv/bbs/q"},
       2},
      {"a short area file, drive C fine",
       [](const Board& board) {
         two_areas(board);
         // Defines area 1 again, now with an area file of 100 bytes, and so has to come after
         // two_areas, which writes it whole. The long entry is still on disk but is not listed,
         // because the area file that names its directory cannot be read.
         board.def_area(1, "C:\\FILES\\A1\\", 100);
       },
       {"--drive=C:{C}", "{C}/BBS"},
       "",
       {},
       {"fbwidth: area 1: cannot read the area file system01.dat in {C}/BBS "
        "({C}/BBS/SYSTEM01.DAT): the file ends after 100 of the 151 bytes read",
        "fbwidth: area 2: cannot open the files list C:\\FILES\\UPLOADS\\files.bbs "
        "({C}/FILES/UPLOADS/FILES.BBS): No such file or directory"},
       2},
      {"a board's directory given in another letter case: exact, its twin named",
       two_areas,
       {"--drive=C:{C}", "{C}/bbs", "{C}/FILES/a1/files.bbs"},
       "",
       {},
       {"fbwidth: cannot read {C}/bbs: No such file or directory (did you mean {C}/BBS?)",
        "fbwidth: cannot read {C}/FILES/a1/files.bbs: No such file or directory (did you mean "
        "{C}/FILES/A1/FILES.BBS?)"},
       2},
      {"lines added by printf to a list with carriage returns: an editor's lines, one hint",
       [](const Board& board) {
         board.write("mid.bbs", "A.ZIP one\r\nB.ZIP two\r\n" + kA61 + "\nC.ZIP three\n" + "D" +
                                    std::string(61, 'd') + "\r\nShort\nE" + std::string(61, 'e') +
                                    "\r\n");
       },
       {"mid.bbs"},
       "",
       {"mid.bbs:3:61: 134 > 60: " + kA61 + "^JC.ZIP three^JD" + std::string(61, 'd'),
        "mid.bbs:7:56: 67 > 60: Short^JE" + std::string(61, 'e')},
       {"fbwidth: hint: line 3 of mid.bbs holds line feeds without carriage returns among lines "
        "that end with one: lines added by a Linux tool read as one long line there; convert the "
        "file with unix2dos"},
       1},
      {"a listing lost on a full device",
       two_areas,
       {"--drive=C:{C}", "{C}/BBS"},
       "",
       {},
       {"fbwidth: standard output: No space left on device",
        "fbwidth: area 2: cannot open the files list C:\\FILES\\UPLOADS\\files.bbs "
        "({C}/FILES/UPLOADS/FILES.BBS): No such file or directory"},
       2,
       [] {
         // Writing to /dev/full fails for lack of space. The board is the first row's, which exits
         // with 1, so the 2 here comes from the lost listing; area 2's message must still be told
         // after it.
         RunOptions options;
         options.output_path = "/dev/full";
         return options;
       }()},
  };
  // The directories on disk are in lower case while the area file names them in upper case, so the
  // list is found only if letter case is ignored. For area 2 the expected path mixes both: "files"
  // as it is on disk, then GONE/FILES.BBS in upper case because nothing there matches.
  const auto lower_case_list = [](const Board& board) {
    board.system_def();
    board.def_area(1, "C:\\FILES\\A1\\");
    board.write("files/a1/files.bbs", kA61 + "\r\n");
    // One area that is found and one that is not give the "1 of 2" in the message about drive C.
    board.def_area(2, "C:\\FILES\\GONE\\");
  };
  // The first and last rows set FBWIDTH_DRIVE_C themselves; the middle one leaves the environment
  // out and so runs with the board's root as drive C, without the message about a directory taken
  // for it.
  const Case more_cases[] = {
      {"no drive C given: the nearest directory under which the areas' directories are found",
       lower_case_list,
       {"{C}/BBS"},
       "",
       {"{C}/files/a1/files.bbs:1:61: 61 > 60: " + kA61},
       {"fbwidth: drive C: is taken to be {C}, the nearest directory to {C}/BBS under which the "
        "areas' directories are found (1 of 2); --drive=C:DIR gives another",
        "fbwidth: area 2: cannot open the files list C:\\FILES\\GONE\\files.bbs "
        "({C}/files/GONE/FILES.BBS): No such file or directory"},
       2,
       {},
       {{"FBWIDTH_DRIVE_C", ""}}},
      {"drive C given by FBWIDTH_DRIVE_C wins",
       lower_case_list,
       {"{C}/BBS"},
       "",
       {"{C}/files/a1/files.bbs:1:61: 61 > 60: " + kA61},
       {"fbwidth: area 2: cannot open the files list C:\\FILES\\GONE\\files.bbs "
        "({C}/files/GONE/FILES.BBS): No such file or directory"},
       2},
      {"no directory found for drive C: the host root, and the hint names --drive",
       [](const Board& board) {
         // The test relies on the host having no directory of this name at its root, as that is
         // where drive C ends up when no nearer directory fits.
         board.system_def();
         board.def_area(1, "C:\\NO-SUCH-DIRECTORY\\A1\\");
       },
       {"{C}/BBS"},
       "",
       {},
       {"fbwidth: area 1: cannot open the files list C:\\NO-SUCH-DIRECTORY\\A1\\files.bbs "
        "(/NO-SUCH-DIRECTORY/A1/FILES.BBS): No such file or directory",
        "fbwidth: hint: no area could be scanned. The area files name their directories on the "
        "board's drives (C:\\FILES\\...), and drive C: is the host directory /. For a board "
        "copied to /srv/bbs: cd /srv/bbs; fbwidth --list --drive=C:$PWD BBS"},
       2,
       {},
       {{"FBWIDTH_DRIVE_C", ""}}},
  };
  // The two arrays differ in length and so in type; pointers let one loop walk both without
  // copying rows. Both arrays outlive the loop.
  std::vector<const Case*> all;
  for (const Case& c : cases) all.push_back(&c);
  for (const Case& c : more_cases) all.push_back(&c);
  for (const Case* each : all) {
    const Case& c = *each;
    SCOPED_TRACE(c.name);
    // A new board for each row, so that files made for one row cannot turn up in the results of
    // another.
    Board board;
    c.make(board);
    std::vector<std::string> arguments = {"--list"};
    for (const std::string& argument : c.arguments) arguments.push_back(on_board(argument, board));
    const RunResult list =
        board.run(arguments, c.environment, board.host_path(c.working_directory), c.options);
    // These are EXPECT checks, so a row that fails still reports all three results and the later
    // rows still run. Comparing whole texts also catches a message too many or in the wrong order.
    EXPECT_EQ(list.output, lf_lines(on_board(c.lines, board)));
    EXPECT_EQ(list.errors, lf_lines(on_board(c.errors, board)));
    EXPECT_EQ(list.exit_status, c.exit_status);
  }
}

// A board of two areas whose lists hold control bytes, code page 437 bytes and quotes, and
// a files list by itself.
void linter_board(const Board& board) {
  board.system_def();
  board.def_area(1, "C:\\FILES\\A1\\");
  // The third line holds what a JSON writer must escape (quotes, a backslash, control bytes) and
  // two bytes above 127 that are not ASCII. It is 74 bytes long but has length 70: the tab, the
  // escape byte and those two high bytes are not counted.
  board.write("FILES/A1/FILES.BBS", "short\r\n" + kA61 + "\r\nB\t\"q\" \\ \x1b[1m\x82\xe9" +
                                        std::string(60, 'b') + "\r\n");
  board.def_area(2, "C:\\FILES\\A2\\");
  // A list without long entries, for the zero counts and for "the longest 0": the figure covers
  // long entries, not the one-character line that is there.
  board.write("FILES/A2/FILES.BBS", "x\r\n");
  board.write("one.bbs", "C" + std::string(70, 'c') + "\r\n");
}

// --count and --statistics on standard error at the end, after everything else it tells.
TEST(ListRows, CountAndStatistics) {
  Board board;
  linter_board(board);
  // Adds a list that cannot be read, which gives the "1 not read" and turns the exit status from 1
  // into 2.
  board.def_area(3, "C:\\FILES\\GONE\\");
  const RunResult list =
      board.run({"--list", "--count", "--statistics", "--drive=C:" + board.root(),
                 board.host_path("BBS"), board.host_path("one.bbs")});
  EXPECT_EQ(list.exit_status, 2);
  // The total adds up the lines before it: 2 + 0 + 1 long entries, in two area lists and one.bbs.
  // Area 3 has no line of its own among them. The texts also fix the singular forms, "1 line" and
  // "1 long entry".
  EXPECT_EQ(list.errors,
            lf_lines(on_board(
                {"fbwidth: area 3: cannot open the files list C:\\FILES\\GONE\\files.bbs "
                 "({C}/FILES/GONE/FILES.BBS): No such file or directory",
                 "fbwidth: {C}/FILES/A1/FILES.BBS: 3 lines, 2 long entries, the longest 70",
                 "fbwidth: {C}/FILES/A2/FILES.BBS: 1 line, 0 long entries, the longest 0",
                 "fbwidth: {C}/one.bbs: 1 line, 1 long entry, the longest 71",
                 "fbwidth: 3 long entries in 3 lists scanned (2 areas of a board), 1 not read"},
                board)));
  // Three long entries, three lines: the counts must not leak into the listing that a script
  // reads.
  EXPECT_EQ(std::count(list.output.begin(), list.output.end(), '\n'), 3);
}

// --format=json: each line one JSON object that python3's json module reads, holding what
// the text line holds and the entry's bytes exactly (each byte the character of its number).
TEST(ListRows, JsonLinesReadByAJsonParser) {
  // The check comes before any board is made, because GTEST_SKIP leaves the test at once.
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not installed (scripts/install-deps test installs it)";
  }
  Board board;
  linter_board(board);
  const std::vector<std::string> paths = {"--drive=C:" + board.root(), board.host_path("BBS"),
                                          board.host_path("one.bbs")};
  std::vector<std::string> json_arguments = {"--list", "--format=json"};
  json_arguments.insert(json_arguments.end(), paths.begin(), paths.end());
  const RunResult json = board.run(json_arguments);
  EXPECT_EQ(json.exit_status, 1) << json.errors;
  board.write("listed.json", json.output);
  // Each object as the text line would say it, its entry's bytes in hexadecimal.
  board.write("read.py",
              "import json, sys\n"
              "for line in open(sys.argv[1], encoding='ascii'):\n"
              "    e = json.loads(line)\n"
              "    assert sorted(e) == sorted(['path', 'area', 'dos_path', 'line', 'column', "
              "'length', 'limit', 'entry']), e\n"
              "    print(e['path'], e['area'], e['dos_path'], e['line'], e['column'], "
              "e['length'], e['limit'], e['entry'].encode('latin-1').hex())\n");
  // The script is strict on purpose: it opens the file as ASCII, so a raw byte above 127 fails, it
  // asserts the exact set of keys, and its latin-1 encoding refuses a character above 255. Any of
  // these ends python3 with a nonzero status.
  const std::string command = "python3 " + board.host_path("read.py") + " " +
                              board.host_path("listed.json") + " >" + board.host_path("read.txt");
  // ASSERT, since read.txt is not worth comparing when the script has failed.
  ASSERT_EQ(std::system(command.c_str()), 0) << json.output;
  const auto hex = [](const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
      static constexpr char kHex[] = "0123456789abcdef";
      // Without the cast, a byte such as 0xe9 is negative where char is signed and would index
      // before the array. With it, 0xe9 gives 14 and 9, so "e9".
      text += kHex[static_cast<unsigned char>(c) >> 4];
      text += kHex[static_cast<unsigned char>(c) & 15];
    }
    return text;
  };
  EXPECT_EQ(board.read("read.txt"),
            lf_lines(on_board(
                {"{C}/FILES/A1/FILES.BBS 1 C:\\FILES\\A1\\files.bbs 2 61 61 60 " + hex(kA61),
                 "{C}/FILES/A1/FILES.BBS 1 C:\\FILES\\A1\\files.bbs 3 65 70 60 " +
                     hex("B\t\"q\" \\ \x1b[1m\x82\xe9" + std::string(60, 'b')),
                 "{C}/one.bbs None None 1 61 71 60 " + hex("C" + std::string(70, 'c'))},
                board)));
}

// --color: grep's colours, always or where the standard output is a terminal without
// NO_COLOR; never in JSON.
TEST(ListRows, Colours) {
  Board board;
  board.write("one.bbs", "C" + std::string(61, 'c') + "\r\n");
  const std::string plain = "one.bbs:1:61: 62 > 60: C" + std::string(61, 'c') + "\n";
  // The path, the numbers and the colons have a colour each, and "\x1b[m" resets it. Of the entry,
  // the first 60 characters (C and 59 c's) stay plain and the two past the limit are red.
  const std::string coloured =
      "\x1b[35mone.bbs\x1b[m\x1b[36m:\x1b[m\x1b[32m1\x1b[m\x1b[36m:\x1b[m"
      "\x1b[32m61\x1b[m\x1b[36m:\x1b[m 62 > 60: C" +
      std::string(59, 'c') + "\x1b[01;31mcc\x1b[m\n";
  // NO_COLOR does not override an explicit "always", while "--color" without a value stays plain
  // here because the output is no terminal.
  const struct {
    std::vector<std::string> options;
    std::map<std::string, std::string> environment;
    std::string output;
  } cases[] = {
      {{}, {}, plain},  // a pipe
      {{"--color"}, {}, plain},
      {{"--color=always"}, {}, coloured},
      {{"--color=always"}, {{"NO_COLOR", "1"}}, coloured},
      {{"--color=never"}, {}, plain},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--list"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("one.bbs");
    const RunResult list = board.run(arguments, c.environment);
    EXPECT_EQ(list.output, c.output) << arguments.size();
    EXPECT_EQ(list.exit_status, 1);
  }
  // Asks for both at once. Not a single escape byte may appear, as one would make the line invalid
  // JSON.
  const RunResult json = board.run({"--list", "--color=always", "--format=json", "one.bbs"});
  EXPECT_EQ(json.output.find('\x1b'), std::string::npos) << json.output;

  // A terminal: script(1) gives the run one.
  if (std::system("command -v script >/dev/null 2>&1") != 0) {
    // The checks on piped output have already run by now; what is skipped is the terminal part.
    GTEST_SKIP() << "script (util-linux) is not installed";
  }
  for (const bool no_color : {false, true}) {
    // `env -u` clears a NO_COLOR that the tester's own environment may hold. The `-e` of script
    // passes on the exit status of the run, which the next check needs, and `-q` keeps script's
    // own messages out of terminal.txt.
    const std::string command =
        "cd '" + board.root() + "' && " + (no_color ? "NO_COLOR=1 " : "env -u NO_COLOR ") +
        "TERM=xterm script -qec '" + fbwidth_binary() + " --list one.bbs' /dev/null </dev/null >'" +
        board.host_path("terminal.txt") + "' 2>&1";
    // std::system returns a wait status, which holds the exit status in its second byte: 1 becomes
    // 256.
    EXPECT_EQ(std::system(command.c_str()), 1 << 8) << command;  // long entries: status 1
    const std::string shown = board.read("terminal.txt");
    // With colours the path's escape sequence must be the very first thing shown, hence position
    // 0.
    EXPECT_EQ(shown.find("\x1b[35mone.bbs"), no_color ? std::string::npos : 0u) << shown;
    // Looks for the first 60 characters, not the whole entry: with colours an escape sequence
    // splits it right after them, so this text is found in both rounds.
    EXPECT_NE(shown.find("C" + std::string(59, 'c')), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace fbwidth::testing
