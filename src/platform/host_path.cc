// SPDX-License-Identifier: MIT
#include "platform/host_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace fbwidth::platform {

HostPathKind host_path_kind(const std::string& path, std::string& reason) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    reason = std::strerror(errno);
    return HostPathKind::kMissing;
  }
  if (S_ISDIR(status.st_mode)) return HostPathKind::kDirectory;
  if (S_ISREG(status.st_mode)) return HostPathKind::kRegularFile;
  reason = "neither a directory nor a regular file";
  return HostPathKind::kOther;
}

}  // namespace fbwidth::platform
