// SPDX-License-Identifier: MIT
// The host services the system needs, written from what the system asks of them.
// The real implementations (real_*.h) are the only code that talks to Linux; the tests'
// in-memory fakes let every other component be tested without the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fbwidth::platform {

// DOS error numbers that host failures are reported as.
inline constexpr std::uint16_t kDosFileNotFound = 2;
inline constexpr std::uint16_t kDosPathNotFound = 3;
inline constexpr std::uint16_t kDosNoFreeHandle = 4;
inline constexpr std::uint16_t kDosAccessDenied = 5;
inline constexpr std::uint16_t kDosInsufficientMemory = 8;
inline constexpr std::uint16_t kDosInvalidDrive = 15;
inline constexpr std::uint16_t kDosWriteFault = 29;
inline constexpr std::uint16_t kDosReadFault = 30;
inline constexpr std::uint16_t kDosGeneralFailure = 31;

// DOS extended errors that change the meaning of an access denied.
inline constexpr std::uint16_t kDosSharingViolation = 32;
inline constexpr std::uint16_t kDosLockViolation = 33;
inline constexpr std::uint16_t kDosCannotMake = 82;

// The answer to one DOS request: error 0 for success, else the DOS error number and
// the extended error, as DOS itself reports a failure.
struct DosStatus {
  std::uint16_t error = 0;
  std::uint16_t extended = 0;

  bool ok() const { return error == 0; }
};

// One path part of a completed DOS name, upper case: as it was written and in its
// shortened 8.3 form (the two are equal when the part already fits 8.3).
struct NamePart {
  std::string written;
  std::string shortened;

  bool operator==(const NamePart&) const = default;
};

// A completed DOS name: its drive letter (A to Z) and its parts below the drive's root.
// "." and ".." are already resolved and empty parts dropped.
struct DosName {
  char drive = 'C';
  std::vector<NamePart> parts;

  bool operator==(const DosName&) const = default;
};

enum class Access { kRead, kWrite, kReadWrite };

// Compatibility sharing is refused while another process holds an exclusive lock on the
// file; deny-none sharing ignores such locks. Compatibility sharing for a file the opener
// then holds exclusively (lock()) is refused the same, the flock locks of others by that
// hold: an open for appending to the report.
enum class Sharing { kCompatibility, kCompatibilityThenHeld, kDenyNone };

using Handle = int;

// What the host said about the last file request that failed. The screen and the report
// speak of DOS names only; this is what standard error tells the Linux user beside them.
struct HostFailure {
  // kChoice is no failure: a lookup that found a file beside another whose name differs
  // from it only in letter case (FILES.BBS and files.bbs); `path` is the one taken and
  // `reason` the host path of the other.
  enum class Request {
    kNone,
    kDirectory,
    kOpen,
    kCreate,
    kRead,
    kWrite,
    kSeek,
    kSize,
    kClose,
    kChoice
  };

  std::uint64_t number = 0;  // how many requests have failed so far: 0 before the first
  Request request = Request::kNone;
  std::string path;    // the host path tried; empty when the drive has no host directory
  char drive = 0;      // the drive letter of a drive without a host directory, else 0
  std::string reason;  // the host's reason (its error text), or the platform's own words
};

// Which host file a handle reaches: two handles with equal identities reach the same file
// (one name opened twice, or a link to it).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const FileIdentity&) const = default;
};

// DOS-style file services over the host file system.
class FileServices {
 public:
  virtual ~FileServices() = default;

  // The current drive letter.
  virtual char current_drive() const = 0;
  // The current directory of a drive, "\" for its root, else "\" and the host's names of
  // the directories below the root joined by "\" (as the host writes them). An invalid
  // drive is reported as error 15.
  virtual DosStatus current_directory(char drive, std::string& directory) = 0;
  // Opens an existing file; never creates one.
  virtual DosStatus open(const DosName& name, Access access, Sharing sharing, Handle& handle) = 0;
  // Opens an existing host file by its host path, as open does a file found by its DOS name
  // (the same refusals, the same sharing): a files list given by itself, whatever its name.
  virtual DosStatus open_host_file(const std::string& path, Access access, Sharing sharing,
                                   Handle& handle) = 0;
  // Creates a file and opens it for reading and writing; a file the name already finds is
  // opened as it is, never emptied. A new file gets the last part as written, in lower case.
  virtual DosStatus create(const DosName& name, Handle& handle) = 0;
  // Reads up to size bytes; got == 0 with success is the physical end of the file.
  virtual DosStatus read(Handle handle, char* buffer, std::size_t size, std::size_t& got) = 0;
  // Writes size bytes; a success with written < size is a full disk.
  virtual DosStatus write(Handle handle, const char* data, std::size_t size,
                          std::size_t& written) = 0;
  // Moves the file position to the given byte offset from the start of the file.
  virtual DosStatus seek(Handle handle, std::int64_t position) = 0;
  // The size of the file in bytes.
  virtual DosStatus file_size(Handle handle, std::int64_t& size) = 0;
  // Sets aside disk space for the bytes from offset to offset + size of a file without
  // changing its size, so that writing them cannot find the disk full. A failure (no space
  // for all of it, a file system that cannot, past the largest file the process may write)
  // promises nothing.
  virtual DosStatus reserve(Handle handle, std::int64_t offset, std::int64_t size) = 0;
  // Gives back the space set aside beyond the end of the file; its bytes stay as they are.
  virtual DosStatus give_back(Handle handle) = 0;
  virtual DosStatus close(Handle handle) = 0;
  // Whether the handle is a host character device (a terminal, /dev/null, ...).
  virtual bool is_character_device(Handle handle) = 0;
  // The last request that failed: its host path and the host's reason.
  virtual const HostFailure& last_failure() const = 0;
  // The host directory that stands for a drive, empty when the drive has none.
  virtual std::string drive_directory(char drive) const = 0;
  // The host working directory the process started in.
  virtual std::string working_directory() const = 0;
  // The host file the handle reaches.
  virtual DosStatus identity(Handle handle, FileIdentity& identity) = 0;
  // The host path the handle was opened by; empty when it is not known.
  virtual std::string host_path_of(Handle handle) const = 0;
  // Locks the file exclusively until the handle is closed, without waiting: a lock another
  // process (or another handle) holds refuses it as a sharing violation {5, 32}. Where the
  // host has no locks for the file, the handle stays as it is and the answer is success.
  virtual DosStatus lock(Handle handle) = 0;
};

// What the process found out about its terminal when it started.
struct TerminalInfo {
  bool output_is_terminal = false;  // the standard output is a terminal
  bool input_is_terminal = false;   // the standard input is a terminal
  int rows = 25;
  int columns = 80;
  bool utf8 = false;      // the locale's character set is UTF-8
  bool no_color = false;  // NO_COLOR is set and not empty
  bool dumb = false;      // TERM=dumb: no escape sequences at all
};

// The standard output.
class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual const TerminalInfo& info() const = 0;
  // Writes bytes to the standard output (buffered until flush()).
  virtual void write(std::string_view bytes) = 0;
  // Writes two byte strings, one after the other, as two writes would.
  virtual void write(std::string_view first, std::string_view second) {
    write(first);
    write(second);
  }
  // Room for at most `size` bytes after those written, to be filled in place and handed on
  // by wrote() before anything else is written: a line made where it goes out rather than
  // made elsewhere and copied.
  virtual char* room_for(std::size_t size) {
    room_.resize(size);
    return room_.data();
  }
  // Writes the first `count` bytes of the room, as write() would.
  virtual void wrote(std::size_t count) { write(std::string_view(room_.data(), count)); }
  virtual void flush() = 0;
  // The bytes that hand the terminal back to the user (scroll region, attributes): written
  // when the process is ended by a signal (Ctrl-C, SIGTERM, SIGHUP) before the screen's
  // own finish. Empty: nothing to hand back.
  virtual void set_hand_back(std::string_view bytes) { (void)bytes; }

 private:
  std::string room_;  // the room of a terminal that holds no buffer of its own
};

// The keyboard, for the key prompt of the fatal error report.
class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Pauses about half a second, discards every key already typed, then waits for one key
  // without echo; the terminal settings are restored afterwards, also on SIGINT/SIGTERM.
  virtual void wait_for_key() = 0;
};

// A local date and time of day to the hundredth of a second.
struct LocalTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;

  virtual LocalTime now() = 0;
};

// The command tail rebuilt from the arguments after the program name: joined with single
// blanks, as typed, so an empty argument yields a doubled (or trailing) blank.
std::string command_tail(int argc, const char* const* argv);

// The standard error: what a Linux user needs to act on, one line each, beside the
// system's own texts on the standard output.
class StandardError {
 public:
  virtual ~StandardError() = default;

  // Writes one line; the line feed is added.
  virtual void line(std::string_view text) = 0;
};

// Every host service of one run.
struct Platform {
  Terminal& terminal;
  Keyboard& keyboard;
  Clock& clock;
  FileServices& files;
  StandardError& standard_error;
};

}  // namespace fbwidth::platform
