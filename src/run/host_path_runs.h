// SPDX-License-Identifier: MIT
// The PATHs of a form that takes boards and files lists by their host paths (`--list`,
// `--fix`), each made a run of its own: a board through a drive of its own whose root is
// its configuration directory (drive C found for it where none is given), a files list by
// itself by its host path.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/drive_table.h"
#include "platform/platform.h"
#include "run/host_path_telling.h"
#include "run/list_command_line.h"

namespace fbwidth::run {

// One PATH, ready to run.
struct HostPathJob {
  platform::DriveTable drives;  // the drives its run goes over
  std::string files_list;       // a single files list's host path, else empty
  HostPathRun told;             // what the run is over, as standard error tells it
};

// Runs each PATH of the command line in the order given (the working directory when none
// is given) through `run_one`, which gives its run's exit status; the worst of them. A path
// that is neither a directory nor a regular file, a configuration file given as a list, or
// a board for which no drive letter is left is told on standard error and counts as
// `trouble`. Stops after a run that an ending signal stopped.
int run_host_paths(const ListCommand& command, std::string_view form_word,
                   platform::StandardError& standard_error, int trouble,
                   const std::function<int(HostPathJob&)>& run_one);

}  // namespace fbwidth::run
