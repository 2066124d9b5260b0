// SPDX-License-Identifier: MIT
// Name completion: every open turns the file name it is given into a full DOS name (drive,
// current directory, upper case, "." and ".." resolved, parts shortened to 8.3) before the
// platform is asked, and refuses the names DOS would refuse.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace fbwidth::files {

// The longest completed name accepted, drive and backslashes included ("C:\A\B" is 6).
inline constexpr std::size_t kLongestCompletedName = 129;

// A completed file name: the DOS name the platform opens, and its text ("C:\BBS\SYSTEM.DEF",
// with the shortened parts), by which two channels are found to hold the same file.
struct CompletedName {
  platform::DosName name;
  std::string text;
};

// Completes a file name for an open. Raises 52 for an empty name, 68 when the drive's
// current directory is needed and cannot be had, 64 for a name that is refused.
CompletedName complete_name(std::string_view name, platform::FileServices& files);
// The same, made in `completed`, whose room (the parts and the text) is kept from the name
// completed in it before: an open after an open allocates nothing. After a failure it holds
// no name to use.
void complete_name(std::string_view name, platform::FileServices& files, CompletedName& completed);

// Why name completion refuses a name (code 64), in words for the Linux user; empty when it
// does not refuse it.
std::string refusal_reason(std::string_view name, platform::FileServices& files);

}  // namespace fbwidth::files
