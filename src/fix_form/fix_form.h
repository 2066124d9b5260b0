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
#include "run/host_path_telling.h"

namespace fbwidth::fix_form {

// The first argument that makes a command line the fix form.
inline constexpr std::string_view kFixWord = "--fix";

// One path of the fix form: the shared steps over one board or one files list, nothing
// shown on a screen, no report, every list with long entries fixed.
struct FixJob {
  std::string files_list;  // a single files list's host path, else empty
  // The board's own drive as its configuration directory (input_path), else empty; the host
  // path given (shown_path) and the drives given, as standard error tells them.
  run::HostPathRun told{"--fix", "", "", "", 0};
  std::string working_directory;  // the host working directory, for the diff's names
  FixRequest request;
  platform::Terminal* output = nullptr;  // where the diff and the rewritten lists' lines go
};

// Runs one job over the platform; its exit status.
int run_fix_job(platform::Platform& platform, const FixJob& job);

// The fix form of the process: `argv[1]` is `--fix`; the worst status of its runs.
int fix_main(int argc, char** argv);

}  // namespace fbwidth::fix_form
