// SPDX-License-Identifier: MIT
#include "small_filesystem.h"

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fbwidth::testing {

// Mounts a size-limited tmpfs for as long as the object lives, stopping at the first step that
// fails with the reason in why_, and sets mounted_ only once the mount succeeds, which is what
// tells the destructor to unmount.
SmallFilesystem::SmallFilesystem(const std::string& path, std::size_t bytes) : path_(path) {
  std::error_code error;
  std::filesystem::create_directories(path_, error);
  if (error) {
    why_ = "cannot make " + path_ + ": " + error.message();
    return;
  }
  if (::geteuid() != 0) {
    why_ = "mounting a tmpfs needs root";
    return;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    why_ = std::string("mount -t tmpfs refused: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
  capacity_ = free_bytes();
}

std::size_t SmallFilesystem::free_bytes() const {
  struct statvfs status = {};
  if (::statvfs(path_.c_str(), &status) != 0) return 0;
  return static_cast<std::size_t>(status.f_bavail) * status.f_frsize;
}

SmallFilesystem::~SmallFilesystem() {
  // The unmount comes first because a mount point cannot be removed; MNT_DETACH lets it go through
  // even while a file there is still open.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace fbwidth::testing
