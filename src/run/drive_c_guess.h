// SPDX-License-Identifier: MIT
// The board's drive C where the user gives none (no --drive=C: and no FBWIDTH_DRIVE_C), for
// the forms that take a board by its host path (`--list`, `--fix`): the directory nearest
// to the board's configuration directory, it or one above it, under which the most of the
// areas' directories on drive C are found, letter case ignored.
#pragma once

#include <optional>
#include <string>

#include "platform/drive_table.h"

namespace fbwidth::run {

// What was found for drive C.
struct DriveCGuess {
  std::string directory;  // the host directory taken for drive C
  int found = 0;          // the areas' directories found under it
  int areas = 0;          // the areas whose directory is on drive C
};

// Drive C for the board whose configuration directory is the root of `own_drive` in
// `drives`; none when no area names a directory on drive C or none is found under any
// directory from there up to the host root.
std::optional<DriveCGuess> guess_drive_c(const platform::DriveTable& drives, char own_drive);

}  // namespace fbwidth::run
