// SPDX-License-Identifier: MIT
// How standard error names things for the forms that take host paths and --drive
// (`fbwidth --list`, `fbwidth --fix`): the board is reached through a drive of its own, so a
// name there is told by the host path given, and a drive's hint names --drive.
#pragma once

#include <string>
#include <string_view>

#include "run/form.h"

namespace fbwidth::run {

// What such a form's run is over, as standard error tells it.
struct HostPathRun {
  std::string form_word;     // "--list" or "--fix"
  std::string input_path;    // the board's own drive ("Z:"), empty for a files list by itself
  std::string shown_path;    // the host path given
  std::string drives_given;  // the letters given a directory with --drive
  char guessed_drive = 0;    // a drive whose directory was found for it (C), else 0
};

class HostPathTelling : public Telling {
 public:
  explicit HostPathTelling(const HostPathRun& about) : about_(about) {}

  std::string name_of(std::string_view dos_name) const override;
  std::string configuration_place(std::string_view) const override { return about_.shown_path; }
  std::string drive_c_example() const override;
  std::string drive_given_by(char drive) const override;
  std::string drive_remedy(char drive, std::string_view example) const override;
  // The fix form refuses such a list itself, naming its line.
  bool hints_stray_line_feeds() const override { return about_.form_word != "--fix"; }

 private:
  const HostPathRun& about_;
};

}  // namespace fbwidth::run
