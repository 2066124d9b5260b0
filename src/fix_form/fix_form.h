// SPDX-License-Identifier: MIT
// `fbwidth --fix`, the third form of the job: the same paths, areas, line reading and
// long-entry rule as `fbwidth --list`; each list with long entries has them wrapped onto
// continuation lines and is rewritten in place, or, with --diff, the change is shown as a
// unified diff and nothing is written.
#pragma once

#include <string>
#include <string_view>

#include "fix_form/list_fix.h"
#include "platform/platform.h"

namespace fbwidth::fix_form {

// The first argument that makes a command line the fix form.
inline constexpr std::string_view kFixWord = "--fix";

// One path of the fix form: the shared steps over one board or one files list, nothing
// shown on a screen, no report, every list with long entries fixed.
struct FixJob {
  std::string input_path;         // the board's configuration directory as a DOS path, else empty
  std::string files_list;         // a single files list's host path, else empty
  std::string shown_path;         // the host path given, as standard error tells it
  std::string working_directory;  // the host working directory, for the diff's names
  FixRequest request;
  platform::Terminal* output = nullptr;  // where the diff and the rewritten lists' lines go
};

// Runs one job over the platform; its exit status.
int run_fix_job(platform::Platform& platform, const FixJob& job);

// The fix form of the process: `argv[1]` is `--fix`; the worst status of its runs.
int fix_main(int argc, char** argv);

}  // namespace fbwidth::fix_form
