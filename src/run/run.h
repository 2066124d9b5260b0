// SPDX-License-Identifier: MIT
// The run sequence: one driver over the system's numbered steps, from taking the command
// tail to the end of run, with the error trap's rows as steps of their own. The steps and
// the run's state live in run.cc.
#pragma once

#include <cstdint>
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

// Exit statuses of the list form: no long entry, long entries listed, something not read
// (a list, an area, the configuration) or the command line refused.
inline constexpr int kListClean = 0;
inline constexpr int kListFound = 1;
inline constexpr int kListTrouble = 2;

// What the list form (`fbwidth --list`) asks of a run: the run's own steps over one board or
// one files list, its command line taken from the list form's own, nothing shown on the
// screen, no report, every long entry listed.
struct ListJob {
  std::string input_path;       // the board's configuration directory as a DOS path, else
                                // empty
  std::string files_list_path;  // a single files list's DOS name, else empty
  std::string shown_path;       // the host path given, as standard error tells it
  std::int16_t line_limit = 60;
  platform::Terminal* listing = nullptr;  // where the listed lines go
};

// The contact text of the feedback line, on the screen and at the head of every report block.
inline constexpr std::string_view kContactText = "the fbwidth project, see Feedback in its README";

// The state and the services the steps work on (defined in run.cc).
struct RunContext;

class Run {
 public:
  Run(platform::Platform& platform, output::Screen& screen, std::string raw_command_tail);
  // The list form's run of a job.
  Run(platform::Platform& platform, output::Screen& screen, ListJob job);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Runs every step once, from step 120 to the end of run, and gives the exit status. An
  // ending signal stops the run between two steps: the channels are closed (the report's
  // buffered bytes written) and the status is 128 + the signal's number. The list form's
  // run begins at the layout probe (step 500), or at a single files list's open (step 800),
  // and ends with kListClean, kListFound or kListTrouble.
  int execute();

 private:
  std::unique_ptr<RunContext> context_;
};

}  // namespace fbwidth::run
