// SPDX-License-Identifier: MIT
// An in-memory twin of the DOS-style file services, for the tests of the channels, the
// configuration probe, the scan and the run. Files, directories and devices live in a map keyed by
// their DOS name in its shortened 8.3 form ("C:\BBS\SYSTEM.DEF"); failures are made on
// demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace fbwidth::platform {

// One open request as the fake received it.
struct OpenRequest {
  Access access = Access::kRead;
  Sharing sharing = Sharing::kCompatibility;

  bool operator==(const OpenRequest&) const = default;
};

class FakeFileServices : public FileServices {
 public:
  // Drive C only, current drive C, every current directory the root.
  FakeFileServices();

  // Names below are DOS names: "C:\BBS\SYSTEM.DEF", or without a drive for the current
  // drive, or relative to the drive's current directory. They are completed as an open
  // completes them (upper case, "/" as "\", parts shortened to 8.3); a name an open would
  // refuse raises that open's failure.

  // Adds (or replaces) a file with its contents; missing parent directories are added.
  void add_file(std::string_view name, std::string_view contents);
  // Adds a directory and its missing parents.
  void add_directory(std::string_view name);
  // Adds a character device: reads deliver its contents, writes are appended to them.
  void add_device(std::string_view name);
  // Makes a drive valid (drive C always is; adding a name on a drive makes it valid too).
  void add_drive(char drive);
  // Removes a file or directory, with its failures and the requests made on it.
  void remove(std::string_view name);

  // Whether a file, directory or device of that name exists.
  bool exists(std::string_view name) const;
  // The contents of a file or device; empty when there is none.
  std::string contents(std::string_view name) const;

  void set_current_drive(char drive) { current_drive_ = drive; }
  // Sets the current directory of a drive, as the platform reports it ("\" or "\BBS\NODE1").
  void set_current_directory(char drive, std::string directory);
  // The current directory of the drive cannot be had: every request for it gets the status.
  void fail_current_directory(char drive, DosStatus status);

  // Opens of the file ask for read access only: write access is refused as access denied.
  void set_read_only(std::string_view name, bool read_only = true);
  // Another program holds the file: an open with compatibility sharing is refused as a
  // sharing violation {5, 32}; deny-none sharing gets in.
  void set_held(std::string_view name, bool held = true);

  // The next open of the name answers the status (each call queues one answer).
  void fail_open(std::string_view name, DosStatus status);
  // The next creation of the name answers the status (each call queues one answer).
  void fail_create(std::string_view name, DosStatus status);
  // Every read request on the name answers the status once the file position has reached
  // `from_position` bytes. A success status ends the failures (likewise below).
  void fail_reads(std::string_view name, DosStatus status, std::int64_t from_position = 0);
  // Every lock request on the name answers the status.
  void fail_locks(std::string_view name, DosStatus status);
  // Every write request on the name answers the status.
  void fail_writes(std::string_view name, DosStatus status);
  // Every close request of a handle on the name answers the status (the handle is closed).
  void fail_closes(std::string_view name, DosStatus status);
  // The disk holds only n more bytes: writes that grow files beyond that store fewer bytes
  // than asked (a full disk).
  void set_space_left(std::size_t bytes) { space_left_ = bytes; }
  // Every read request delivers at most this many bytes (to split data across requests).
  void set_read_piece(std::size_t bytes) { read_piece_ = bytes; }
  // Reservations of disk space succeed while the space left holds them whole, and writes
  // into reserved space take no more of it. Off (the start): every reservation is refused,
  // as on a file system that cannot set space aside.
  void set_reservations(bool supported) { reservations_ = supported; }

  // The open requests made for the name, in order.
  std::vector<OpenRequest> opens(std::string_view name) const;
  // The sizes of the write requests made on the name, in order.
  std::vector<std::size_t> write_requests(std::string_view name) const;
  // The number of lock requests made on the name.
  int lock_requests(std::string_view name) const;
  // Whether a handle holds the lock of the name now.
  bool locked(std::string_view name) const;
  // The number of read requests made on the name.
  int read_requests(std::string_view name) const;
  // The number of reservations asked for on the name, granted or not.
  int reserve_requests(std::string_view name) const;
  // The bytes reserved beyond the end of the file and not given back.
  std::size_t reserved_beyond_end(std::string_view name) const;
  // The number of handles open now.
  std::size_t open_handles() const { return handles_.size(); }

  char current_drive() const override { return current_drive_; }
  DosStatus current_directory(char drive, std::string& directory) override;
  DosStatus open(const DosName& name, Access access, Sharing sharing, Handle& handle) override;
  // A host path is taken as a name of the fake: "C:\\F\\FILES.BBS" reaches that file.
  DosStatus open_host_file(const std::string& path, Access access, Sharing sharing,
                           Handle& handle) override;
  DosStatus create(const DosName& name, Handle& handle) override;
  DosStatus read(Handle handle, char* buffer, std::size_t size, std::size_t& got) override;
  DosStatus write(Handle handle, const char* data, std::size_t size, std::size_t& written) override;
  DosStatus seek(Handle handle, std::int64_t position) override;
  DosStatus file_size(Handle handle, std::int64_t& size) override;
  DosStatus reserve(Handle handle, std::int64_t offset, std::int64_t size) override;
  DosStatus give_back(Handle handle) override;
  DosStatus close(Handle handle) override;
  bool is_character_device(Handle handle) override;
  // The last request that failed (or stored fewer bytes than asked). Its host path is the
  // DOS name under /fake ("C:\BBS\SYSTEM.DEF" is /fake/C/BBS/SYSTEM.DEF); its reason
  // "DOS error 2/0" gives the DOS error and extended error answered.
  const HostFailure& last_failure() const override;
  // /fake/C for drive C, empty for a drive the fake does not have.
  std::string drive_directory(char drive) const override;
  // "/fake/C", unless set_working_directory() said otherwise.
  std::string working_directory() const override { return working_directory_; }
  void set_working_directory(std::string directory) { working_directory_ = std::move(directory); }
  // One identity per name: a file opened twice by one name is the same file.
  DosStatus identity(Handle handle, FileIdentity& identity) override;
  // The DOS name of the handle under /fake, as last_failure() has it.
  std::string host_path_of(Handle handle) const override;
  // Refused as a sharing violation while another handle holds the file's lock.
  DosStatus lock(Handle handle) override;

 private:
  using Request = HostFailure::Request;

  enum class Kind { kFile, kDirectory, kDevice };
  struct Entry {
    Kind kind = Kind::kFile;
    std::string contents;
    std::size_t reserved_to = 0;  // space is set aside up to this offset
  };
  struct OpenFile {
    std::string key;
    Access access = Access::kRead;
    std::int64_t position = 0;
  };
  struct ReadFailure {
    DosStatus status;
    std::int64_t from_position = 0;
  };

  std::string key_of(std::string_view name) const;
  static std::string key_of(const DosName& name);
  static std::string parent_of(const std::string& key);
  void add_parents(const std::string& key);
  // 0 when the parent of the key is an existing directory, else path not found (3) or,
  // for an invalid drive, 15.
  DosStatus check_parent(const std::string& key) const;
  Handle open_handle(const std::string& key, Access access);
  // The key of an open handle, empty for none.
  std::string key_of(Handle handle) const;
  static std::string host_path(const std::string& key);
  // Keeps a failed answer as the last failure and gives it back.
  DosStatus noted(DosStatus status, Request request, const std::string& key,
                  std::string_view reason = {});

  // The answers of the requests, before they are noted.
  DosStatus answer_current_directory(char drive, std::string& directory);
  DosStatus answer_open(const DosName& name, Access access, Sharing sharing, Handle& handle);
  DosStatus answer_create(const DosName& name, Handle& handle);
  DosStatus answer_read(Handle handle, char* buffer, std::size_t size, std::size_t& got);
  DosStatus answer_write(Handle handle, const char* data, std::size_t size, std::size_t& written);
  DosStatus answer_seek(Handle handle, std::int64_t position);
  DosStatus answer_file_size(Handle handle, std::int64_t& size);
  DosStatus answer_close(Handle handle);

  std::map<std::string, Entry> entries_;
  std::set<std::string> read_only_;
  std::set<std::string> held_;
  std::set<char> drives_{'C'};
  char current_drive_ = 'C';
  std::map<char, std::string> current_directories_;
  std::map<char, DosStatus> current_directory_failures_;
  std::map<std::string, std::deque<DosStatus>> open_failures_;
  std::map<std::string, std::deque<DosStatus>> create_failures_;
  std::map<std::string, ReadFailure> read_failures_;
  std::map<std::string, DosStatus> write_failures_;
  std::map<std::string, DosStatus> close_failures_;
  std::map<std::string, std::vector<OpenRequest>> opens_;
  std::map<std::string, std::vector<std::size_t>> write_requests_;
  std::map<std::string, int> read_requests_;
  std::map<std::string, int> reserve_requests_;
  std::map<std::string, DosStatus> lock_failures_;
  std::map<std::string, int> lock_requests_;
  std::map<std::string, Handle> lock_holders_;
  std::map<Handle, OpenFile> handles_;
  std::string working_directory_ = "/fake/C";
  Handle next_handle_ = 5;
  std::size_t space_left_ = std::numeric_limits<std::size_t>::max();
  std::size_t read_piece_ = std::numeric_limits<std::size_t>::max();
  bool reservations_ = false;
  HostFailure last_failure_;
};

}  // namespace fbwidth::platform
