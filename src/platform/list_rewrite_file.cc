// SPDX-License-Identifier: MIT
// The rewrite of a files list on the host. Every name is reached through the descriptor of
// the list's directory, opened once without following a symbolic link, so a directory
// renamed or replaced meanwhile does not send a write elsewhere; the list is opened without
// following one, and the new list is created exclusively, so a link or file planted at its
// name makes the creation fail instead of being written through.
#include "platform/list_rewrite_file.h"

#include "platform/foreign_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace fbwidth::platform {

namespace {

constexpr std::string_view kBackupEnding = ".fbwidth-backup";
constexpr std::string_view kTemporaryEnding = ".fbwidth-temp-";
constexpr std::size_t kTemporaryLetters = 12;

std::string reason_of(int error) {
  return std::strerror(error);
}

// The beginning of the names of the temporary files of a list's rewrite.
std::string temporary_prefix(std::string_view list_name) {
  return "." + std::string(list_name) + std::string(kTemporaryEnding);
}

// A temporary name no one can foresee: letters from the kernel's random source.
std::string temporary_name(std::string_view list_name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[kTemporaryLetters];
  std::size_t got = 0;
  while (got < sizeof random) {
    const ssize_t now = ::getrandom(random + got, sizeof random - got, 0);
    if (now < 0 && errno == EINTR) continue;
    if (now <= 0) break;
    got += static_cast<std::size_t>(now);
  }
  std::string name = temporary_prefix(list_name);
  for (std::size_t at = 0; at < sizeof random; ++at) {
    // A source that gives nothing still leaves the name exclusive: the creation refuses
    // a name taken and another is tried.
    const unsigned value = at < got ? random[at] : static_cast<unsigned>(::getpid() + at * 7);
    name += kLetters[value % (sizeof kLetters - 1)];
  }
  return name;
}

int retrying(auto request) {
  for (;;) {
    const int result = request();
    if (result >= 0 || errno != EINTR) return result;
  }
}

bool is_disk_full(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// Writes every byte; the host's error number, 0 on success (a write that stores nothing
// is a full disk).
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

std::string ListFile::backup_name(std::string_view list_name) {
  return "." + std::string(list_name) + std::string(kBackupEnding);
}

std::string ListFile::backup_path() const {
  return (directory_path_ == "." ? std::string() : directory_path_ + "/") + backup_name(name_);
}

RewriteAnswer ListFile::open(const std::string& host_path, bool clear_leftovers) {
  const std::size_t slash = host_path.rfind('/');
  directory_path_ = slash == std::string::npos ? "."
                    : slash == 0               ? "/"
                                               : host_path.substr(0, slash);
  name_ = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  if (directory_path_ != "/" && slash != std::string::npos && slash + 1 == host_path.size()) {
    return {RewriteRefusal::kNotRegular, "it names a directory"};
  }

  directory_ = Fd(retrying([&] {
    return ::open(directory_path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }));
  if (!directory_) {
    const int error = errno;
    struct stat link;
    if ((error == ELOOP || error == ENOTDIR) && ::lstat(directory_path_.c_str(), &link) == 0 &&
        S_ISLNK(link.st_mode)) {
      return {RewriteRefusal::kSymbolicLink,
              "its directory " + directory_path_ + " is a symbolic link"};
    }
    return {RewriteRefusal::kCannotRead, reason_of(error)};
  }
  if (clear_leftovers) this->clear_leftovers();

  file_ = Fd(retrying([&] {
    return ::openat(directory_.get(), name_.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }));
  if (!file_) {
    const int error = errno;
    struct stat link;
    if (error == ELOOP &&
        ::fstatat(directory_.get(), name_.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(link.st_mode)) {
      return {RewriteRefusal::kSymbolicLink, "it is a symbolic link"};
    }
    return {RewriteRefusal::kCannotRead, reason_of(error)};
  }
  struct stat status;
  if (::fstat(file_.get(), &status) != 0) return {RewriteRefusal::kCannotRead, reason_of(errno)};
  status_ = {static_cast<std::uint64_t>(status.st_dev),
             static_cast<std::uint64_t>(status.st_ino),
             static_cast<std::int64_t>(status.st_size),
             static_cast<std::int64_t>(status.st_mtim.tv_sec),
             static_cast<std::int64_t>(status.st_mtim.tv_nsec),
             static_cast<std::uint32_t>(status.st_uid),
             static_cast<std::uint32_t>(status.st_gid),
             static_cast<std::uint32_t>(status.st_mode),
             static_cast<std::uint64_t>(status.st_nlink),
             S_ISREG(status.st_mode)};
  if (!status_.regular) return {RewriteRefusal::kNotRegular, "it is not a regular file"};

  // A backup that is still a name of the list itself is what a rewrite stopped between
  // keeping the backup and the rename left: not another's link.
  struct stat backup;
  const std::string backup_file = backup_name(name_);
  if (::fstatat(directory_.get(), backup_file.c_str(), &backup, AT_SYMLINK_NOFOLLOW) == 0 &&
      backup.st_dev == status.st_dev && backup.st_ino == status.st_ino && status_.links > 1) {
    if (clear_leftovers) ::unlinkat(directory_.get(), backup_file.c_str(), 0);
    --status_.links;
  }
  if (status_.links != 1) {
    return {RewriteRefusal::kHardLinks, "it has " + std::to_string(status_.links - 1) +
                                            " other hard link" + (status_.links == 2 ? "" : "s")};
  }

  bytes_.clear();
  char piece[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(file_.get(), piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {RewriteRefusal::kCannotRead, reason_of(errno)};
    if (got == 0) break;  // only a read that returns nothing ends the list
    bytes_.append(piece, static_cast<std::size_t>(got));
  }
  if (static_cast<std::int64_t>(bytes_.size()) != status_.size) {
    return {RewriteRefusal::kChanged, "it changed while it was read"};
  }
  return {};
}

void ListFile::clear_leftovers() const {
  const int listing = ::openat(directory_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* const directory = ::fdopendir(listing);
  if (directory == nullptr) {
    ::close(listing);
    return;
  }
  const std::string prefix = temporary_prefix(name_);
  const uid_t own = ::geteuid();
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || name.size() != prefix.size() + kTemporaryLetters) continue;
    struct stat status;
    // Only a regular file of this user's: a file another user put there is left alone.
    if (::fstatat(directory_.get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && status.st_uid == own) {
      ::unlinkat(directory_.get(), entry->d_name, 0);
    }
  }
  ::closedir(directory);
}

RewriteAnswer ListFile::unchanged() const {
  struct stat now;
  if (::fstatat(directory_.get(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    return {RewriteRefusal::kChanged, "it is gone from its directory: " + reason_of(errno)};
  }
  struct stat opened;
  if (::fstat(file_.get(), &opened) != 0) return {RewriteRefusal::kFailed, reason_of(errno)};
  const bool same = static_cast<std::uint64_t>(now.st_dev) == status_.device &&
                    static_cast<std::uint64_t>(now.st_ino) == status_.inode &&
                    opened.st_size == status_.size &&
                    opened.st_mtim.tv_sec == status_.modified_seconds &&
                    opened.st_mtim.tv_nsec == status_.modified_nanoseconds;
  if (!same) return {RewriteRefusal::kChanged, "it changed since it was read"};
  return {};
}

RewriteAnswer ListFile::replace(std::string_view bytes, const RewriteRequest& request) {
  if (!file_) return {RewriteRefusal::kFailed, "it is not open"};
  // Asked afresh: a lock taken since the list was read counts.
  struct stat status;
  if (::fstat(file_.get(), &status) != 0) return {RewriteRefusal::kFailed, reason_of(errno)};
  if (held_exclusively_by_another(file_.get(), status, false)) {
    return {RewriteRefusal::kHeld, "another program holds a lock on it"};
  }
  if (RewriteAnswer answer = unchanged(); !answer.ok()) return answer;
  if (::faccessat(directory_.get(), name_.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
    return {RewriteRefusal::kReadOnly, "it cannot be written: " + reason_of(errno)};
  }

  // The new list, under a name no one else has made: a name that is taken (a link or a
  // file planted there) makes the creation fail, and another is tried.
  std::string temporary;
  Fd file;
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    temporary = temporary_name(name_);
    file = Fd(retrying([&] {
      return ::openat(directory_.get(), temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }));
    if (!file && errno != EEXIST) break;
  }
  if (!file) {
    const int error = errno;
    if (error == EACCES || error == EPERM || error == EROFS) {
      return {RewriteRefusal::kReadOnly,
              "no file can be made in its directory: " + reason_of(error)};
    }
    if (is_disk_full(error)) return {RewriteRefusal::kDiskFull, reason_of(error)};
    return {RewriteRefusal::kFailed, reason_of(error)};
  }
  // Whatever goes wrong from here on, the temporary file goes.
  bool renamed = false;
  struct Remove {
    const ListFile& list;
    const std::string& name;
    const bool& renamed;
    ~Remove() {
      if (!renamed) ::unlinkat(list.directory_.get(), name.c_str(), 0);
    }
  } remove{*this, temporary, renamed};
  const auto failed = [](int error) -> RewriteAnswer {
    if (is_disk_full(error)) return {RewriteRefusal::kDiskFull, reason_of(error)};
    return {RewriteRefusal::kFailed, reason_of(error)};
  };

  if (const int error = write_all(file.get(), bytes)) return failed(error);
  // The old list's owner, group and mode, never more: the mode is given after the owner,
  // since giving an owner takes away the set-id bits.
  struct stat made;
  if (::fstat(file.get(), &made) != 0) return failed(errno);
  if ((made.st_uid != status_.owner || made.st_gid != status_.group) &&
      ::fchown(file.get(), status_.owner, status_.group) != 0) {
    return {RewriteRefusal::kOwner,
            "the new list cannot be given the owner and group of the old one: " + reason_of(errno)};
  }
  if (::fchmod(file.get(), static_cast<mode_t>(status_.mode & 07777)) != 0) return failed(errno);
  if (retrying([&] { return ::fsync(file.get()); }) != 0) return failed(errno);
  const int file_fd = file.release();
  if (::close(file_fd) != 0 && errno != EINTR) return failed(errno);

  if (request.keep_backup) {
    if (RewriteAnswer answer = unchanged(); !answer.ok()) return answer;
    // The old list keeps a name of its own: a link made to the very file that was read (not
    // to whatever the name reaches now), then renamed over the backup, replacing a link or
    // file found there rather than writing through it.
    const std::string link = temporary_name(name_);
    const std::string opened = "/proc/self/fd/" + std::to_string(file_.get());
    int linked =
        ::linkat(AT_FDCWD, opened.c_str(), directory_.get(), link.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) {
      linked = ::linkat(file_.get(), "", directory_.get(), link.c_str(), AT_EMPTY_PATH);
    }
    // A file with no name left (another renamed over it) cannot be linked: it changed.
    if (linked != 0 && errno == ENOENT)
      return {RewriteRefusal::kChanged, "it changed since it was read"};
    if (linked != 0) return failed(errno);
    bool link_renamed = false;
    struct RemoveLink {
      const ListFile& list;
      const std::string& name;
      const bool& renamed;
      ~RemoveLink() {
        if (!renamed) ::unlinkat(list.directory_.get(), name.c_str(), 0);
      }
    } remove_link{*this, link, link_renamed};
    const std::string backup = backup_name(name_);
    if (::renameat(directory_.get(), link.c_str(), directory_.get(), backup.c_str()) != 0) {
      return {RewriteRefusal::kFailed,
              "its backup " + backup + " cannot be made: " + reason_of(errno)};
    }
    link_renamed = true;
  }

  if (RewriteAnswer answer = unchanged(); !answer.ok()) return answer;
  if (::renameat(directory_.get(), temporary.c_str(), directory_.get(), name_.c_str()) != 0) {
    return failed(errno);
  }
  renamed = true;
  // The rename itself reaches the disk with the directory.
  if (retrying([&] { return ::fsync(directory_.get()); }) != 0 && errno != EINVAL) {
    return failed(errno);
  }
  return {};
}

}  // namespace fbwidth::platform
