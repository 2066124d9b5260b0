// Which host directory stands for each DOS drive, and the host working directory.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace fbwidth::platform {

// The host root directory of each drive A to Z (empty for an invalid drive), the current
// drive and the absolute host working directory.
struct DriveTable {
  std::array<std::string, 26> roots;
  char current_drive = 'C';
  std::string working_directory;

  // The table the process starts with: FBWIDTH_DRIVE_A .. FBWIDTH_DRIVE_Z name the roots
  // (an empty variable counts as not set, a relative one is taken from the working
  // directory); drive C is "/" when FBWIDTH_DRIVE_C is not set.
  static DriveTable from_environment();

  // The root of a drive letter (either case), empty when the drive is invalid.
  const std::string& root(char drive) const;
};

// A host directory made absolute against base (when relative) and normalised: no empty,
// "." or ".." parts and no trailing slash except for "/". Empty when directory is empty or
// is relative while base is not absolute.
std::string absolute_directory(std::string_view directory, std::string_view base);

}  // namespace fbwidth::platform
