// SPDX-License-Identifier: MIT
// A files list rewritten in place on the host without a moment at which it is half
// written: the new list is written beside it under a name no one else can have made,
// flushed to the disk and renamed over the old one, which is kept as a backup. No symbolic
// link is followed at any step; the new list gets the old one's owner, group and mode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fd.h"

namespace fbwidth::platform {

// Why a list was not rewritten; kNone when it was.
enum class RewriteRefusal {
  kNone,
  kCannotRead,    // it (or its directory) cannot be opened or read: the host's reason
  kSymbolicLink,  // the list, or the directory holding it, is a symbolic link
  kNotRegular,    // not a regular file
  kHardLinks,     // it has other hard links, which would keep the old bytes
  kHeld,          // another program holds a lock on it
  kChanged,       // its size, time or identity changed since it was read
  kReadOnly,      // the list or its directory cannot be written
  kOwner,         // the new list cannot be given the old one's owner and group
  kDiskFull,      // no space for the new list (or the file size limit)
  kFailed,        // any other host failure: the host's reason
};

// The answer to a request on a list: the refusal and the host's reason in words.
struct RewriteAnswer {
  RewriteRefusal refusal = RewriteRefusal::kNone;
  std::string reason;

  bool ok() const { return refusal == RewriteRefusal::kNone; }
};

// What the rewrite of a list is to do.
struct RewriteRequest {
  bool keep_backup = true;  // the old list stays under backup_name()
};

// One files list, opened and read for its rewrite.
class ListFile {
 public:
  // The name the old list is kept under beside the new one: a name that begins with a dot,
  // which no DOS name can be and directory listings leave out, so no board offers it.
  static std::string backup_name(std::string_view list_name);

  // Opens the list at the host path, through its directory, and reads it whole. With
  // `clear_leftovers`, the temporary files of an earlier rewrite of it that was stopped
  // (by a kill or a crash) are removed first.
  RewriteAnswer open(const std::string& host_path, bool clear_leftovers);

  // The list's bytes as read.
  const std::string& bytes() const { return bytes_; }
  // The host path of the backup.
  std::string backup_path() const;

  // Replaces the list with the bytes: nothing is written when another program holds it,
  // it changed since it was read, it is a symbolic link or has other hard links, or its
  // directory cannot be written; a failure on the way removes what it wrote.
  RewriteAnswer replace(std::string_view bytes, const RewriteRequest& request);

 private:
  struct Status {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0;
    std::uint64_t links = 0;
    bool regular = false;
    bool operator==(const Status&) const = default;
  };
  // The list as the directory names it now, or the failure of asking.
  RewriteAnswer unchanged() const;
  void clear_leftovers() const;

  std::string directory_path_;
  std::string name_;
  Fd directory_;
  Fd file_;
  Status status_;
  std::string bytes_;
};

}  // namespace fbwidth::platform
