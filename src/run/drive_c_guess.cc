// SPDX-License-Identifier: MIT
#include "run/drive_c_guess.h"

#include <string_view>
#include <vector>

#include "config/area_record.h"
#include "config/layout.h"
#include "failure/error_codes.h"
#include "failure/failure.h"
#include "files/channels.h"
#include "files/name_completion.h"
#include "platform/real_file_services.h"
#include "run/form.h"
#include "run/run_context.h"

namespace fbwidth::run {

namespace {

constexpr int kChannel = 1;

// Whether the configuration file of a layout opens on the board's own drive.
bool opens(files::Channels& channels, const std::string& name) {
  try {
    channels.open("i", kChannel, name, kConfigurationFile);
    channels.close(kChannel);
    return true;
  } catch (const failure::Failure&) {
    channels.close_all();
    return false;
  }
}

// The directories on drive C that the board's area records name, read as the run reads
// them (the layout probe, each area file's head, the cut after the last backslash).
std::vector<std::string> area_directories_on_c(platform::FileServices& files,
                                               const std::string& input_path) {
  files::Channels channels(files);
  config::LayoutDescriptor layout;
  if (opens(channels, config::system_bbs_probe_name(input_path))) {
    layout = config::bbs_layout();
  } else if (opens(channels, config::system_def_probe_name(input_path))) {
    layout = config::def_layout();
  } else {
    return {};
  }
  std::vector<std::string> directories;
  std::string head;
  for (std::int16_t area = 1; area <= layout.area_limit; ++area) {
    try {
      channels.open("i", kChannel, config::area_file_name(input_path, layout, area), kAreaFile);
      read_area_record_head(channels, kChannel, layout, head);
      channels.close(kChannel);
      const std::string_view directory = config::directory_of(config::path_text(head, layout));
      if (config::usable_directory(directory) && (directory[0] == 'C' || directory[0] == 'c') &&
          directory[1] == ':') {
        directories.emplace_back(directory);
      }
    } catch (const failure::Failure&) {
      channels.close_all();
    }
  }
  return directories;
}

// How many of the directories lie under the host directory taken for drive C: a files list
// opens there, or only the list itself is missing.
int found_under(const platform::DriveTable& drives, const std::string& root,
                const std::vector<std::string>& directories) {
  platform::DriveTable table = drives;
  table.set_root('C', root);
  platform::RealFileServices files(std::move(table));
  int found = 0;
  for (const std::string& directory : directories) {
    // Asked of the host's file services, whose answers are values: a board of hundreds of
    // areas tried under each directory above it raises nothing for each list not there.
    platform::DosName name;
    try {
      name = files::complete_name(config::files_list_path(directory), files).name;
    } catch (const failure::Failure&) {
      continue;  // a name the run refuses is found nowhere
    }
    platform::Handle handle = -1;
    const platform::DosStatus opened =
        files.open(name, platform::Access::kRead, platform::Sharing::kDenyNone, handle);
    if (opened.ok()) files.close(handle);
    if (opened.ok() || opened.error == platform::kDosFileNotFound) ++found;
  }
  return found;
}

// The directory above a host directory; empty for the root.
std::string parent_of(const std::string& directory) {
  if (directory == "/" || directory.empty()) return "";
  const std::size_t slash = directory.rfind('/');
  return slash == 0 ? "/" : directory.substr(0, slash);
}

}  // namespace

std::optional<DriveCGuess> guess_drive_c(const platform::DriveTable& drives, char own_drive) {
  platform::RealFileServices board(drives);
  const std::vector<std::string> directories =
      area_directories_on_c(board, std::string{own_drive, ':'});
  if (directories.empty()) return std::nullopt;
  std::optional<DriveCGuess> best;
  for (std::string root = drives.root(own_drive); !root.empty(); root = parent_of(root)) {
    const int found = found_under(drives, root, directories);
    if (found > 0 && (!best || found > best->found)) {
      best = DriveCGuess{root, found, static_cast<int>(directories.size())};
    }
    if (found == static_cast<int>(directories.size())) break;
  }
  return best;
}

}  // namespace fbwidth::run
