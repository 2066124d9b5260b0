// SPDX-License-Identifier: MIT
#include "output/screen.h"

#include "output/stream_screen.h"
#include "output/terminal_screen.h"

namespace fbwidth::output {

// Picks the kind of screen once, from the terminal's info; both kinds are built on the same
// terminal.
std::unique_ptr<Screen> make_screen(platform::Terminal& terminal) {
  if (terminal.info().output_is_terminal) return std::make_unique<TerminalScreen>(terminal);
  return std::make_unique<StreamScreen>(terminal);
}

}  // namespace fbwidth::output
