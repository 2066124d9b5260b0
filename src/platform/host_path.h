// SPDX-License-Identifier: MIT
// What a host path given on the command line names, asked of the host once.
#pragma once

#include <string>

namespace fbwidth::platform {

enum class HostPathKind { kDirectory, kRegularFile, kOther, kMissing };

// The kind of the file the path names, symbolic links followed; for kMissing, `reason` is
// the host's reason (the path does not exist, a part is not a directory, permission).
HostPathKind host_path_kind(const std::string& path, std::string& reason);

// For a path that does not exist: the path that does, its names differing only in letter
// case (each missing name matched, letter case ignored, by the first in byte order of its
// directory's entries); empty when there is none.
std::string case_twin(const std::string& path);

}  // namespace fbwidth::platform
