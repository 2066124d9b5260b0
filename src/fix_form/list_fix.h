// SPDX-License-Identifier: MIT
// One files list fixed on the host: read, its long entries wrapped, and either the change
// shown as a unified diff or the list rewritten in place; with the lines standard output
// and standard error get for it and what it means for the exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fbwidth::fix_form {

// The exit statuses of the fix form: nothing to change; entries wrapped (or a change
// shown); something could not be read, wrapped or written, or the command line refused.
inline constexpr int kFixClean = 0;
inline constexpr int kFixChanged = 1;
inline constexpr int kFixTrouble = 2;

// What the fix of a list is to do.
struct FixRequest {
  std::int16_t line_limit = 60;
  std::optional<std::string> continuation;  // given on the command line
  bool diff = false;                        // show the change, write nothing
  bool keep_backup = true;
};

// What fixing one list did.
struct ListFixed {
  int status = kFixClean;
  std::string output;               // for standard output: the diff, or the rewritten line
  std::vector<std::string> errors;  // the lines for standard error, each "fbwidth: ..."
  std::int64_t entries_wrapped = 0;
  std::int64_t lines_added = 0;
};

// Fixes the list at the host path, named by `shown_path` in every line it gives (as the
// list form names it) and by `diff_path` in the diff's headers. Entries that cannot be wrapped are
// left as they are and named; a list holding line feeds without carriage returns, another program
// holds, changed since it was read, that is a symbolic link or has other hard links, or whose
// directory cannot be written, is not written at all.
ListFixed fix_list(const std::string& host_path, const std::string& shown_path,
                   const FixRequest& request);
ListFixed fix_list(const std::string& host_path, const std::string& shown_path,
                   const std::string& diff_path, const FixRequest& request);

// The name a diff gives a list so that `patch -p0` run in the working directory finds it:
// a path below the working directory relative to it, any other as it is.
std::string path_for_patch(const std::string& host_path, const std::string& working_directory);

}  // namespace fbwidth::fix_form
