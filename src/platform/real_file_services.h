// SPDX-License-Identifier: MIT
// DOS-style file services over the Linux file system: drives are host directories, DOS
// names are found on the host one path part at a time, ignoring letter case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

#include "platform/drive_table.h"
#include "platform/fd.h"
#include "platform/foreign_locks.h"
#include "platform/platform.h"

namespace fbwidth::platform {

// The host's reason for a failure (errno), as standard error tells it: its error text, and
// for a lack of descriptors which limit was reached, so that the user knows what to raise.
std::string host_reason(int error);
// The same into `reason`, in the room it has: a board of many missing area files fails
// its probes by the hundred.
void assign_host_reason(std::string& reason, int error);
// The DOS answer to a host failure (errno) on a directory on the way to a file.
DosStatus directory_failure(int error);
// The DOS answer to a failed open(2) of the file a DOS name found.
DosStatus open_failure(int error);
// The DOS answer to a failed open(2) that was to create the file.
DosStatus create_failure(int error);

// The file services of the real host, over the drives of a DriveTable.
class RealFileServices : public FileServices {
 public:
  // Services over the given drives; the table is kept as it is.
  explicit RealFileServices(DriveTable drives);

  char current_drive() const override;
  // The working directory below the drive's root ("\" when it lies outside the root).
  DosStatus current_directory(char drive, std::string& directory) override;
  // Opens an existing file, refusing directories, FIFOs, sockets and, for reading only,
  // character devices; with compatibility sharing, a file another process holds an
  // exclusive lock on is a sharing violation: an open that writes asks the host's lock
  // table afresh, one that only reads may be answered by a table read in the last
  // kLockTableWindowMilliseconds.
  DosStatus open(const DosName& name, Access access, Sharing sharing, Handle& handle) override;
  DosStatus open_host_file(const std::string& path, Access access, Sharing sharing,
                           Handle& handle) override;
  DosStatus create(const DosName& name, Handle& handle) override;
  DosStatus read(Handle handle, char* buffer, std::size_t size, std::size_t& got) override;
  // Writes all bytes; a full disk (or a file grown too large) ends it with written < size.
  DosStatus write(Handle handle, const char* data, std::size_t size, std::size_t& written) override;
  DosStatus seek(Handle handle, std::int64_t position) override;
  DosStatus file_size(Handle handle, std::int64_t& size) override;
  // Allocates the stretch with fallocate, the file's size kept; refused past the process's
  // file size limit, which the allocation itself does not check.
  DosStatus reserve(Handle handle, std::int64_t offset, std::int64_t size) override;
  // Truncates the file to its own size, which frees the blocks allocated beyond it.
  DosStatus give_back(Handle handle) override;
  DosStatus close(Handle handle) override;
  bool is_character_device(Handle handle) override;
  const HostFailure& last_failure() const override;
  std::string drive_directory(char drive) const override;
  std::string working_directory() const override;
  // The device and inode of the file.
  DosStatus identity(Handle handle, FileIdentity& identity) override;
  std::string host_path_of(Handle handle) const override { return path_of(handle); }
  // An exclusive flock lock, taken without waiting; kept until the handle is closed.
  DosStatus lock(Handle handle) override;

 private:
  using Request = HostFailure::Request;

  // Maps by name that are asked by any text, a std::string_view as well, without a
  // std::string made for the question.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };
  template <typename T>
  using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

  // One host directory as listed once: its names in byte order and, for each name
  // upper-cased, the first of them.
  struct Listing {
    DosStatus failure;             // why the directory could not be listed
    int error = 0;                 // the host's error number for it
    bool searchable_only = false;  // reading refused: names are probed one by one
    std::vector<std::string> names;
    NameMap<std::size_t> first_by_upper;
    NameMap<std::size_t> second_by_upper;  // names with a case twin
  };

  // Where a DOS name's last part lies on the host.
  struct Location {
    std::string directory;  // the host directory holding the last part
    std::string entry;      // the host name that matched, empty when none did
    // The entry is the last part as written in upper case, not yet looked for: its
    // directory has not been listed.
    bool exact = false;
  };

  // What is known of an open handle from its open on.
  struct OpenHandle {
    bool open = false;  // the handle is open: what follows is its own
    std::string path;   // the host path it was opened by
    FileIdentity identity;
    bool character_device = false;
    bool locked = false;  // it holds the product's own lock
  };
  // Keeps what is known of a handle just opened (std::bad_alloc when no memory is left).
  void remember_handle(Handle handle, std::string_view path, const struct stat& status);
  // What is known of an open handle; nullptr for a handle these services did not open.
  OpenHandle* known_handle(Handle handle);
  const OpenHandle* known_handle(Handle handle) const;
  // The end of every open for reading or writing: the descriptor open(2) gave for the path
  // (none: its errno says why) checked as open promises, and kept as the handle.
  DosStatus open_path(Fd fd, std::string_view path, Access access, Sharing sharing,
                      struct stat& status, Handle& handle);

  // The listing of a host directory, listed on first use and kept (a directory that is
  // not there is remembered as such).
  DosStatus list(const std::string& directory, const Listing*& listing);
  static void index_names(Listing& listing);
  // The host name in a listed directory that matches a path part, in `entry`; empty when
  // none does.
  void match(const std::string& directory, const Listing& listing, const NamePart& part,
             std::string& entry);
  // A listing already at hand (found before), else the directory listed as list() does.
  DosStatus kept_listing(const std::string& directory, const Listing*& listing);
  // Finds the host directory of a name's last part, in `directory`: every part before it
  // must be found as a directory.
  DosStatus find_directory(const DosName& name, const std::string& root, std::string& directory,
                           Request request);
  // Finds the directory of the last part (every part before it must be found as a
  // directory) and the entry matching the last part. With `exact_first`, a last part whose
  // directory is not listed yet is given as written in upper case, for the caller to try
  // before listing. A failure is kept for last_failure() as made by the request.
  DosStatus locate(const DosName& name, Location& location, Request request, bool exact_first);
  // Notes for last_failure() a file found in a listing beside another name that differs
  // only in letter case; or, for a name opened before its directory is listed, its
  // lower-case spelling beside it as another file (what an editor leaves).
  void note_case_twin(const std::string& directory, const Listing& listing, std::string_view entry);
  void note_lower_case_twin(const std::string& directory, const std::string& entry,
                            const struct stat& opened);
  void remember_new_entry(const std::string& directory, const std::string& entry);
  // Keeps a failed request for last_failure() and gives its status back: the host's error
  // number gives the reason unless the platform has its own words.
  DosStatus failed(DosStatus status, Request request, std::string path, int error,
                   std::string_view own_reason = {}, char drive = 0);
  // The host path a handle was opened by, empty when it is not known.
  std::string path_of(Handle handle) const;
  // Likewise for a request on an open handle, with the host path it was opened by.
  DosStatus failed_request(DosStatus status, Request request, Handle handle, int error);
  // Whether the file is one this process has locked.
  bool locked_here(const FileIdentity& file) const;

  DriveTable drives_;
  std::array<std::string, 26> resolved_roots_;  // each root with its symbolic links resolved
  NameMap<Listing> listings_;                   // kept for the run
  int last_listing_error_ = 0;            // the host's error number of the last listing that failed
  std::vector<OpenHandle> open_handles_;  // by handle
  std::size_t locked_handles_ = 0;        // the open handles that hold the product's lock
  // The room an open's lookup works in, kept from one open to the next: the location
  // found, the host path, a part in upper case as written and shortened, the entry matched
  // on the way, and a spelling of the entry for its case twin.
  Location location_;
  std::string path_;
  std::string upper_written_;
  std::string upper_shortened_;
  std::string entry_;
  std::string twin_;
  LockQuestions lock_questions_;  // other processes' locks, asked of the host's table
  HostFailure last_;
};

}  // namespace fbwidth::platform
