// SPDX-License-Identifier: MIT
// Host programs the end-to-end tests drive (tmux, Xvfb, xterm, xwd): whether one can be run
// here, running one to its end with its output gathered, and shell words.
#pragma once

#include <string>
#include <vector>

namespace fbwidth::testing {

struct CommandResult {
  std::string output;
  std::string errors;
  int status = -1;
};

// Whether a program of this name is found on PATH.
bool program_available(const std::string& name);

// Runs a program found on PATH with its standard input from /dev/null and both output
// streams gathered, and waits for it. It runs outside any tmux the tests were started in,
// with LC_ALL=C.UTF-8, so that a tmux it starts is a server of its own that keeps UTF-8.
CommandResult run_command(const std::vector<std::string>& argv);

// A text as one word of the shell, in single quotes.
std::string shell_quoted(const std::string& text);

}  // namespace fbwidth::testing
