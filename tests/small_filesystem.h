// SPDX-License-Identifier: MIT
// A real file system of a few pages, mounted for a test: a tmpfs whose free space runs out
// after a known number of bytes, for the disk-full behaviour of the report file.
#pragma once

#include <cstddef>
#include <string>

namespace fbwidth::testing {

class SmallFilesystem {
 public:
  // Mounts a tmpfs of `bytes` (a multiple of the page size) on a new directory at `path`.
  // Mounting needs root; when it is refused, mounted() is false and why() tells why.
  SmallFilesystem(const std::string& path, std::size_t bytes);
  // Unmounts it and removes the directory.
  ~SmallFilesystem();
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& path() const { return path_; }
  // The bytes that file data may take on it.
  std::size_t capacity() const { return capacity_; }
  // The bytes that file data may still take on it now.
  std::size_t free_bytes() const;

 private:
  std::string path_;
  std::size_t capacity_ = 0;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace fbwidth::testing
