// SPDX-License-Identifier: MIT
// `fbwidth --list`, the Linux form of the job: GNU-style options, host paths, one
// `path:line:column:` line per long entry on the standard output, no screen and no report.
// Each path is a board (its configuration directory) or one files list; each is one run of
// the shared steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "list_form/listed_entries.h"
#include "platform/platform.h"
#include "run/host_path_telling.h"

namespace fbwidth::list_form {

// Exit statuses: no long entry, long entries listed, something not read (a list, an area,
// the configuration) or the command line refused.
inline constexpr int kListClean = 0;
inline constexpr int kListFound = 1;
inline constexpr int kListTrouble = 2;

// What the runs of the list form found, for --count and --statistics.
struct ListTotals {
  std::int64_t long_entries = 0;
  int lists_scanned = 0;  // files lists read to their end
  int areas_scanned = 0;  // of those, the areas of a board
  int not_read = 0;       // the lists, areas and boards that could not be read
  // One files list read to its end: its host path, lines, long entries and the printable
  // length of the longest one.
  struct Figures {
    std::string host_path;
    std::int64_t lines = 0;
    std::int64_t long_entries = 0;
    std::int64_t longest = 0;
  };
  std::vector<Figures> lists;
};

// One path of the list form: the shared steps over one board or one files list, nothing
// shown on a screen, no report, every long entry listed.
struct ListJob {
  std::string files_list;  // a single files list's host path, else empty
  // The board's own drive as its configuration directory (input_path), else empty; the host
  // path given (shown_path) and the drives given, as standard error tells them.
  run::HostPathRun told{"--list", "", "", "", 0};
  std::int16_t line_limit = 60;
  platform::Terminal* listing = nullptr;  // where the listed lines go
  ListStyle style;                        // how they are written
  ListTotals* totals = nullptr;           // what the run found is added here, where given
};

// Runs one job over the platform; its exit status.
int run_list_job(platform::Platform& platform, const ListJob& job);

// The list form of the process: `argv[1]` is `--list`; the worst status of its runs.
int list_main(int argc, char** argv);

}  // namespace fbwidth::list_form
