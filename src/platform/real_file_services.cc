// SPDX-License-Identifier: MIT
// The host side of the DOS file services: drive roots, case-insensitive lookups over cached
// directory listings, the sharing stand-in (other processes' exclusive locks) and the
// mapping of host failures onto DOS error numbers.
#include "platform/real_file_services.h"

#include "platform/dos_name.h"
#include "platform/fd.h"
#include "platform/foreign_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace fbwidth::platform {
namespace {

// DOS error numbers that only this layer reports.
constexpr std::uint16_t kDosInvalidFunction = 1;
constexpr std::uint16_t kDosInvalidHandle = 6;

// Whether a path part can name a host entry of its own: a part that is empty, "." or "..",
// or holds a slash or a NUL would reach some other place on the host.
bool is_entry_name(std::string_view part) {
  return !part.empty() && part != "." && part != ".." && part.find('/') == std::string_view::npos &&
         part.find('\0') == std::string_view::npos;
}

std::string join(const std::string& directory, const std::string& entry) {
  return directory == "/" ? "/" + entry : directory + "/" + entry;
}

// The entry added to the host path of its directory, in place.
void append_entry(std::string& path, std::string_view entry) {
  if (path != "/") path += '/';
  path += entry;
}

// Joins a directory and an entry in `path`, whose room is kept from its use before.
void join_into(std::string& path, std::string_view directory, std::string_view entry) {
  path.assign(directory);
  append_entry(path, entry);
}

// The text in upper case: the text itself when it holds no small letter (a completed name's
// parts), else made in `scratch`.
std::string_view upper_of(std::string_view text, std::string& scratch) {
  if (std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
    return text;
  }
  scratch.assign(text);
  for (char& c : scratch) c = dos_upper(c);
  return scratch;
}

// The part of a host path below root, "" when it is the root itself; false when the path
// does not lie inside root.
bool below(const std::string& path, const std::string& root, std::string& rest) {
  if (root.empty() || path.empty()) return false;
  if (root == "/") {
    rest = path == "/" ? "" : path;
    return true;
  }
  if (path == root) {
    rest.clear();
    return true;
  }
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
      path[root.size()] == '/') {
    rest = path.substr(root.size());
    return true;
  }
  return false;
}

DosStatus handle_failure(int error, std::uint16_t otherwise) {
  if (error == EBADF) return {kDosInvalidHandle, 0};
  return {otherwise, 0};
}

// The run's own opens come first: where no descriptor is free, the one kept for asking
// about locks is given up for them.
int open_retrying(const std::string& path, int flags, mode_t mode) {
  while (true) {
    int fd = ::open(path.c_str(), flags, mode);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    if (errno == EMFILE && let_go_of_lock_questions()) continue;
    return fd;
  }
}

// Why a host entry that opened is not a file to DOS, for standard error.
constexpr std::string_view kFifoReason = "a FIFO, not a file";
constexpr std::string_view kSocketReason = "a socket, not a file";
constexpr std::string_view kDeviceReason = "a character device, which is never read as a file";

// Refuses what is not a file to DOS (a directory, a FIFO, a socket, and for reading a
// character device, which may never end: /dev/zero, a terminal) and makes the handle
// blocking again; O_NONBLOCK only kept a FIFO from hanging the open. A regular file that is
// only read keeps it: Linux reads regular files alike either way. On a refusal, the host's
// error number or the platform's own reason says why; the caller's Fd closes the
// descriptor. `status` is the file's status, asked once.
DosStatus finish_open(int fd, Access access, struct stat& status, int& error,
                      std::string_view& reason) {
  if (::fstat(fd, &status) != 0) {
    error = errno;
    return {kDosGeneralFailure, 0};
  }
  const bool endless = access == Access::kRead && S_ISCHR(status.st_mode);
  if (S_ISDIR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || endless) {
    error = S_ISDIR(status.st_mode) ? EISDIR : 0;
    reason = S_ISFIFO(status.st_mode)   ? kFifoReason
             : S_ISSOCK(status.st_mode) ? kSocketReason
             : endless                  ? kDeviceReason
                                        : "";
    return {kDosAccessDenied, 0};
  }
  if (S_ISREG(status.st_mode) && access == Access::kRead) return {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    error = errno;
    return {kDosGeneralFailure, 0};
  }
  return {};
}

constexpr int kOpenFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// A directory stream, closed when it goes.
struct CloseDirectory {
  void operator()(DIR* stream) const { ::closedir(stream); }
};
using DirectoryStream = std::unique_ptr<DIR, CloseDirectory>;

// Memory the host handed out with malloc (realpath's answer), freed when it goes.
struct FreeMemory {
  void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using HostMemory = std::unique_ptr<T, FreeMemory>;

FileIdentity identity_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

constexpr std::string_view kNoDirectoryReason = "the drive has no host directory";
constexpr std::string_view kHeldReason = "another process holds a lock on it";
constexpr std::string_view kNotAHostNameReason = "the name cannot be a host file name";

}  // namespace

namespace {

// The host's error text of a failure, looked up once a run for each: the host's text of a
// known error number stays where it is, and only an unknown one is made anew each time.
const char* error_text(int error, char (&room)[64]) {
  static const char* known[256] = {};
  const bool kept = error > 0 && error < static_cast<int>(std::size(known));
  if (kept && known[error] != nullptr) return known[error];
  const char* text = ::strerror_r(error, room, sizeof room);
  if (kept && text != room) known[error] = text;
  return text;
}

}  // namespace

std::string host_reason(int error) {
  std::string reason;
  assign_host_reason(reason, error);
  return reason;
}

void assign_host_reason(std::string& reason, int error) {
  char room[64];
  reason.assign(error_text(error, room));
  if (error == EMFILE) {
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      reason += " (the descriptor limit, ulimit -n, is " + std::to_string(limit.rlim_cur) + ")";
    } else {
      reason += " (the descriptor limit, ulimit -n, is reached)";
    }
  } else if (error == ENFILE) {
    reason += " (the system's limit of open files, fs.file-max, is reached)";
  }
}

DosStatus directory_failure(int error) {
  switch (error) {
    case ENOMEM:
    case ENOBUFS:
      return {kDosInsufficientMemory, 0};
    case EACCES:
    case EPERM:
      return {kDosAccessDenied, 0};
    case EMFILE:
    case ENFILE:
      return {kDosNoFreeHandle, 0};
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return {kDosPathNotFound, 0};
    default:
      return {kDosGeneralFailure, 0};
  }
}

DosStatus open_failure(int error) {
  switch (error) {
    case ENOMEM:
    case ENOBUFS:
      return {kDosInsufficientMemory, 0};
    case ENOENT:  // gone since the listing, or a dangling symbolic link
    case ELOOP:   // a loop of symbolic links on the last part
      return {kDosFileNotFound, 0};
    case ENOTDIR:
    case ENAMETOOLONG:
      return {kDosPathNotFound, 0};
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ENXIO:  // a FIFO without a reader, a socket
      return {kDosAccessDenied, 0};
    case EWOULDBLOCK:  // another process holds a lease on the file
      return {kDosAccessDenied, kDosSharingViolation};
    case EMFILE:
    case ENFILE:
      return {kDosNoFreeHandle, 0};
    case ENOSPC:
    case EDQUOT:
      return {kDosAccessDenied, kDosCannotMake};
    default:
      return {kDosGeneralFailure, 0};
  }
}

DosStatus create_failure(int error) {
  if (error == ENOENT) return {kDosPathNotFound, 0};  // the directory went away
  return open_failure(error);
}

RealFileServices::RealFileServices(DriveTable drives) : drives_(std::move(drives)) {
  for (std::size_t i = 0; i < drives_.roots.size(); ++i) {
    const std::string& root = drives_.roots[i];
    resolved_roots_[i] = root;
    if (root.empty()) continue;
    const HostMemory<char> resolved(::realpath(root.c_str(), nullptr));
    if (resolved) resolved_roots_[i] = resolved.get();
  }
}

char RealFileServices::current_drive() const {
  return drives_.current_drive;
}

DosStatus RealFileServices::current_directory(char drive, std::string& directory) {
  const std::optional<std::size_t> index = drive_index(drive);
  if (!index || drives_.roots[*index].empty()) {
    return failed({kDosInvalidDrive, 0}, Request::kDirectory, "", 0, kNoDirectoryReason, drive);
  }
  const std::string& root = drives_.roots[*index];
  const std::string& resolved = resolved_roots_[*index];
  std::string rest;
  const std::string& working = drives_.working_directory;
  if (!below(working, root, rest) && !below(working, resolved, rest)) rest.clear();
  if (rest.empty()) rest = "/";
  std::replace(rest.begin(), rest.end(), '/', '\\');
  directory = rest;
  return {};
}

DosStatus RealFileServices::list(const std::string& directory, const Listing*& listing) {
  auto found = listings_.find(directory);
  if (found != listings_.end()) {
    listing = &found->second;
    last_listing_error_ = found->second.error;
    return found->second.failure;
  }
  Listing fresh;
  DirectoryStream stream(::opendir(directory.c_str()));
  if (!stream && errno == EMFILE && let_go_of_lock_questions()) {
    stream.reset(::opendir(directory.c_str()));
  }
  if (!stream) {
    int error = errno;
    if (error == EACCES && ::faccessat(AT_FDCWD, directory.c_str(), X_OK, AT_EACCESS) == 0) {
      fresh.searchable_only = true;  // names can be reached, not listed
    } else {
      fresh.failure = directory_failure(error);
      fresh.error = error;
    }
  } else {
    while (true) {
      errno = 0;
      dirent* entry = ::readdir(stream.get());
      if (entry == nullptr) {
        if (errno != 0) {
          fresh.error = errno;
          fresh.failure = directory_failure(fresh.error);
        }
        break;
      }
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      fresh.names.push_back(std::move(name));
    }
    std::sort(fresh.names.begin(), fresh.names.end());
    index_names(fresh);
  }
  // A missing directory stays missing for the run; a passing failure (no free handle, an
  // I/O error) must not stick to the directory.
  if (!fresh.failure.ok() && fresh.failure.error != kDosPathNotFound) {
    last_listing_error_ = fresh.error;
    return fresh.failure;
  }
  Listing& kept = listings_.try_emplace(directory, std::move(fresh)).first->second;
  last_listing_error_ = kept.error;
  listing = &kept;
  return kept.failure;
}

void RealFileServices::index_names(Listing& listing) {
  listing.first_by_upper.clear();
  listing.second_by_upper.clear();
  listing.first_by_upper.reserve(listing.names.size());
  for (std::size_t i = 0; i < listing.names.size(); ++i) {
    std::string upper = dos_upper(listing.names[i]);
    if (!listing.first_by_upper.emplace(upper, i).second) {  // the first one stays
      listing.second_by_upper.emplace(std::move(upper), i);
    }
  }
}

void RealFileServices::match(const std::string& directory, const Listing& listing,
                             const NamePart& part, std::string& entry) {
  entry.clear();
  const std::string_view written = upper_of(part.written, upper_written_);
  const std::string_view shortened =
      upper_of(part.shortened.empty() ? part.written : part.shortened, upper_shortened_);
  if (listing.searchable_only) {
    const std::string upper_written(written);
    const std::string upper_shortened(shortened);
    for (const std::string& candidate :
         {upper_written, dos_lower(upper_written), upper_shortened, dos_lower(upper_shortened)}) {
      struct stat status;
      if (is_entry_name(candidate) && ::lstat(join(directory, candidate).c_str(), &status) == 0) {
        entry = candidate;
        return;
      }
    }
    return;
  }
  for (const std::string_view key : {written, shortened}) {
    if (!is_entry_name(key)) continue;
    auto hit = listing.first_by_upper.find(key);
    if (hit != listing.first_by_upper.end()) {
      entry.assign(listing.names[hit->second]);
      return;
    }
  }
}

DosStatus RealFileServices::kept_listing(const std::string& directory, const Listing*& listing) {
  if (listing == nullptr) return list(directory, listing);
  last_listing_error_ = listing->error;
  return listing->failure;
}

DosStatus RealFileServices::find_directory(const DosName& name, const std::string& root,
                                           std::string& directory, Request request) {
  directory.assign(root);
  std::string& entry = entry_;
  for (std::size_t i = 0; i + 1 < name.parts.size(); ++i) {
    const Listing* listing = nullptr;
    DosStatus listed = list(directory, listing);
    if (!listed.ok()) return failed(listed, request, directory, last_listing_error_);
    match(directory, *listing, name.parts[i], entry);
    if (entry.empty()) {
      // The path tried: the host names found so far, then the parts as written.
      std::string tried = directory;
      for (std::size_t rest = i; rest < name.parts.size(); ++rest) {
        tried = join(tried, name.parts[rest].written);
      }
      return failed({kDosPathNotFound, 0}, request, tried, ENOENT);
    }
    append_entry(directory, entry);
  }
  return {};
}

DosStatus RealFileServices::locate(const DosName& name, Location& location, Request request,
                                   bool exact_first) {
  const std::string& root = drives_.root(name.drive);
  if (root.empty()) {
    return failed({kDosInvalidDrive, 0}, request, "", 0, kNoDirectoryReason, name.drive);
  }
  location.exact = false;
  location.entry.clear();
  std::string& directory = location.directory;
  if (name.parts.empty()) {
    directory.assign(root);
    return {};
  }
  if (const DosStatus found = find_directory(name, root, directory, request); !found.ok()) {
    return found;
  }
  const Listing* listing = nullptr;
  if (const auto kept = listings_.find(directory); kept != listings_.end()) {
    listing = &kept->second;
  }
  const NamePart& last = name.parts.back();
  if (exact_first && listing == nullptr) {
    // The part as written wins over its shortened form, and in upper case it sorts before
    // every other spelling of it: where that host name is there, it is the match.
    const std::string_view written = upper_of(last.written, upper_written_);
    if (is_entry_name(written)) {
      location.entry.assign(written);
      location.exact = true;
      return {};
    }
  }
  DosStatus listed = kept_listing(directory, listing);
  if (!listed.ok()) return failed(listed, request, directory, last_listing_error_);
  match(directory, *listing, last, location.entry);
  note_case_twin(directory, *listing, location.entry);
  return {};
}

void RealFileServices::note_case_twin(const std::string& directory, const Listing& listing,
                                      std::string_view entry) {
  if (entry.empty() || listing.second_by_upper.empty()) return;
  const auto twin = listing.second_by_upper.find(upper_of(entry, twin_));
  if (twin == listing.second_by_upper.end()) return;
  failed({}, Request::kChoice, join(directory, std::string(entry)), 0,
         join(directory, listing.names[twin->second]));
}

void RealFileServices::note_lower_case_twin(const std::string& directory, const std::string& entry,
                                            const struct stat& opened) {
  if (std::none_of(entry.begin(), entry.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return;  // its lower-case spelling is itself
  }
  std::string& lower = twin_;
  join_into(lower, directory, entry);
  for (std::size_t i = lower.size() - entry.size(); i < lower.size(); ++i) {
    lower[i] = dos_lower(lower[i]);
  }
  struct stat twin;
  if (::lstat(lower.c_str(), &twin) != 0) return;
  // A file system that ignores case finds the same file under both spellings.
  if (twin.st_dev == opened.st_dev && twin.st_ino == opened.st_ino) return;
  failed({}, Request::kChoice, join(directory, entry), 0, lower);
}

void RealFileServices::remember_new_entry(const std::string& directory, const std::string& entry) {
  auto found = listings_.find(directory);
  if (found == listings_.end()) return;
  Listing& known = found->second;
  if (!known.failure.ok() || known.searchable_only) return;
  auto place = std::lower_bound(known.names.begin(), known.names.end(), entry);
  if (place != known.names.end() && *place == entry) return;
  known.names.insert(place, entry);
  index_names(known);
}

DosStatus RealFileServices::open(const DosName& name, Access access, Sharing sharing,
                                 Handle& handle) {
  Location& location = location_;
  DosStatus located = locate(name, location, Request::kOpen, true);
  if (!located.ok()) return located;
  const int flags = (access == Access::kRead    ? O_RDONLY
                     : access == Access::kWrite ? O_WRONLY
                                                : O_RDWR) |
                    kOpenFlags;
  Fd fd;
  std::string& path = path_;
  path.clear();
  if (name.parts.empty()) {
    // The drive's root itself: a directory, refused below as every directory is.
    path.assign(location.directory);
  } else if (location.exact) {
    // The name as written, in upper case, opened before its directory is listed. Where it
    // cannot be opened, the name is looked for as always, so every failure is the one the
    // listing gives.
    join_into(path, location.directory, location.entry);
    fd = Fd(open_retrying(path, flags, 0));
    if (!fd) {
      path.clear();
      located = locate(name, location, Request::kOpen, false);
      if (!located.ok()) return located;
    }
  }
  if (path.empty()) {
    if (location.entry.empty()) {
      return failed({kDosFileNotFound, 0}, Request::kOpen,
                    join(location.directory, name.parts.back().written), ENOENT);
    }
    join_into(path, location.directory, location.entry);
  }
  if (!fd) fd = Fd(open_retrying(path, flags, 0));
  struct stat status;
  DosStatus opened = open_path(std::move(fd), path, access, sharing, status, handle);
  if (opened.ok() && location.exact) {
    note_lower_case_twin(location.directory, location.entry, status);
  }
  return opened;
}

DosStatus RealFileServices::open_host_file(const std::string& path, Access access, Sharing sharing,
                                           Handle& handle) {
  const int flags = (access == Access::kRead    ? O_RDONLY
                     : access == Access::kWrite ? O_WRONLY
                                                : O_RDWR) |
                    kOpenFlags;
  struct stat status;
  return open_path(Fd(open_retrying(path, flags, 0)), path, access, sharing, status, handle);
}

DosStatus RealFileServices::open_path(Fd fd, std::string_view path, Access access, Sharing sharing,
                                      struct stat& status, Handle& handle) {
  if (!fd) {
    const int error = errno;
    return failed(open_failure(error), Request::kOpen, std::string(path), error);
  }
  int error = 0;
  std::string_view reason;
  DosStatus finished = finish_open(fd.get(), access, status, error, reason);
  if (!finished.ok()) return failed(finished, Request::kOpen, std::string(path), error, reason);
  // An open that writes asks the host's lock table as it is now; one that only reads may
  // take the answer from a table read a moment ago. A file the caller holds next needs no
  // table: the hold meets every flock lock of another, and fcntl tells of record locks.
  const TableRead read = access == Access::kRead ? TableRead::kRecent : TableRead::kFresh;
  const bool held_by_another = sharing == Sharing::kCompatibility
                                   ? lock_questions_.held_exclusively_by_another(
                                         fd.get(), status, locked_here(identity_of(status)), read)
                                   : sharing == Sharing::kCompatibilityThenHeld &&
                                         record_write_lock_held_by_another(fd.get());
  if (held_by_another) {
    return failed({kDosAccessDenied, kDosSharingViolation}, Request::kOpen, std::string(path), 0,
                  kHeldReason);
  }
  remember_handle(fd.get(), path, status);
  handle = fd.release();
  return {};
}

DosStatus RealFileServices::create(const DosName& name, Handle& handle) {
  Location& location = location_;
  DosStatus located = locate(name, location, Request::kCreate, false);
  if (!located.ok()) return located;
  if (name.parts.empty()) {
    return failed({kDosAccessDenied, 0}, Request::kCreate, location.directory, EISDIR);
  }

  // A name that is found already is opened as it is: creating never empties a file.
  bool is_new = location.entry.empty();
  std::string entry = is_new ? dos_lower(name.parts.back().written) : location.entry;
  std::string path = join(location.directory, entry);
  if (!is_entry_name(entry)) {
    return failed({kDosAccessDenied, 0}, Request::kCreate, std::move(path), 0, kNotAHostNameReason);
  }
  Fd fd(open_retrying(path, O_RDWR | O_CREAT | kOpenFlags, 0666));
  if (!fd) {
    const int error = errno;
    return failed(create_failure(error), Request::kCreate, std::move(path), error);
  }
  if (is_new) remember_new_entry(location.directory, entry);
  struct stat status;
  int error = 0;
  std::string_view reason;
  DosStatus finished = finish_open(fd.get(), Access::kReadWrite, status, error, reason);
  if (!finished.ok()) return failed(finished, Request::kCreate, std::move(path), error, reason);
  remember_handle(fd.get(), path, status);
  handle = fd.release();
  return {};
}

DosStatus RealFileServices::read(Handle handle, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  // Only a read that answers 0 is the end: a short read is not (a file of /proc, whose size
  // is 0, answers a page at a time; a list another program appends to goes on growing).
  while (true) {
    ssize_t count = ::read(handle, buffer, size);
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return {};
    }
    if (errno == EINTR) continue;
    const int error = errno;
    return failed_request(
        error == EISDIR ? DosStatus{kDosAccessDenied, 0} : handle_failure(error, kDosReadFault),
        Request::kRead, handle, error);
  }
}

DosStatus RealFileServices::write(Handle handle, const char* data, std::size_t size,
                                  std::size_t& written) {
  written = 0;
  while (written < size) {
    ssize_t count = ::write(handle, data + written, size - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count == 0) {  // nothing more is stored: as full as a disk gets
      failed_request({}, Request::kWrite, handle, ENOSPC);
      break;
    }
    if (errno == EINTR) continue;
    const int error = errno;
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) {  // disk full
      failed_request({}, Request::kWrite, handle, error);
      break;
    }
    if (error == EACCES || error == EPERM) {
      return failed_request({kDosAccessDenied, 0}, Request::kWrite, handle, error);
    }
    return failed_request(handle_failure(error, kDosWriteFault), Request::kWrite, handle, error);
  }
  return {};
}

DosStatus RealFileServices::seek(Handle handle, std::int64_t position) {
  if (::lseek(handle, static_cast<off_t>(position), SEEK_SET) != -1) return {};
  if (errno == ESPIPE) return {};  // a device has no position to move, as under DOS
  const int error = errno;
  if (error == EINVAL || error == EOVERFLOW) {
    return failed_request({kDosInvalidFunction, 0}, Request::kSeek, handle, error);
  }
  return failed_request(handle_failure(error, kDosGeneralFailure), Request::kSeek, handle, error);
}

DosStatus RealFileServices::file_size(Handle handle, std::int64_t& size) {
  struct stat status;
  if (::fstat(handle, &status) != 0) {
    const int error = errno;
    return failed_request(handle_failure(error, kDosGeneralFailure), Request::kSize, handle, error);
  }
  size = static_cast<std::int64_t>(status.st_size);
  return {};
}

DosStatus RealFileServices::reserve(Handle handle, std::int64_t offset, std::int64_t size) {
  if (offset < 0 || size <= 0) return {kDosInvalidFunction, 0};
  struct rlimit limit = {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(offset + size) > limit.rlim_cur) {
    return {kDosWriteFault, 0};  // the writes would be cut short there all the same
  }
  while (::fallocate(handle, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(size)) != 0) {
    if (errno == EINTR) continue;
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == ENODEV || errno == ESPIPE) {
      return {kDosInvalidFunction, 0};
    }
    return handle_failure(errno, kDosWriteFault);
  }
  return {};
}

DosStatus RealFileServices::give_back(Handle handle) {
  struct stat status;
  if (::fstat(handle, &status) != 0) return handle_failure(errno, kDosGeneralFailure);
  // Nothing allocated past the blocks the size needs: nothing to give back, and the cut,
  // which costs the file system a change of its own, is not asked for.
  const auto block = static_cast<std::int64_t>(status.st_blksize > 0 ? status.st_blksize : 512);
  const std::int64_t needed =
      (static_cast<std::int64_t>(status.st_size) + block - 1) / block * block;
  if (static_cast<std::int64_t>(status.st_blocks) * 512 <= needed) return {};
  while (::ftruncate(handle, status.st_size) != 0) {
    if (errno == EINTR) continue;
    return handle_failure(errno, kDosWriteFault);
  }
  return {};
}

DosStatus RealFileServices::close(Handle handle) {
  OpenHandle* known = known_handle(handle);
  if (known != nullptr) {
    known->open = false;
    if (known->locked) --locked_handles_;
    known->locked = false;
  }
  const int result = ::close(handle);
  const int error = errno;
  if (result == 0 || error == EINTR) return {};  // EINTR: Linux has closed it all the same
  // Data not stored (EIO, ENOSPC on NFS).
  return failed(handle_failure(error, kDosWriteFault), Request::kClose,
                known != nullptr ? known->path : std::string(), error);
}

std::string RealFileServices::drive_directory(char drive) const {
  return drives_.root(drive);
}

std::string RealFileServices::working_directory() const {
  return drives_.working_directory;
}

const HostFailure& RealFileServices::last_failure() const {
  return last_;
}

DosStatus RealFileServices::failed(DosStatus status, Request request, std::string path, int error,
                                   std::string_view own_reason, char drive) {
  HostFailure& last = last_;
  ++last.number;
  last.request = request;
  last.path = std::move(path);
  last.drive = drive;
  if (!own_reason.empty()) {
    last.reason.assign(own_reason);
  } else if (error != 0) {
    assign_host_reason(last.reason, error);
  } else {
    last.reason.clear();
  }
  return status;
}

std::string RealFileServices::path_of(Handle handle) const {
  const OpenHandle* known = known_handle(handle);
  return known == nullptr ? "" : known->path;
}

DosStatus RealFileServices::failed_request(DosStatus status, Request request, Handle handle,
                                           int error) {
  return failed(status, request, path_of(handle), error);
}

void RealFileServices::remember_handle(Handle handle, std::string_view path,
                                       const struct stat& status) {
  const auto index = static_cast<std::size_t>(handle);
  if (index >= open_handles_.size()) open_handles_.resize(index + 1);
  OpenHandle& kept = open_handles_[index];
  kept.path.assign(path);
  kept.identity = identity_of(status);
  kept.character_device = S_ISCHR(status.st_mode);
  kept.locked = false;
  kept.open = true;
}

RealFileServices::OpenHandle* RealFileServices::known_handle(Handle handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= open_handles_.size()) return nullptr;
  OpenHandle& known = open_handles_[static_cast<std::size_t>(handle)];
  return known.open ? &known : nullptr;
}

const RealFileServices::OpenHandle* RealFileServices::known_handle(Handle handle) const {
  return const_cast<RealFileServices*>(this)->known_handle(handle);
}

bool RealFileServices::is_character_device(Handle handle) {
  if (const OpenHandle* known = known_handle(handle); known != nullptr) {
    return known->character_device;
  }
  struct stat status;
  return ::fstat(handle, &status) == 0 && S_ISCHR(status.st_mode);
}

DosStatus RealFileServices::identity(Handle handle, FileIdentity& identity) {
  if (const OpenHandle* known = known_handle(handle); known != nullptr) {
    identity = known->identity;
    return {};
  }
  struct stat status;
  if (::fstat(handle, &status) != 0) return handle_failure(errno, kDosGeneralFailure);
  identity = identity_of(status);
  return {};
}

DosStatus RealFileServices::lock(Handle handle) {
  while (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EWOULDBLOCK) {
      return failed({kDosAccessDenied, kDosSharingViolation}, Request::kOpen, path_of(handle), 0,
                    kHeldReason);
    }
    if (error == EBADF) return handle_failure(error, kDosGeneralFailure);
    return {};  // a file system without flock locks: the file is used unlocked
  }
  if (OpenHandle* known = known_handle(handle); known != nullptr && !known->locked) {
    known->locked = true;
    ++locked_handles_;
  }
  return {};
}

bool RealFileServices::locked_here(const FileIdentity& file) const {
  if (locked_handles_ == 0) return false;
  return std::any_of(open_handles_.begin(), open_handles_.end(), [&](const OpenHandle& known) {
    return known.open && known.locked && known.identity == file;
  });
}

}  // namespace fbwidth::platform
