// SPDX-License-Identifier: MIT
// A program run in a real xterm: a virtual X display of its own (Xvfb), an xterm of a fixed
// size on it, and screenshots of the xterm's window (xwd) as the operator would see it,
// pixel by pixel, after the program has ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fbwidth::testing {

// Whether Xvfb, xterm and xwd can be run here.
bool xterm_available();

// A picture of a window: its pixels row by row from the top left.
struct Screenshot {
  struct Pixel {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
  };
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;

  const Pixel& at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// The picture in an xwd dump of a true-colour window; nothing when the dump is not one.
std::optional<Screenshot> screenshot_from_xwd(const std::string& dump);

class XtermWindow {
 public:
  // Starts a display of its own, and on it an xterm of `columns` x `rows` without a border,
  // black on white, that runs `argv` in the working directory with the given environment
  // (xterm sets TERM itself) and its standard error into `error_file`. When the program
  // ends, the window stays as the program left it; nothing more is written to it.
  XtermWindow(int columns, int rows, const std::vector<std::string>& argv,
              const std::map<std::string, std::string>& environment,
              const std::string& working_directory, const std::string& error_file);
  // Ends the xterm and the display, and removes the files of the window.
  ~XtermWindow();
  XtermWindow(const XtermWindow&) = delete;
  XtermWindow& operator=(const XtermWindow&) = delete;

  // The exit status of the program once it has ended; nothing when it is still running
  // after the timeout.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout) const;
  // A picture of the inside of the window as it is shown now; nothing when xwd fails.
  std::optional<Screenshot> screenshot() const;

 private:
  // The text of a file of the window's directory; empty while it is not there.
  std::string read(const std::string& name) const;

  std::string directory_;  // holds the script, the window id and the exit status
  std::string display_;    // ":N"
  pid_t server_ = -1;
  pid_t xterm_ = -1;
};

}  // namespace fbwidth::testing
