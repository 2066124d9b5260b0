// SPDX-License-Identifier: MIT
// The command line's run, the system's own form of the job: the command tail taken and
// judged (steps 120 to 490), the board's areas shown on the screen and appended to the
// report file with its head (580 to 620) and its totals (970 to 1050).
#pragma once

#include <memory>
#include <string>

#include "output/screen.h"
#include "platform/platform.h"

namespace fbwidth::command_run {

// Exit statuses: a normal end, a command-line verdict, every other stop (an ending signal
// ends the process by that signal, 128 + its number).
inline constexpr int kExitNormal = 0;
inline constexpr int kExitCommandLine = 2;
inline constexpr int kExitStopped = 1;

// Runs the command line's run once over the platform, on the screen, from the command tail
// as the process was given it (before upper-casing), and gives its exit status.
int run_command_line(platform::Platform& platform, output::Screen& screen,
                     std::string raw_command_tail);

}  // namespace fbwidth::command_run
