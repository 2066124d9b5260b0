// SPDX-License-Identifier: MIT
// Runs in a real terminal: fbwidth started in a detached tmux pane of a fixed size, and the
// pane looked at as the operator sees it: the colours of each kind of line, breaking at the
// terminal's own width, the bottom row kept out of the scrolling text window, file bytes
// that would drive a terminal drawn as glyphs, NO_COLOR and TERM=dumb, and the key prompt
// after a fatal error report.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "support/wait_until.h"
#include "tmux_pane.h"

namespace fbwidth::testing {
namespace {

using namespace std::chrono_literals;

const std::string& kFeedback = kFeedbackLine;
const std::string& kBegin = kScreenBeginLine;
const std::string kGrey = "{grey on blue}";
const std::string kRed = "{light red on blue}";
const std::string kYellow = "{yellow on blue}";
constexpr auto kRunTimeout = 60s;

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_available()) {
      GTEST_SKIP() << "tmux is not installed, so fbwidth cannot be tried in a real terminal "
                      "here (Debian: apt-get install tmux)";
    }
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove(error_file_, ignored);
  }

  // Starts fbwidth on the board in a pane of the given size: a UTF-8 terminal, drive C
  // the board's root, the root the working directory, plus more environment variables.
  // The standard error goes to a file (standard_error() reads it), so that the pane shows
  // the screen alone.
  std::unique_ptr<TmuxPane> start(const Board& board, int columns, int rows,
                                  const std::vector<std::string>& arguments,
                                  const std::map<std::string, std::string>& more = {}) {
    return start_with_standard_error(board, columns, rows, arguments, more, error_file_);
  }
  // Likewise with the standard error in the pane, as the operator sees it.
  static std::unique_ptr<TmuxPane> start_with_standard_error_in_pane(
      const Board& board, int columns, int rows, const std::vector<std::string>& arguments) {
    return start_with_standard_error(board, columns, rows, arguments, {}, "");
  }
  // What the run wrote on its standard error.
  std::string standard_error() const {
    std::ifstream in(error_file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  static std::unique_ptr<TmuxPane> start_with_standard_error(
      const Board& board, int columns, int rows, const std::vector<std::string>& arguments,
      const std::map<std::string, std::string>& more, const std::string& error_file) {
    std::map<std::string, std::string> environment = {{"TERM", "xterm-256color"},
                                                      {"LANG", "C.UTF-8"},
                                                      {"LC_ALL", "C.UTF-8"},
                                                      {"FBWIDTH_DRIVE_C", board.root()}};
    for (const auto& [name, value] : more) environment[name] = value;
    std::vector<std::string> argv = {fbwidth_binary()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto pane =
        std::make_unique<TmuxPane>(columns, rows, argv, environment, board.root(), error_file);
    EXPECT_EQ(pane->format("#{pane_width}x#{pane_height}"),
              std::to_string(columns) + "x" + std::to_string(rows));
    return pane;
  }

  static std::string new_error_file() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fbwidth-stderr-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    return pattern;
  }

  std::string error_file_ = new_error_file();
};

// The rows with the clock texts replaced by placeholders.
std::vector<std::string> without_clocks(std::vector<std::string> rows) {
  for (std::string& row : rows) row = without_clock(row);
  return rows;
}

// The rows of a pane of the given height: these rows, then blank ones.
std::vector<std::string> screen_of(std::vector<std::string> rows, int height) {
  rows.resize(static_cast<std::size_t>(height));
  return rows;
}

// One screen line and the colour it is drawn in.
struct Line {
  std::string colour;
  std::string text;
};

std::vector<std::string> coloured(const std::vector<Line>& lines) {
  std::vector<std::string> rows;
  for (const Line& line : lines) rows.push_back(line.colour + line.text);
  return rows;
}

std::vector<std::string> plain(const std::vector<Line>& lines) {
  std::vector<std::string> rows;
  for (const Line& line : lines) rows.push_back(line.text);
  return rows;
}

const std::string kEntry70 = "A" + std::string(69, 'a');

// A board with a scanned area and a long entry, an area without its FILES.BBS, an invalid
// path and a missing directory; `-l65` adds an option line. What it shows, in colour.
std::vector<std::string> kinds_of_lines_board(const Board& board) {
  board.system_def();
  board.def_area(1, "C:\\FILES\\A1\\");
  board.write("FILES/A1/FILES.BBS", kEntry70 + "\r\nshort line\r\n");
  board.def_area(2, "C:\\FILES\\A2\\");
  board.make_directory("FILES/A2");
  board.def_area(3, "\\FILES\\");
  board.def_area(4, "C:\\NOPE\\");
  return {"-iC:\\BBS", "-oREP.TXT", "-l65"};
}

const std::vector<Line> kKindsOfLines = {
    {kGrey, kFeedback},
    {kGrey, kBegin},
    {kGrey, "Input path : C:\\BBS"},
    {kGrey, "Output path: REP.TXT"},
    {kGrey, "Line Length: 65"},
    {kGrey, "Find FILES.BBS lines over 65 characters long."},
    {kGrey, separator()},
    {kGrey, "Processing area: 1 C:\\FILES\\A1\\files.bbs"},
    {kYellow, kEntry70},
    {kGrey, "Processing area: 2 C:\\FILES\\A2\\files.bbs"},
    {kRed, "FILES.BBS not found in: C:\\FILES\\A2\\"},
    {kGrey, "Processing area: 3 \\FILES\\files.bbs"},
    {kRed, "Invalid path to FILES.BBS for Area 3 : \\FILES\\files.bbs"},
    {kGrey, "Processing area: 4 C:\\NOPE\\files.bbs"},
    {kRed, "Directory not found: C:\\NOPE\\"},
    {kGrey, "# of file entries too long: 1"},
    {kGrey, "# lines in FILES.BBS......: 2"},
    {kGrey, "End of Processing:  MM-DD-YYYY  HH:MM:SS"},
    {kGrey, "Elapsed time: E seconds"},
    {kGrey, separator()},
    {kGrey, "All done folks!"},
};

TEST_F(Terminal, EachKindOfLineInItsColour) {
  Board board;
  const auto pane = start(board, 80, 25, kinds_of_lines_board(board));
  ASSERT_EQ(pane->wait_for_exit(kRunTimeout), 0);
  EXPECT_EQ(without_clocks(pane->coloured_rows()), screen_of(coloured(kKindsOfLines), 25));
}

// With the standard error on the same terminal, its lines wait until the screen is handed
// back, and follow its last line in the terminal's own colours: none lands inside the
// drawn screen.
TEST_F(Terminal, StandardErrorLinesFollowTheHandedBackScreen) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\F\\");
  board.write("F/FILES.BBS", kEntry70 + "\r\n");
  board.def_area(2, "C:\\NOPE\\");
  const auto pane =
      start_with_standard_error_in_pane(board, 80, 25, {"-iC:\\BBS", "-oREP.TXT", "-l65"});
  ASSERT_EQ(pane->wait_for_exit(kRunTimeout), 0);
  std::vector<Line> lines = {{kGrey, kFeedback},
                             {kGrey, kBegin},
                             {kGrey, "Input path : C:\\BBS"},
                             {kGrey, "Output path: REP.TXT"},
                             {kGrey, "Line Length: 65"},
                             {kGrey, "Find FILES.BBS lines over 65 characters long."},
                             {kGrey, separator()},
                             {kGrey, "Processing area: 1 C:\\F\\files.bbs"},
                             {kYellow, kEntry70},
                             {kGrey, "Processing area: 2 C:\\NOPE\\files.bbs"},
                             {kRed, "Directory not found: C:\\NOPE\\"},
                             {kGrey, "# of file entries too long: 1"},
                             {kGrey, "# lines in FILES.BBS......: 1"},
                             {kGrey, "End of Processing:  MM-DD-YYYY  HH:MM:SS"},
                             {kGrey, "Elapsed time: E seconds"},
                             {kGrey, separator()},
                             {kGrey, "All done folks!"}};
  const std::string told = "fbwidth: area 2: cannot open the files list C:\\NOPE\\files.bbs (" +
                           board.root() + "/NOPE/FILES.BBS): No such file or directory";
  for (std::size_t at = 0; at < told.size(); at += 80) {
    lines.push_back({"{default}", told.substr(at, 80)});
  }
  EXPECT_EQ(without_clocks(pane->coloured_rows()), screen_of(coloured(lines), 25));
}

TEST_F(Terminal, CommandLineVerdictsInLightRed) {
  Board board;
  const auto pane = start(board, 80, 25, {});
  ASSERT_EQ(pane->wait_for_exit(kRunTimeout), 2);
  EXPECT_EQ(without_clocks(pane->coloured_rows()),
            screen_of(coloured({{kGrey, kFeedback},
                                {kGrey, kBegin},
                                {kRed, "Command line incomplete, see below."},
                                {kRed, "Find FILES.BBS lines over 60 characters long."},
                                {kRed, "Please correct errors and re-try."}}),
                      25));
}

// NO_COLOR keeps the drawing but drops every colour; TERM=dumb drops every escape
// sequence. Either way the pane shows the same text, without any attribute.
TEST_F(Terminal, NoColourAndDumbTerminalShowTheTextOnly) {
  const std::pair<std::string, std::string> settings[] = {{"NO_COLOR", "1"}, {"TERM", "dumb"}};
  for (const auto& [name, value] : settings) {
    SCOPED_TRACE(name + "=" + value);
    Board board;
    const auto pane = start(board, 80, 25, kinds_of_lines_board(board), {{name, value}});
    ASSERT_EQ(pane->wait_for_exit(kRunTimeout), 0);
    const std::string capture = pane->capture_with_attributes();
    EXPECT_EQ(capture.find('\x1b'), std::string::npos) << capture;
    EXPECT_EQ(without_clocks(pane->rows()), screen_of(plain(kKindsOfLines), 25));
  }
}

// Entries wider than the pane break at its right edge; one exactly as wide fills its row,
// and the next line starts on the row below with no empty row between.
TEST_F(Terminal, EntriesBreakAtThePanesOwnWidth) {
  std::string entry100 = "W";
  while (entry100.size() < 100) entry100 += std::to_string(entry100.size() % 10);
  const std::string last = "Z" + std::string(54, 'z');
  for (const int columns : {80, 60}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    const auto width = static_cast<std::size_t>(columns);
    const std::string full_row = "X" + std::string(width - 1, 'x');
    Board board;
    board.system_def();
    board.def_area(1, "C:\\F\\");
    board.write("F/FILES.BBS", entry100 + "\r\n" + full_row + "\r\n" + last + "\r\n");
    const auto pane = start(board, columns, 25, {"-iC:\\BBS", "-oREP.TXT", "-l50"});
    ASSERT_EQ(pane->wait_for_exit(kRunTimeout), 0);
    const std::vector<std::string> rows = pane->rows();
    std::size_t area = 0;
    while (area < rows.size() && rows[area].rfind("Processing area: 1", 0) != 0) ++area;
    ASSERT_LT(area + 5, rows.size()) << ::testing::PrintToString(rows);
    const std::vector<std::string> expected = {entry100.substr(0, width), entry100.substr(width),
                                               full_row, last, "# of file entries too long: 3"};
    EXPECT_EQ(std::vector<std::string>(rows.begin() + static_cast<long>(area) + 1,
                                       rows.begin() + static_cast<long>(area) + 6),
              expected);
  }
}

// More lines than the pane has rows: the text window (all rows but the last) scrolls, the
// bottom row stays blank, and the terminal gets its whole screen back as scroll region.
TEST_F(Terminal, BottomRowStaysOutOfTheScrollingWindow) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\F\\");
  std::string files_list;
  for (int entry = 10; entry < 50; ++entry) {
    files_list += "A" + std::to_string(entry) + std::string(70, 'y') + "\r\n";
  }
  board.write("F/FILES.BBS", files_list);
  const std::vector<std::string> arguments = {"-iC:\\BBS", "-oREP.TXT"};

  // Every screen line, as the redirected stream has them (none is wider than 80).
  std::vector<std::string> lines;
  const std::string stream = without_clock(board.run(arguments).output);
  for (std::size_t start = 0, end; (end = stream.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    std::string line = stream.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();  // as tmux shows rows
    lines.push_back(line);
  }
  ASSERT_GT(lines.size(), 40u);

  const auto pane = start(board, 80, 25, arguments);
  ASSERT_EQ(pane->wait_for_exit(kRunTimeout), 0);
  // The last line end scrolled the window once more: rows 1 to 23 hold the last 23 lines,
  // row 24 (the cursor's) and row 25 (outside the window) are blank.
  std::vector<std::string> expected(lines.end() - 23, lines.end());
  EXPECT_EQ(without_clocks(pane->rows()), screen_of(expected, 25));
  EXPECT_EQ(pane->format("#{cursor_x},#{cursor_y}"), "0,23");
  EXPECT_EQ(pane->format("#{scroll_region_upper},#{scroll_region_lower}"), "0,24");
}

// An entry holding the escape byte, the bell and the cursor-movement bytes: the escape
// byte shows as its glyph, so no sequence of the file reaches the terminal (the screen is
// not cleared, the colour is not changed); the bell is not drawn; the cursor moves up and
// down, right and left on the screen itself and comes back. Without UTF-8 every glyph the
// terminal cannot show is "?".
TEST_F(Terminal, ControlAndEscapeBytesOfAnEntryAreDrawnSafely) {
  const std::string entry =
      "B\x1b[2J\x1b]2;pwned\x07RED\x1b[31m\x07 bell\x1e\x1fup-down\x1c\x1dright-left "
      "\x01\x7f\x80\xdb end";
  struct Case {
    const char* locale;
    std::string shown;
  };
  const Case cases[] = {
      {"C.UTF-8", "B←[2J←]2;pwnedRED←[31m bellup-downright-left ☺⌂Ç█ end"},
      {"C", "B?[2J?]2;pwnedRED?[31m bellup-downright-left ???? end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    Board board;
    board.system_def();
    board.def_area(1, "C:\\F\\");
    board.write("F/FILES.BBS", entry + "\r\nnext line\r\n");
    const auto pane = start(board, 80, 25, {"-iC:\\BBS", "-oREP.TXT", "-l40"},
                            {{"LANG", c.locale}, {"LC_ALL", c.locale}});
    ASSERT_EQ(pane->wait_for_exit(kRunTimeout), 0);
    EXPECT_EQ(without_clocks(pane->coloured_rows()),
              screen_of(coloured({{kGrey, kFeedback},
                                  {kGrey, kBegin},
                                  {kGrey, "Input path : C:\\BBS"},
                                  {kGrey, "Output path: REP.TXT"},
                                  {kGrey, "Line Length: 40"},
                                  {kGrey, "Find FILES.BBS lines over 40 characters long."},
                                  {kGrey, separator()},
                                  {kGrey, "Processing area: 1 C:\\F\\files.bbs"},
                                  {kYellow, c.shown},
                                  {kGrey, "# of file entries too long: 1"},
                                  {kGrey, "# lines in FILES.BBS......: 2"},
                                  {kGrey, "End of Processing:  MM-DD-YYYY  HH:MM:SS"},
                                  {kGrey, "Elapsed time: E seconds"},
                                  {kGrey, separator()},
                                  {kGrey, "All done folks!"}}),
                        25));
  }
}

// The fatal error report on a terminal waits for a key: the process is still there after
// the prompt has been shown for a while, and ends once a key is typed, without echoing it.
TEST_F(Terminal, FatalErrorReportWaitsForAKey) {
  Board board;
  board.system_def();
  const auto pane = start(board, 80, 25, {"-iC:\\BBS", "-oREP.TXT", "-l99999"});
  const std::string prompt = "Hit any key to return to system";
  ASSERT_TRUE(pane->wait_for_text(prompt, kRunTimeout));
  // Keys typed during the prompt's first half second are dropped: a key is typed once the
  // run reads one.
  test_support::wait_until([&] { return pane->reads_a_key() || pane->exit_status(); });
  ASSERT_FALSE(pane->exit_status().has_value()) << "the run ended without a key";
  ASSERT_TRUE(pane->reads_a_key()) << "the run does not wait for a key";
  pane->send_keys("x");
  const std::optional<int> status = pane->wait_for_exit(kRunTimeout);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(without_clocks(pane->rows()),
            screen_of({kFeedback, kBegin, "Input path : C:\\BBS", "Output path: REP.TXT", "",
                       "Overflow in line 390 of module FBWIDTH  at address 0186:0006", "", prompt},
                      25));
  EXPECT_FALSE(board.exists("rep.txt"));
}

}  // namespace
}  // namespace fbwidth::testing

namespace fbwidth::testing {
namespace {

// Ctrl-C in the middle of a run: the process ends by the signal, and the terminal gets its
// whole screen back as its scrolling window, as after a normal end.
TEST_F(Terminal, InterruptedRunHandsTheTerminalBack) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\F\\");
  std::string files_list;
  for (int entry = 0; entry < 200000; ++entry) files_list += kEntry70 + "\r\n";
  board.write("F/FILES.BBS", files_list);
  const auto pane = start(board, 80, 25, {"-iC:\\BBS", "-oREP.TXT"});
  ASSERT_TRUE(pane->wait_for_text(kEntry70, kRunTimeout));
  pane->send_keys("C-c");
  const std::optional<int> status = pane->wait_for_exit(kRunTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 128 + 2) << "ended by SIGINT";
  EXPECT_EQ(pane->format("#{scroll_region_upper},#{scroll_region_lower}"), "0,24");
}

}  // namespace
}  // namespace fbwidth::testing
