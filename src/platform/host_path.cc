// SPDX-License-Identifier: MIT
#include "platform/host_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace fbwidth::platform {

// Asks the host with stat what a path names and, for one it cannot find, rebuilds the path name by
// name in the letter case its directories hold. The reason is written only for kOther and
// kMissing; for the other kinds it stays as the caller passed it.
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

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// By lstat, a symbolic link whose target is gone still exists here, while host_path_kind calls it
// kMissing.
bool exists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

// The first entry of the directory, in byte order, whose name equals the name ignoring letter
// case; empty when none does.
std::string entry_ignoring_case(const std::string& directory, std::string_view name) {
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return "";
  std::string found;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    // readdir gives no set order, so the smallest match is kept: of "readme" and "README", the
    // latter.
    if (same_ignoring_case(candidate, name) && (found.empty() || candidate < found)) {
      found = std::string(candidate);
    }
  }
  ::closedir(listing);
  return found;
}

}  // namespace

std::string case_twin(const std::string& path) {
  std::string twin;  // the names so far, as they exist
  std::size_t at = 0;
  if (!path.empty() && path[0] == '/') {
    twin = "/";
    at = 1;
  }
  bool changed = false;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(at, end - at);
    // After the last name this passes path.size() and ends the loop; a trailing slash leaves one
    // empty name, which is skipped.
    at = end + 1;
    if (name.empty()) continue;
    const std::string joined = twin.empty() || twin.back() == '/' ? twin + name : twin + "/" + name;
    if (name == "." || name == ".." || exists(joined)) {
      twin = joined;
      continue;
    }
    const std::string found = entry_ignoring_case(twin.empty() ? "." : twin, name);
    if (found.empty()) return "";
    twin = twin.empty() || twin.back() == '/' ? twin + found : twin + "/" + found;
    changed = true;
  }
  // A path that exists as written changed nothing and gives an empty answer.
  return changed && exists(twin) ? twin : "";
}

}  // namespace fbwidth::platform
