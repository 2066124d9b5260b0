// SPDX-License-Identifier: MIT
// The run sequence: one driver over the system's numbered steps, from taking the command
// tail to the end of run, with the error trap's rows as steps of their own. The steps and
// the run's state live in run.cc.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "output/screen.h"
#include "platform/platform.h"

namespace fbwidth::run {

// Exit statuses: a normal end, a command-line verdict, every other stop.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitCommandLine = 2;
inline constexpr int kExitStopped = 1;

// The contact text of the feedback line, on the screen and at the head of every report block.
inline constexpr std::string_view kContactText = "the fbwidth project, see Feedback in its README";

// The state and the services the steps work on (defined in run.cc).
struct RunContext;

class Run {
 public:
  Run(platform::Platform& platform, output::Screen& screen, std::string raw_command_tail);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Runs every step once, from step 120 to the end of run, and gives the exit status. An
  // ending signal stops the run between two steps: the channels are closed (the report's
  // buffered bytes written) and the status is 128 + the signal's number.
  int execute();

 private:
  std::unique_ptr<RunContext> context_;
};

}  // namespace fbwidth::run
