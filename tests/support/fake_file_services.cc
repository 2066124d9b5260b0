// SPDX-License-Identifier: MIT
#include "support/fake_file_services.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "files/name_completion.h"
#include "platform/dos_name.h"

namespace fbwidth::platform {

namespace {

// Plays the DOS file services in memory: files, directories and devices are entries in a map keyed
// by completed DOS name, and a handle stands for a key, an access and a position. A test sets up
// entries, drives and planned failures, then the code under test makes its requests. The requests
// from current_directory to close get their status from an answer_ method and pass it through
// noted, which keeps the details that last_failure hands out. Free space is one counter for all
// drives, space_left_, which growing files and reservations draw on and give_back refills.
constexpr DosStatus kInvalidHandle{6, 0};
constexpr DosStatus kAccessDenied{kDosAccessDenied, 0};
constexpr std::string_view kDiskFullReason = "no space left on the fake disk";

}  // namespace

FakeFileServices::FakeFileServices() = default;

// A relative name is completed against the current directory at the time of the call, so
// set_current_directory has to come before any set-up that relies on it.
std::string FakeFileServices::key_of(std::string_view name) const {
  // Name completion only asks for the current drive and directory, which change nothing.
  return files::complete_name(name, const_cast<FakeFileServices&>(*this)).text;
}

// A DosName is already complete; its text has to equal the text complete_name gives, or requests
// would miss the entries a test added.
std::string FakeFileServices::key_of(const DosName& name) {
  return dos_name_text(name);
}

std::string FakeFileServices::parent_of(const std::string& key) {
  const std::size_t last = key.rfind('\\');
  // A last backslash at index 2 belongs to the root, which keeps it: C:\A gives C:\, while C:\A\B
  // gives C:\A. The root is its own parent, so a loop over parents has to stop at size 3.
  if (last <= 2) return key.substr(0, 3);
  return key.substr(0, last);
}

void FakeFileServices::add_parents(const std::string& key) {
  drives_.insert(key[0]);
  // For C:\A\B\F.TXT this makes C:\A\B and then C:\A. The root gets no entry here; its letter in
  // drives_ stands for it.
  for (std::string parent = parent_of(key); parent.size() > 3; parent = parent_of(parent)) {
    entries_[parent].kind = Kind::kDirectory;
  }
}

void FakeFileServices::add_file(std::string_view name, std::string_view contents) {
  const std::string key = key_of(name);
  add_parents(key);
  // Adding a file a second time replaces its contents and keeps the rest of its entry, such as
  // reserved_to.
  Entry& entry = entries_[key];
  entry.kind = Kind::kFile;
  entry.contents = std::string(contents);
}

void FakeFileServices::add_directory(std::string_view name) {
  const std::string key = key_of(name);
  add_parents(key);
  if (key.size() > 3) entries_[key].kind = Kind::kDirectory;
}

void FakeFileServices::add_device(std::string_view name) {
  const std::string key = key_of(name);
  add_parents(key);
  entries_[key].kind = Kind::kDevice;
}

void FakeFileServices::add_drive(char drive) {
  drives_.insert(dos_upper(drive));
}

// Drops the planned failures and the request counts under the name along with the entry. Open
// handles, a lock held through one and space_left_ stay as they are.
void FakeFileServices::remove(std::string_view name) {
  const std::string key = key_of(name);
  entries_.erase(key);
  read_only_.erase(key);
  held_.erase(key);
  open_failures_.erase(key);
  create_failures_.erase(key);
  read_failures_.erase(key);
  write_failures_.erase(key);
  close_failures_.erase(key);
  opens_.erase(key);
  write_requests_.erase(key);
  read_requests_.erase(key);
  reserve_requests_.erase(key);
  lock_failures_.erase(key);
  lock_requests_.erase(key);
}

bool FakeFileServices::exists(std::string_view name) const {
  const std::string key = key_of(name);
  // A root usually has no entry, so a three-character key exists when its drive does.
  return entries_.count(key) > 0 || (key.size() == 3 && drives_.count(key[0]) > 0);
}

std::string FakeFileServices::contents(std::string_view name) const {
  auto found = entries_.find(key_of(name));
  return found == entries_.end() ? std::string() : found->second.contents;
}

void FakeFileServices::set_current_directory(char drive, std::string directory) {
  current_directories_[dos_upper(drive)] = std::move(directory);
}

void FakeFileServices::fail_current_directory(char drive, DosStatus status) {
  current_directory_failures_[dos_upper(drive)] = status;
}

void FakeFileServices::set_read_only(std::string_view name, bool read_only) {
  if (read_only) {
    read_only_.insert(key_of(name));
  } else {
    read_only_.erase(key_of(name));
  }
}

void FakeFileServices::set_held(std::string_view name, bool held) {
  if (held) {
    held_.insert(key_of(name));
  } else {
    held_.erase(key_of(name));
  }
}

void FakeFileServices::fail_open(std::string_view name, DosStatus status) {
  // Planned open failures queue up, and each open uses up one from the front: after two calls the
  // next two opens fail and the third meets the ordinary checks. fail_create works the same way.
  open_failures_[key_of(name)].push_back(status);
}

void FakeFileServices::fail_create(std::string_view name, DosStatus status) {
  create_failures_[key_of(name)].push_back(status);
}

// Stays in force until an ok status lifts it, unlike the queued open failures. What counts is
// where a read starts: with from_position 512, a read of 1024 bytes at 0 still succeeds and a read
// at 512 fails.
void FakeFileServices::fail_reads(std::string_view name, DosStatus status,
                                  std::int64_t from_position) {
  if (status.ok()) {
    read_failures_.erase(key_of(name));
  } else {
    read_failures_[key_of(name)] = ReadFailure{status, from_position};
  }
}

void FakeFileServices::fail_writes(std::string_view name, DosStatus status) {
  if (status.ok()) {
    write_failures_.erase(key_of(name));
  } else {
    write_failures_[key_of(name)] = status;
  }
}

void FakeFileServices::fail_closes(std::string_view name, DosStatus status) {
  if (status.ok()) {
    close_failures_.erase(key_of(name));
  } else {
    close_failures_[key_of(name)] = status;
  }
}

std::vector<OpenRequest> FakeFileServices::opens(std::string_view name) const {
  auto found = opens_.find(key_of(name));
  return found == opens_.end() ? std::vector<OpenRequest>() : found->second;
}

std::vector<std::size_t> FakeFileServices::write_requests(std::string_view name) const {
  auto found = write_requests_.find(key_of(name));
  return found == write_requests_.end() ? std::vector<std::size_t>() : found->second;
}

void FakeFileServices::fail_locks(std::string_view name, DosStatus status) {
  if (status.ok()) {
    lock_failures_.erase(key_of(name));
  } else {
    lock_failures_[key_of(name)] = status;
  }
}

int FakeFileServices::lock_requests(std::string_view name) const {
  auto found = lock_requests_.find(key_of(name));
  return found == lock_requests_.end() ? 0 : found->second;
}

bool FakeFileServices::locked(std::string_view name) const {
  return lock_holders_.count(key_of(name)) > 0;
}

int FakeFileServices::read_requests(std::string_view name) const {
  auto found = read_requests_.find(key_of(name));
  return found == read_requests_.end() ? 0 : found->second;
}

int FakeFileServices::reserve_requests(std::string_view name) const {
  auto found = reserve_requests_.find(key_of(name));
  return found == reserve_requests_.end() ? 0 : found->second;
}

std::size_t FakeFileServices::reserved_beyond_end(std::string_view name) const {
  auto found = entries_.find(key_of(name));
  if (found == entries_.end()) return 0;
  const Entry& entry = found->second;
  // Only the part of the reservation not yet filled counts: reserved_to 4096 with 1000 bytes of
  // contents gives 3096. Contents that have grown past the reservation give 0, where the unsigned
  // subtraction would wrap.
  return entry.reserved_to > entry.contents.size() ? entry.reserved_to - entry.contents.size() : 0;
}

DosStatus FakeFileServices::answer_current_directory(char drive, std::string& directory) {
  if (auto failure = current_directory_failures_.find(drive);
      failure != current_directory_failures_.end()) {
    return failure->second;
  }
  if (drives_.count(drive) == 0) return {kDosInvalidDrive, 0};
  auto found = current_directories_.find(drive);
  // A drive whose directory was never set is at its root.
  directory = found == current_directories_.end() ? "\\" : found->second;
  return {};
}

// The order decides the error: an unknown drive is reported before a missing path. A parent that
// is a file counts as a missing path too.
DosStatus FakeFileServices::check_parent(const std::string& key) const {
  if (drives_.count(key[0]) == 0) return {kDosInvalidDrive, 0};
  const std::string parent = parent_of(key);
  if (parent.size() == 3) return {};
  auto found = entries_.find(parent);
  if (found == entries_.end() || found->second.kind != Kind::kDirectory) {
    return {kDosPathNotFound, 0};
  }
  // Every directory above an existing directory exists: add_parents made them.
  return {};
}

Handle FakeFileServices::open_handle(const std::string& key, Access access) {
  // The number goes up with each open, so a closed handle is not handed out again and its later
  // use is answered as invalid instead of reaching another file.
  const Handle handle = next_handle_++;
  handles_[handle] = OpenFile{key, access, 0};
  return handle;
}

DosStatus FakeFileServices::answer_open(const DosName& name, Access access, Sharing sharing,
                                        Handle& handle) {
  const std::string key = key_of(name);
  // Noted ahead of the checks, so opens() also lists the attempts that failed.
  opens_[key].push_back({access, sharing});
  // A planned failure comes before the checks of drive, path and file, so it needs no such file to
  // exist.
  if (auto& queued = open_failures_[key]; !queued.empty()) {
    const DosStatus status = queued.front();
    queued.pop_front();
    return status;
  }
  if (DosStatus parent = check_parent(key); !parent.ok()) return parent;
  auto found = entries_.find(key);
  // Has to come before the missing-entry check, which would answer file not found for a root.
  if (key.size() == 3) return kAccessDenied;  // the root directory itself
  if (found == entries_.end()) return {kDosFileNotFound, 0};
  const Entry& entry = found->second;
  if (entry.kind == Kind::kDirectory) return kAccessDenied;
  // A held file acts as one that another program has open: only an open with kDenyNone gets past.
  // The extended code tells this refusal from the plain access denied of a read-only file.
  if (held_.count(key) > 0 && sharing != Sharing::kDenyNone) {
    return {kDosAccessDenied, kDosSharingViolation};
  }
  if (read_only_.count(key) > 0 && access != Access::kRead) return kAccessDenied;
  handle = open_handle(key, access);
  return {};
}

DosStatus FakeFileServices::answer_create(const DosName& name, Handle& handle) {
  const std::string key = key_of(name);
  if (auto& queued = create_failures_[key]; !queued.empty()) {
    const DosStatus status = queued.front();
    queued.pop_front();
    return status;
  }
  if (DosStatus parent = check_parent(key); !parent.ok()) return parent;
  if (key.size() == 3) return kAccessDenied;
  auto found = entries_.find(key);
  if (found != entries_.end()) {
    // An existing file keeps its contents: the fake never loses data.
    if (found->second.kind == Kind::kDirectory || read_only_.count(key) > 0) return kAccessDenied;
  } else {
    entries_[key].kind = Kind::kFile;
  }
  // The handle starts at position 0, so writing to a file that already existed overwrites it from
  // its first byte.
  handle = open_handle(key, Access::kReadWrite);
  return {};
}

DosStatus FakeFileServices::answer_read(Handle handle, char* buffer, std::size_t size,
                                        std::size_t& got) {
  // Set before the checks, so a failed read and a read at the end both report no bytes.
  got = 0;
  auto open_file = handles_.find(handle);
  if (open_file == handles_.end()) return kInvalidHandle;
  OpenFile& file = open_file->second;
  // Refused and failing reads are counted too; only an invalid handle is not, having no key to
  // count under.
  ++read_requests_[file.key];
  if (file.access == Access::kWrite) return kAccessDenied;
  if (auto failure = read_failures_.find(file.key);
      failure != read_failures_.end() && file.position >= failure->second.from_position) {
    return failure->second.status;
  }
  const std::string& contents = entries_[file.key].contents;
  const auto position = static_cast<std::size_t>(file.position);
  // Reading at or past the end succeeds with no bytes, which is how a caller sees the end of the
  // file. It also keeps the subtraction below from wrapping.
  if (position >= contents.size()) return {};
  // read_piece_ caps a single read, so a caller that wants more has to ask again: 100 bytes
  // wanted, a piece of 40 and 90 bytes left give 40, 40 and then 10.
  got = std::min({size, read_piece_, contents.size() - position});
  std::memcpy(buffer, contents.data() + position, got);
  file.position += static_cast<std::int64_t>(got);
  return {};
}

DosStatus FakeFileServices::answer_write(Handle handle, const char* data, std::size_t size,
                                         std::size_t& written) {
  written = 0;
  auto open_file = handles_.find(handle);
  if (open_file == handles_.end()) return kInvalidHandle;
  OpenFile& file = open_file->second;
  // Holds the size asked for, not the bytes that went in, and includes requests refused below.
  write_requests_[file.key].push_back(size);
  if (file.access == Access::kRead) return kAccessDenied;
  if (auto failure = write_failures_.find(file.key); failure != write_failures_.end()) {
    return failure->second;
  }
  Entry& entry = entries_[file.key];
  // A device takes all the bytes at its end, whatever the position and the space left.
  if (entry.kind == Kind::kDevice) {
    entry.contents.append(data, size);
    written = size;
    return {};
  }
  const auto position = static_cast<std::size_t>(file.position);
  // Writing after a seek past the end fills the gap with zero bytes. From here on the position is
  // within the contents, which the subtractions below rely on.
  if (entry.contents.size() < position) entry.contents.resize(position, '\0');
  // Bytes that overwrite the file need no new space, nor do bytes in space reserved for
  // it; bytes beyond both do.
  const std::size_t overwritten = std::min(size, entry.contents.size() - position);
  // Take contents of 100 bytes, reserved_to 120, position 90, size 50 and space_left_ 5. Then 10
  // bytes overwrite, 20 fill the reserve and 5 of the other 20 find free space, so written is 35
  // and the position moves to 125.
  const std::size_t allocated = std::max(entry.contents.size(), entry.reserved_to);
  const std::size_t in_reserve = std::min(size - overwritten, allocated - entry.contents.size());
  const std::size_t grown = std::min(size - overwritten - in_reserve, space_left_);
  written = overwritten + in_reserve + grown;
  space_left_ -= grown;
  entry.contents.replace(position, overwritten, data, overwritten);
  // Bytes remain for this only when the overwriting has reached the end of the contents, so
  // appending puts them in the right place.
  entry.contents.append(data + overwritten, in_reserve + grown);
  file.position += static_cast<std::int64_t>(written);
  return {};
}

DosStatus FakeFileServices::answer_seek(Handle handle, std::int64_t position) {
  auto open_file = handles_.find(handle);
  if (open_file == handles_.end()) return kInvalidHandle;
  if (position < 0) return {kDosGeneralFailure, 0};
  // A position past the end is accepted: a read there gets nothing, and a write fills the gap
  // first.
  open_file->second.position = position;
  return {};
}

DosStatus FakeFileServices::answer_file_size(Handle handle, std::int64_t& size) {
  auto open_file = handles_.find(handle);
  if (open_file == handles_.end()) return kInvalidHandle;
  const Entry& entry = entries_[open_file->second.key];
  // A device reports size 0 even though its entry collects what was written, for contents() to
  // show.
  size = entry.kind == Kind::kDevice ? 0 : static_cast<std::int64_t>(entry.contents.size());
  return {};
}

DosStatus FakeFileServices::reserve(Handle handle, std::int64_t offset, std::int64_t size) {
  auto open_file = handles_.find(handle);
  if (open_file == handles_.end()) return kInvalidHandle;
  ++reserve_requests_[open_file->second.key];
  Entry& entry = entries_[open_file->second.key];
  if (!reservations_ || entry.kind == Kind::kDevice) return {kDosGeneralFailure, 0};
  if (offset < 0 || size <= 0) return {kDosGeneralFailure, 0};
  const auto end = static_cast<std::size_t>(offset + size);
  const std::size_t allocated = std::max(entry.contents.size(), entry.reserved_to);
  // Only space beyond what the file already has is charged: with 100 bytes of contents, reserving
  // 300 from offset 0 takes 200, and asking again takes nothing. The contents, and so the file
  // size, do not change.
  const std::size_t needed = end > allocated ? end - allocated : 0;
  if (needed > space_left_) return {kDosWriteFault, 0};  // nothing is set aside
  space_left_ -= needed;
  // The maximum keeps a smaller, later request from shrinking the reservation.
  entry.reserved_to = std::max(entry.reserved_to, end);
  return {};
}

DosStatus FakeFileServices::give_back(Handle handle) {
  auto open_file = handles_.find(handle);
  if (open_file == handles_.end()) return kInvalidHandle;
  Entry& entry = entries_[open_file->second.key];
  // The filled part now belongs to the contents, so only the rest returns: reserved to 300 with
  // 250 bytes written gives back 50. Clearing reserved_to afterwards keeps a second call from
  // returning it twice.
  if (entry.reserved_to > entry.contents.size()) {
    space_left_ += entry.reserved_to - entry.contents.size();
  }
  entry.reserved_to = 0;
  return {};
}

DosStatus FakeFileServices::answer_close(Handle handle) {
  auto open_file = handles_.find(handle);
  if (open_file == handles_.end()) return kInvalidHandle;
  // A copy, because erasing the handle destroys the OpenFile that holds the key.
  const std::string key = open_file->second.key;
  handles_.erase(open_file);
  // Only the handle that took the lock releases it; closing another handle on the same file leaves
  // it held.
  if (auto holder = lock_holders_.find(key);
      holder != lock_holders_.end() && holder->second == handle) {
    lock_holders_.erase(holder);
  }
  // Comes after the handle is gone, so a planned failure still closes the file, and a second close
  // is answered as an invalid handle.
  if (auto failure = close_failures_.find(key); failure != close_failures_.end()) {
    return failure->second;
  }
  return {};
}

DosStatus FakeFileServices::current_directory(char drive, std::string& directory) {
  return noted(answer_current_directory(drive, directory), Request::kDirectory,
               std::string{drive, ':', '\\'});
}

DosStatus FakeFileServices::open(const DosName& name, Access access, Sharing sharing,
                                 Handle& handle) {
  return noted(answer_open(name, access, sharing, handle), Request::kOpen, key_of(name));
}

DosStatus FakeFileServices::open_host_file(const std::string& path, Access access, Sharing sharing,
                                           Handle& handle) {
  // The path is completed like a DOS name, so it reaches the same entries and is noted as an
  // ordinary open.
  return open(files::complete_name(path, *this).name, access, sharing, handle);
}

DosStatus FakeFileServices::create(const DosName& name, Handle& handle) {
  return noted(answer_create(name, handle), Request::kCreate, key_of(name));
}

DosStatus FakeFileServices::read(Handle handle, char* buffer, std::size_t size, std::size_t& got) {
  return noted(answer_read(handle, buffer, size, got), Request::kRead, key_of(handle));
}

DosStatus FakeFileServices::write(Handle handle, const char* data, std::size_t size,
                                  std::size_t& written) {
  const DosStatus status = answer_write(handle, data, size, written);
  if (status.ok() && written < size) {  // a full disk: a short write, not a failed one
    return noted(status, Request::kWrite, key_of(handle), kDiskFullReason);
  }
  return noted(status, Request::kWrite, key_of(handle));
}

DosStatus FakeFileServices::seek(Handle handle, std::int64_t position) {
  return noted(answer_seek(handle, position), Request::kSeek, key_of(handle));
}

DosStatus FakeFileServices::file_size(Handle handle, std::int64_t& size) {
  return noted(answer_file_size(handle, size), Request::kSize, key_of(handle));
}

DosStatus FakeFileServices::close(Handle handle) {
  // Has to be read before the close erases the handle; afterwards the key would be empty and a
  // noted failure would have no path.
  const std::string key = key_of(handle);
  return noted(answer_close(handle), Request::kClose, key);
}

std::string FakeFileServices::drive_directory(char drive) const {
  return drives_.count(dos_upper(drive)) > 0 ? host_path({dos_upper(drive), ':', '\\'}) : "";
}

std::string FakeFileServices::host_path(const std::string& key) {
  std::string path = "/fake/";
  path += key[0];
  // Starting at 2 skips the colon: C:\A\B becomes /fake/C/A/B.
  for (std::size_t i = 2; i < key.size(); ++i) path += key[i] == '\\' ? '/' : key[i];
  if (path.back() == '/') path.pop_back();  // the root of the drive
  return path;
}

std::string FakeFileServices::host_path_of(Handle handle) const {
  const std::string key = key_of(handle);
  return key.empty() ? "" : host_path(key);
}

std::string FakeFileServices::key_of(Handle handle) const {
  auto open_file = handles_.find(handle);
  return open_file == handles_.end() ? std::string() : open_file->second.key;
}

DosStatus FakeFileServices::noted(DosStatus status, Request request, const std::string& key,
                                  std::string_view reason) {
  // A plain success leaves the previous failure in place. A success with a reason, such as a short
  // write on a full disk, is recorded although the status returned stays ok.
  if (status.ok() && reason.empty()) return status;
  HostFailure& failure = last_failure_;
  // Goes up with each recorded failure, so two failures with the same details can still be told
  // apart.
  ++failure.number;
  failure.request = request;
  // An unknown drive has no host directory, so the failure carries the drive letter and an empty
  // path; other failures carry the path and drive 0.
  const bool invalid_drive = status.error == kDosInvalidDrive && !key.empty();
  failure.drive = invalid_drive ? key[0] : 0;
  failure.path = key.empty() || invalid_drive ? "" : host_path(key);
  failure.reason = !reason.empty() ? std::string(reason)
                                   : "DOS error " + std::to_string(status.error) + "/" +
                                         std::to_string(status.extended);
  return status;
}

const HostFailure& FakeFileServices::last_failure() const {
  return last_failure_;
}

bool FakeFileServices::is_character_device(Handle handle) {
  auto open_file = handles_.find(handle);
  if (open_file == handles_.end()) return false;
  // Uses find, not the subscript, so asking about a removed entry does not bring it back.
  auto entry = entries_.find(open_file->second.key);
  return entry != entries_.end() && entry->second.kind == Kind::kDevice;
}

DosStatus FakeFileServices::identity(Handle handle, FileIdentity& identity) {
  auto open_file = handles_.find(handle);
  if (open_file == handles_.end()) return kInvalidHandle;
  // Derived from the key alone, so two handles opened on the same name have equal identities.
  identity = {1, std::hash<std::string>{}(open_file->second.key)};
  return {};
}

DosStatus FakeFileServices::lock(Handle handle) {
  auto open_file = handles_.find(handle);
  if (open_file == handles_.end()) return kInvalidHandle;
  const std::string& key = open_file->second.key;
  ++lock_requests_[key];
  if (auto failure = lock_failures_.find(key); failure != lock_failures_.end()) {
    return failure->second;
  }
  // The lock belongs to a handle: taking it again through the same one succeeds, while another
  // handle on the same file gets a sharing violation until the holder closes. Opens, reads and
  // writes do not look at it.
  if (auto holder = lock_holders_.find(key); holder != lock_holders_.end()) {
    return holder->second == handle ? DosStatus{}
                                    : DosStatus{kDosAccessDenied, kDosSharingViolation};
  }
  lock_holders_[key] = handle;
  return {};
}

}  // namespace fbwidth::platform
