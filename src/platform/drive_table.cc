// SPDX-License-Identifier: MIT
// The drive table built from the FBWIDTH_DRIVE_* variables and the working directory.
#include "platform/drive_table.h"

#include "platform/dos_name.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace fbwidth::platform {
namespace {

// Maps drive letters to host directories, kept as normalized absolute paths in which an empty
// string means no root. from_environment() fills the table, and root(), set_root() and
// free_drive() work on it afterwards. This empty string lives at namespace scope because root()
// returns a reference to it for a character that is no drive letter.
const std::string kNoRoot;

std::string host_working_directory() {
  std::vector<char> buffer(4096);
  while (true) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    // Only a buffer that is too small is worth another try; it doubles from 4096 bytes up to 1
    // MiB.
    if (errno != ERANGE || buffer.size() >= (1u << 20)) return "";
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::optional<std::size_t> drive_index(char drive) {
  drive = dos_upper(drive);
  if (drive < 'A' || drive > 'Z') return std::nullopt;
  return static_cast<std::size_t>(drive - 'A');
}

// Works on the text alone, without looking at the file system, so symbolic links are not resolved.
// "../a//b/." on base "/srv/x" gives "/srv/a/b".
std::string absolute_directory(std::string_view directory, std::string_view base) {
  if (directory.empty()) return "";
  std::string whole;
  if (directory.front() != '/') {
    if (base.empty() || base.front() != '/') return "";
    whole.assign(base);
    whole += '/';
  }
  whole.append(directory);

  // The parts are views into whole, which must not change until they are joined.
  std::vector<std::string_view> parts;
  std::string_view rest = whole;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // ".." of the host root is the root itself
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) return "/";
  std::string normal;
  for (std::string_view part : parts) {
    normal += '/';
    normal.append(part);
  }
  return normal;
}

DriveTable DriveTable::from_environment() {
  DriveTable table;
  // Set before the loop, because relative roots are resolved against it.
  table.working_directory = absolute_directory(host_working_directory(), "");
  for (int i = 0; i < 26; ++i) {
    std::string variable = "FBWIDTH_DRIVE_";
    variable += static_cast<char>('A' + i);
    const char* value = std::getenv(variable.c_str());
    if (value != nullptr && *value != '\0') {
      table.roots[i] = absolute_directory(value, table.working_directory);
    }
  }
  if (table.roots['C' - 'A'].empty()) {
    // Drive C defaults to the host root when its variable is unset or empty. A value that could
    // not be resolved leaves the drive without a root.
    const char* value = std::getenv("FBWIDTH_DRIVE_C");
    if (value == nullptr || *value == '\0') table.roots['C' - 'A'] = "/";
  }
  return table;
}

const std::string& DriveTable::root(char drive) const {
  const std::optional<std::size_t> index = drive_index(drive);
  return index ? roots[*index] : kNoRoot;
}

void DriveTable::set_root(char drive, std::string_view directory) {
  if (const std::optional<std::size_t> index = drive_index(drive)) {
    roots[*index] = absolute_directory(directory, working_directory);
  }
}

std::optional<char> DriveTable::free_drive() const {
  // Searches from Z down, so the highest free letter is taken first.
  for (int i = 25; i >= 0; --i) {
    if (roots[static_cast<std::size_t>(i)].empty()) return static_cast<char>('A' + i);
  }
  return std::nullopt;
}

}  // namespace fbwidth::platform
