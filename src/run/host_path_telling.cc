// SPDX-License-Identifier: MIT
#include "run/host_path_telling.h"

namespace fbwidth::run {

std::string HostPathTelling::name_of(std::string_view dos_name) const {
  const std::string on_own_drive = about_.input_path + "\\";
  // Without the empty check, a files list by itself would have "\" as its prefix and lose a
  // leading backslash. With input path "Z:" and shown path "/srv/bbs", "Z:\FILES.BBS" becomes
  // "FILES.BBS in /srv/bbs".
  if (!about_.input_path.empty() && dos_name.starts_with(on_own_drive)) {
    return std::string(dos_name.substr(on_own_drive.size())) + " in " + about_.shown_path;
  }
  return std::string(dos_name);
}

std::string HostPathTelling::drive_c_example() const {
  return "fbwidth " + about_.form_word + " --drive=C:$PWD BBS";
}

std::string HostPathTelling::drive_given_by(char drive) const {
  const std::string option = "--drive=" + std::string{drive, ':'};
  // A letter given with --drive is answered first, then the drive found by guessing; the rest fall
  // to the base class, which names the environment variable.
  if (about_.drives_given.find(drive) != std::string::npos) return option;
  if (drive == about_.guessed_drive) return "found for it, as no " + option + " was given";
  return Telling::drive_given_by(drive);
}

std::string HostPathTelling::drive_remedy(char drive, std::string_view example) const {
  const std::string option = "--drive=" + std::string{drive, ':'};
  if (example.empty()) {
    return "give " + option + "DIR, DIR the directory that stands for drive " +
           std::string{drive, ':'};
  }
  // The example follows the colon directly, as in --drive=D:/srv/bbs/d.
  return "give " + option + "DIR, DIR the directory that stands for it, such as " + option +
         std::string(example);
}

}  // namespace fbwidth::run
