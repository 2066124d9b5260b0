// SPDX-License-Identifier: MIT
// Which host directory stands for each DOS drive, and the host working directory.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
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
  // Sets a drive's root (A to Z, either case); a relative directory is taken from the
  // working directory.
  void set_root(char drive, std::string_view directory);
  // The last drive letter, from Z down, that has no root; none when every drive has one.
  std::optional<char> free_drive() const;
};

// The place of a drive letter (either case) in a table of the 26 drives: 0 for A up to 25
// for Z; none for any other character.
std::optional<std::size_t> drive_index(char drive);

// A host directory made absolute against base (when relative) and normalised: no empty,
// "." or ".." parts and no trailing slash except for "/". Empty when directory is empty or
// is relative while base is not absolute.
std::string absolute_directory(std::string_view directory, std::string_view base);

}  // namespace fbwidth::platform
