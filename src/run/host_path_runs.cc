// SPDX-License-Identifier: MIT
#include "run/host_path_runs.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "config/area_record.h"
#include "platform/ending_signals.h"
#include "platform/host_path.h"
#include "run/drive_c_guess.h"

namespace fbwidth::run {

namespace {

// Whether a host path names SYSTEM.BBS, SYSTEM.DEF or an area file: given by mistake for its
// directory, it would read as a files list without a long entry.
bool is_board_configuration(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return config::is_configuration_file_name(
      slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The directory of a host path, as given.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int run_host_paths(const ListCommand& command, std::string_view form_word,
                   platform::StandardError& standard_error, int trouble,
                   const std::function<int(HostPathJob&)>& run_one) {
  platform::DriveTable drives = platform::DriveTable::from_environment();
  // Drive C given by the user: otherwise each board's is looked for.
  const char* drive_c_variable = std::getenv("FBWIDTH_DRIVE_C");
  bool drive_c_given = drive_c_variable != nullptr && *drive_c_variable != '\0';
  std::string drives_given;
  for (const DriveRoot& root : command.drives) {
    drives.set_root(root.drive, root.directory);
    drive_c_given = drive_c_given || root.drive == 'C';
    drives_given += root.drive;
  }
  // No path: the working directory, told by its name.
  const std::string working = drives.working_directory.empty() ? "." : drives.working_directory;
  const std::vector<std::string> paths =
      command.paths.empty() ? std::vector<std::string>{working} : command.paths;

  int status = 0;
  for (const std::string& path : paths) {
    std::string reason;
    const platform::HostPathKind kind = platform::host_path_kind(path, reason);
    if (kind != platform::HostPathKind::kDirectory &&
        kind != platform::HostPathKind::kRegularFile) {
      // Host paths are exact, as grep's; a twin in another letter case is only named.
      const std::string twin =
          kind == platform::HostPathKind::kMissing ? platform::case_twin(path) : std::string();
      standard_error.line("fbwidth: cannot read " + path + ": " + reason +
                          (twin.empty() ? "" : " (did you mean " + twin + "?)"));
      status = std::max(status, trouble);
      continue;
    }
    if (kind == platform::HostPathKind::kRegularFile && is_board_configuration(path)) {
      standard_error.line("fbwidth: " + path +
                          " is a board's configuration file, not a files list: give its "
                          "directory (fbwidth " +
                          std::string(form_word) + " " + directory_of(path) + ")");
      status = std::max(status, trouble);
      continue;
    }
    HostPathJob job{drives, {}, {std::string(form_word), "", path, drives_given, 0}};
    if (kind == platform::HostPathKind::kDirectory) {
      // The board is reached through a drive of its own, so that any host name leads there.
      const std::optional<char> own_drive = drives.free_drive();
      if (!own_drive) {
        standard_error.line("fbwidth: cannot read " + path +
                            ": every drive letter has a host directory, none is left for it");
        status = std::max(status, trouble);
        continue;
      }
      job.drives.set_root(*own_drive, path);
      job.told.input_path = std::string{*own_drive, ':'};
      if (!drive_c_given) {
        if (const std::optional<DriveCGuess> guess = guess_drive_c(job.drives, *own_drive)) {
          job.drives.set_root('C', guess->directory);
          job.told.guessed_drive = 'C';
          standard_error.line("fbwidth: drive C: is taken to be " + guess->directory +
                              ", the nearest directory to " + path +
                              " under which the areas' directories are found (" +
                              std::to_string(guess->found) + " of " + std::to_string(guess->areas) +
                              "); --drive=C:DIR gives another");
        }
      }
    } else {
      job.files_list = path;
    }
    status = std::max(status, run_one(job));
    if (platform::stop_requested()) break;
  }
  return status;
}

}  // namespace fbwidth::run
