// SPDX-License-Identifier: MIT
// Runs in a real xterm on a display of its own, as the operator sees it pixel by pixel.
// xterm, like VTE and Konsole, erases with the current background: the rows below a run's
// last line would stay in the run's blue under the shell unless the run hands them back
// in the terminal's own colours.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "board.h"
#include "xterm_window.h"

namespace fbwidth::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kTimeout = 30s;
constexpr int kColumns = 80;
constexpr int kRows = 25;

// Whether a pixel is the blue of the screen's background as xterm draws it (its blue, or
// its light blue).
bool is_blue(const Screenshot::Pixel& pixel) {
  return pixel.blue >= 128 && pixel.red < 100 && pixel.green < 100;
}

// The blue pixels of one text row (1 to kRows) of a window without a border.
int blue_pixels_in_row(const Screenshot& shot, int row) {
  const int height = shot.height / kRows;
  int blue = 0;
  for (int y = (row - 1) * height; y < row * height; ++y) {
    for (int x = 0; x < shot.width; ++x) blue += is_blue(shot.at(x, y)) ? 1 : 0;
  }
  return blue;
}

class Xterm : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xterm_available()) {
      GTEST_SKIP() << "Xvfb, xterm or xwd is not installed, so fbwidth cannot be looked at in "
                      "xterm here (Debian: apt-get install xvfb xterm x11-apps)";
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fbwidth-stderr-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    error_file_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!error_file_.empty()) std::filesystem::remove(error_file_, ignored);
  }

  std::string error_file_;
};

// After the run the rows that hold its screen are still on blue, and every row below its
// last line shows the terminal's own background: no blue pixel is left there.
TEST_F(Xterm, RowsBelowTheRunAreHandedBackInTheTerminalsColours) {
  Board board;
  board.system_def();
  board.def_area(1, "C:\\F\\");
  board.write("F/FILES.BBS", "A" + std::string(69, 'a') + "\r\nshort line\r\n");
  board.def_area(2, "C:\\NOPE\\");
  const std::vector<std::string> arguments = {"-iC:\\BBS", "-oREP.TXT"};

  // The run's screen has as many rows as its redirected stream has lines.
  const std::string stream = board.run(arguments).output;
  int lines = 0;
  for (std::size_t at = 0; (at = stream.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  ASSERT_GT(lines, 10);
  ASSERT_LT(lines + 1, kRows) << "the run must leave rows below it";

  std::vector<std::string> argv = {fbwidth_binary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const XtermWindow window(kColumns, kRows, argv,
                           {{"LANG", "C.UTF-8"}, {"FBWIDTH_DRIVE_C", board.root()}}, board.root(),
                           error_file_);
  ASSERT_EQ(window.wait_for_exit(kTimeout), 0);

  // xterm draws what it read in its own time: look until the window shows the whole run
  // on blue and nothing blue below it, or the time is up.
  std::string seen = "no screenshot of the window";
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (true) {
    if (const std::optional<Screenshot> shot = window.screenshot()) {
      ASSERT_EQ(shot->height % kRows, 0) << "a window of " << shot->height << " pixels";
      bool run_on_blue = true;
      int blue_below = 0;
      seen = "blue pixels per row:";
      for (int row = 1; row <= kRows; ++row) {
        const int blue = blue_pixels_in_row(*shot, row);
        seen += " " + std::to_string(blue);
        if (row <= lines && blue == 0) run_on_blue = false;
        if (row > lines) blue_below += blue;
      }
      if (run_on_blue && blue_below == 0) break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "rows 1 to " << lines << " should be on blue and rows " << lines + 1
                    << " to " << kRows << " hold no blue; " << seen;
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace
}  // namespace fbwidth::testing
