#include "files/channels.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "files/name_completion.h"

namespace fbwidth::files {

namespace {

using failure::Failure;
using platform::Access;
using platform::DosStatus;
using platform::Sharing;

// The report side's buffer: a write failure surfaces at the step whose output filled
// these 512 bytes.
constexpr std::size_t kWriteBufferSize = 512;
// While disk space is reserved ahead, full 512-byte buffers are held back and written in
// requests of this size: nothing written into reserved space can find the disk full, so
// every failure still surfaces where the 512-byte requests would meet it.
constexpr std::size_t kLargeWriteSize = 256 * 1024;
// The space reserved at a time; a multiple of the buffer, so that a buffer lies either
// wholly in reserved space or wholly beyond it.
constexpr std::int64_t kReserveStep = 1024 * 1024;
static_assert(kLargeWriteSize % kWriteBufferSize == 0 && kReserveStep % kWriteBufferSize == 0);
// The reading side asks the host for large pieces; lines and codes come out the same as
// with 512-byte requests.
constexpr std::size_t kReadPieceSize = 64 * 1024;
// The longest line read one line delivers.
constexpr std::size_t kLongestLine = 32766;
// Open for appending looks for a byte 26 in this many bytes at the end of the file.
constexpr std::int64_t kEndOfFileStretch = 128;
// Ctrl-Z: the end of a DOS text file, wherever it stands.
constexpr char kEndOfFileMark = 26;
// A position of the read-ahead not yet looked for.
constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

bool sharing_violation(const DosStatus& status) {
  return status.extended == platform::kDosSharingViolation ||
         status.extended == platform::kDosLockViolation;
}

// The code of a failed read, write or close request.
std::uint16_t request_failure_code(const DosStatus& status, bool device) {
  if (device) return failure::kDeviceIoError;
  return sharing_violation(status) ? failure::kPermissionDenied : failure::kPathFileAccessError;
}

// The code of a failed open of an existing file for reading.
std::uint16_t reading_open_code(const DosStatus& status) {
  switch (status.error) {
    case platform::kDosPathNotFound:
      return failure::kPathNotFound;
    case platform::kDosAccessDenied:
      return sharing_violation(status) ? failure::kPermissionDenied : failure::kPathFileAccessError;
    case platform::kDosInsufficientMemory:
      return failure::kOutOfMemory;
    default:
      return failure::kFileNotFound;
  }
}

}  // namespace

struct ChannelRecord {
  enum class Mode { kReading, kAppending };

  Mode mode = Mode::kReading;
  platform::Handle handle = -1;
  std::string name;     // the completed name, for the same-file check of appending
  bool device = false;  // a character device: unbuffered writes, device failures

  // Appending: `held` bytes of full buffers kept back in reserved space, then the 512-byte
  // buffer's `count` bytes; `position` is the file offset of the first held byte.
  std::unique_ptr<char[]> out;
  std::size_t held = 0;
  std::size_t count = 0;
  std::int64_t position = 0;
  std::int64_t reserved_end = 0;  // space is reserved up to this offset
  bool exact = true;              // 512-byte requests: reserving gave out (or never began)
  bool reserved = false;          // a reservation was asked for: unused space to give back
  std::int64_t column = 0;

  // Reading: a piece of the file read ahead; [next, end) is not yet delivered. A byte 26
  // found in a piece cuts the piece there and nothing after it is asked for.
  std::unique_ptr<char[]> read_ahead;
  std::size_t next = 0;
  std::size_t end = 0;
  bool data_left = true;
  bool mark_seen = false;
  // The first NUL at or after `next` in the piece, `end` when there is none, or kUnknown
  // until it is looked for; found once per piece (and once per NUL) instead of once a line.
  std::size_t nul_at = kUnknown;
  std::string line;  // a line that does not lie whole in one piece, or holds NULs
};

namespace {

using Records = std::array<std::unique_ptr<ChannelRecord>, kHighestChannel + 1>;
using Mode = ChannelRecord::Mode;

Mode mode_of(std::string_view mode) {
  if (!mode.empty()) {
    switch (mode.front()) {
      case 'i':
      case 'I':
        return Mode::kReading;
      case 'a':
      case 'A':
        return Mode::kAppending;
      default:
        break;
    }
  }
  throw Failure(failure::kBadFileMode);
}

// The checks every open makes after name completion, then the new record.
std::unique_ptr<ChannelRecord> new_record(const Records& records, int channel, Mode mode) {
  if (channel < 1 || channel > kHighestChannel) throw Failure(failure::kBadFileNameOrNumber);
  if (records[channel]) throw Failure(failure::kFileAlreadyOpen);
  std::unique_ptr<ChannelRecord> record(new (std::nothrow) ChannelRecord);
  if (!record) throw Failure(failure::kOutOfMemory);
  record->mode = mode;
  return record;
}

ChannelRecord& open_record(const Records& records, int channel) {
  if (channel < 1 || channel > kHighestChannel || !records[channel]) {
    throw Failure(failure::kBadFileNameOrNumber);
  }
  return *records[channel];
}

// Makes the next byte ready in the read-ahead; false at the end of the data (physical end
// or a byte 26), which is final.
bool fill(platform::FileServices& files, ChannelRecord& record) {
  if (record.next < record.end) return true;
  if (!record.data_left) return false;
  if (record.mark_seen) {
    record.data_left = false;
    return false;
  }
  std::size_t got = 0;
  const DosStatus status = files.read(record.handle, record.read_ahead.get(), kReadPieceSize, got);
  if (!status.ok()) throw Failure(request_failure_code(status, record.device));
  if (got == 0) {
    record.data_left = false;
    return false;
  }
  record.next = 0;
  record.end = got;
  record.nul_at = kUnknown;
  const void* mark = std::memchr(record.read_ahead.get(), kEndOfFileMark, got);
  if (mark != nullptr) {
    record.end = static_cast<std::size_t>(static_cast<const char*>(mark) - record.read_ahead.get());
    record.mark_seen = true;
    return fill(files, record);
  }
  return true;
}

// The position of the first NUL at or after the next byte of the piece, or the piece's end.
std::size_t first_nul(ChannelRecord& record) {
  if (record.nul_at == kUnknown || record.nul_at < record.next) {
    const char* const piece = record.read_ahead.get();
    const void* nul = std::memchr(piece + record.next, '\0', record.end - record.next);
    record.nul_at = nul == nullptr
                        ? record.end
                        : static_cast<std::size_t>(static_cast<const char*>(nul) - piece);
  }
  return record.nul_at;
}

// Appends bytes to a line being gathered, NULs dropped. Raises 5 before the line would
// pass the longest line, 14 when no memory is left for it.
void gather(std::string& line, const char* data, std::size_t size) {
  while (size > 0) {
    const void* nul = std::memchr(data, '\0', size);
    const std::size_t piece =
        nul == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(nul) - data);
    if (line.size() + piece > kLongestLine) throw Failure(failure::kIllegalFunctionCall);
    try {
      line.append(data, piece);
    } catch (const std::bad_alloc&) {
      throw Failure(failure::kOutOfStringSpace);
    }
    if (nul == nullptr) return;
    std::size_t skip = piece + 1;  // a run of NULs is dropped in one go, a word at a time
    for (std::uint64_t word = 0; skip + sizeof word <= size; skip += sizeof word) {
      std::memcpy(&word, data + skip, sizeof word);
      if (word != 0) break;
    }
    while (skip < size && data[skip] == '\0') ++skip;
    data += skip;
    size -= skip;
  }
}

void advance_column(std::int64_t& column, std::string_view bytes) {
  const char* from = bytes.data();
  const char* const end = from + bytes.size();
  // Only the bytes after the last carriage return count.
  while (const void* found = std::memchr(from, '\r', static_cast<std::size_t>(end - from))) {
    column = 0;
    from = static_cast<const char*>(found) + 1;
  }
  std::size_t counted = 0;  // a branch-free count the compiler can do many bytes at a time
  for (; from < end; ++from) counted += static_cast<unsigned char>(*from) >= 32 ? 1 : 0;
  column += static_cast<std::int64_t>(counted);
}

// Writes bytes in one request. Answers the failure code, or 0.
std::uint16_t write_request(platform::FileServices& files, const ChannelRecord& record,
                            const char* bytes, std::size_t size) {
  std::size_t written = 0;
  const DosStatus status = files.write(record.handle, bytes, size, written);
  if (!status.ok()) return request_failure_code(status, record.device);
  if (written < size) return record.device ? failure::kDeviceIoError : failure::kDiskFull;
  return 0;
}

// Writes the held bytes in one request; the buffer's bytes then move to the front. The
// held bytes are gone whatever the request answers.
std::uint16_t write_held(platform::FileServices& files, ChannelRecord& record) {
  if (record.held == 0) return 0;
  const std::uint16_t code = write_request(files, record, record.out.get(), record.held);
  record.position += static_cast<std::int64_t>(record.held);
  if (record.count > 0)
    std::memmove(record.out.get(), record.out.get() + record.held, record.count);
  record.held = 0;
  return code;
}

// Reserves the next stretch of disk space; from the first reservation that fails, every
// buffer goes out in a request of its own.
void reserve_more(platform::FileServices& files, ChannelRecord& record) {
  record.reserved = true;
  if (files.reserve(record.handle, record.reserved_end, kReserveStep).ok()) {
    record.reserved_end += kReserveStep;
  } else {
    record.exact = true;
  }
}

// Writes the buffer out and empties it: held back while it lies in reserved space, else
// in one request of its own after the held bytes. Answers the failure code, or 0. After a
// failed request the buffer keeps its first `keep` bytes (those buffered before the write
// that failed); a full disk (61) leaves everything to be dropped with the channel.
std::uint16_t write_out(platform::FileServices& files, ChannelRecord& record, std::size_t keep) {
  if (record.count == 0) return 0;
  const std::int64_t buffer_end =
      record.position + static_cast<std::int64_t>(record.held + record.count);
  if (!record.exact && buffer_end > record.reserved_end) reserve_more(files, record);
  if (!record.exact) {
    record.held += record.count;
    record.count = 0;
    if (record.held < kLargeWriteSize) return 0;
    return write_held(files, record);  // nothing is left to keep
  }
  std::uint16_t code = write_held(files, record);
  if (code == 0) code = write_request(files, record, record.out.get(), record.count);
  if (code != 0) {
    record.count = keep;
    return code;
  }
  record.position += static_cast<std::int64_t>(record.count);
  record.count = 0;
  return 0;
}

// Writes out everything still buffered or held, and gives back the reserved space not used.
std::uint16_t write_out_all(platform::FileServices& files, ChannelRecord& record) {
  std::uint16_t code = write_out(files, record, 0);
  if (code == 0) code = write_held(files, record);
  if (record.reserved) files.give_back(record.handle);
  return code;
}

// Finds where appending starts in a disk file, and moves there: at the first byte 26 among
// its last 128 bytes, else at its end. Answers the failed request, or success.
DosStatus find_write_position(platform::FileServices& files, platform::Handle handle,
                              std::int64_t& position) {
  std::int64_t size = 0;
  if (DosStatus status = files.file_size(handle, size); !status.ok()) return status;
  position = size;
  if (size > 0) {
    const std::int64_t start = std::max<std::int64_t>(0, size - kEndOfFileStretch);
    if (DosStatus status = files.seek(handle, start); !status.ok()) return status;
    std::array<char, kEndOfFileStretch> stretch{};
    const auto wanted = static_cast<std::size_t>(size - start);
    std::size_t have = 0;
    while (have < wanted) {
      std::size_t got = 0;
      if (DosStatus status = files.read(handle, stretch.data() + have, wanted - have, got);
          !status.ok()) {
        return status;
      }
      if (got == 0) break;
      have += got;
    }
    if (const void* mark = std::memchr(stretch.data(), kEndOfFileMark, have); mark != nullptr) {
      position = start + (static_cast<const char*>(mark) - stretch.data());
    }
  }
  return files.seek(handle, position);
}

}  // namespace

Channels::Channels(platform::FileServices& files) : files_(files) {}

Channels::~Channels() {
  // Best effort: whatever is still open is written out and closed; the run itself closes
  // its channels with close_all, where failures count.
  for (int channel = 1; channel <= kHighestChannel; ++channel) {
    try {
      close(channel);
    } catch (...) {
    }
  }
}

void Channels::open_for_appending(std::string_view mode, int channel, std::string_view name) {
  const Mode wanted = mode_of(mode);
  if (wanted == Mode::kReading) {
    open_for_reading(mode, channel, name);
    return;
  }
  const CompletedName completed = complete_name(name, files_);
  std::unique_ptr<ChannelRecord> record = new_record(records_, channel, Mode::kAppending);
  for (const auto& other : records_) {
    if (other && other->name == completed.text) throw Failure(failure::kFileAlreadyOpen);
  }

  platform::Handle handle = -1;
  DosStatus status =
      files_.open(completed.name, Access::kReadWrite, Sharing::kCompatibility, handle);
  bool created = false;
  if (status.error == platform::kDosFileNotFound) {
    platform::Handle new_file = -1;
    const DosStatus creation = files_.create(completed.name, new_file);
    if (!creation.ok()) {
      if (creation.error == platform::kDosInsufficientMemory) throw Failure(failure::kOutOfMemory);
      if (creation.error == platform::kDosAccessDenied) {
        throw Failure(creation.extended == platform::kDosCannotMake
                          ? failure::kTooManyFiles
                          : failure::kPathFileAccessError);
      }
      throw Failure(creation.error == platform::kDosFileNotFound ? failure::kFileNotFound
                                                                 : failure::kPathFileAccessError);
    }
    files_.close(new_file);  // nothing was written to it
    created = true;
    status = files_.open(completed.name, Access::kReadWrite, Sharing::kCompatibility, handle);
    if (status.error == platform::kDosFileNotFound) throw Failure(failure::kFileNotFound);
  }
  if (status.error == platform::kDosInsufficientMemory) throw Failure(failure::kOutOfMemory);
  if (status.error == platform::kDosPathNotFound && !created) {
    throw Failure(failure::kPathNotFound);
  }
  if (status.error == platform::kDosAccessDenied) {
    // Appending needs read access too: a file that lets itself be opened for writing only
    // is refused all the same.
    platform::Handle write_only = -1;
    const DosStatus retry =
        files_.open(completed.name, Access::kWrite, Sharing::kCompatibility, write_only);
    if (retry.ok()) {
      files_.close(write_only);
      throw Failure(failure::kPathFileAccessError);
    }
    throw Failure(sharing_violation(retry) ? failure::kPermissionDenied
                                           : failure::kPathFileAccessError);
  }
  if (!status.ok()) throw Failure(failure::kPathFileAccessError);

  record->handle = handle;
  record->name = completed.text;
  record->device = files_.is_character_device(handle);
  if (!record->device) {
    if (DosStatus positioning = find_write_position(files_, handle, record->position);
        !positioning.ok()) {
      files_.close(handle);
      throw Failure(request_failure_code(positioning, false));
    }
    // Large requests need their own buffer; without it every buffer goes out on its own.
    record->out.reset(new (std::nothrow) char[kLargeWriteSize]);
    record->exact = !record->out;
    record->reserved_end = record->position;
  }
  if (!record->out) record->out.reset(new (std::nothrow) char[kWriteBufferSize]);
  if (!record->out) {
    files_.close(handle);
    throw Failure(failure::kOutOfMemory);
  }
  records_[channel] = std::move(record);
}

void Channels::open_for_reading(std::string_view mode, int channel, std::string_view name) {
  const Mode wanted = mode_of(mode);
  if (wanted == Mode::kAppending) {
    open_for_appending(mode, channel, name);
    return;
  }
  // Raised here, with nothing left to clean up: a board has hundreds of missing area files.
  const std::uint16_t code = open_existing(name, channel, Access::kRead, Sharing::kCompatibility);
  if (code != 0) throw Failure(code);
}

std::uint16_t Channels::open_existing(std::string_view name, int channel, Access access,
                                      Sharing sharing) {
  const CompletedName completed = complete_name(name, files_);
  std::unique_ptr<ChannelRecord> record = new_record(records_, channel, Mode::kReading);
  platform::Handle handle = -1;
  const DosStatus status = files_.open(completed.name, access, sharing, handle);
  if (!status.ok()) return reading_open_code(status);
  record->read_ahead.reset(new (std::nothrow) char[kReadPieceSize]);
  if (!record->read_ahead) {
    files_.close(handle);
    return failure::kOutOfMemory;
  }
  record->handle = handle;
  record->name = completed.text;
  record->device = files_.is_character_device(handle);
  records_[channel] = std::move(record);
  return 0;
}

void Channels::open_for_shared_reading(std::string_view name, int channel,
                                       std::uint16_t mode_word) {
  // The DOS open-mode byte in the high byte: access in the low nibble, sharing in the high
  // nibble (4 = deny none). The low byte is the mode: 1 = reading.
  const unsigned mode = mode_word & 0xFFu;
  const unsigned access = (mode_word >> 8) & 0x0Fu;
  const unsigned sharing = (mode_word >> 12) & 0x0Fu;
  if (mode != 1 || access > 3 || sharing > 4) throw Failure(failure::kBadFileMode);

  const Access host_access = access == 2   ? Access::kWrite
                             : access == 3 ? Access::kReadWrite
                                           : Access::kRead;
  const Sharing host_sharing = sharing == 4 ? Sharing::kDenyNone : Sharing::kCompatibility;
  const std::uint16_t code = open_existing(name, channel, host_access, host_sharing);
  if (code != 0) throw Failure(code);
}

bool Channels::end_of_file(int channel) {
  ChannelRecord& record = open_record(records_, channel);
  if (record.mode == Mode::kAppending) throw Failure(failure::kBadFileMode);
  return !fill(files_, record);
}

namespace {

// Read one line for a line that does not lie whole in the piece, or holds NULs: its bytes
// are gathered piece by piece. Kept out of read_line, whose usual case stays small.
[[gnu::noinline]] std::string_view read_gathered_line(platform::FileServices& files,
                                                      ChannelRecord& record) {
  const char* const piece = record.read_ahead.get();
  bool first_piece = true;
  bool after_line_feed = false;  // the last byte taken for this line was a line feed
  record.line.clear();
  for (;;) {
    // A carriage return ends the line unless it comes directly after a line feed of the
    // same line.
    const std::size_t start = record.next;
    std::size_t line_end = std::string::npos;
    for (std::size_t scan = start; scan < record.end;) {
      const void* found = std::memchr(piece + scan, '\r', record.end - scan);
      if (found == nullptr) break;
      const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - piece);
      const bool follows_line_feed = at == start ? after_line_feed : piece[at - 1] == '\n';
      if (!follows_line_feed) {
        line_end = at;
        break;
      }
      scan = at + 1;
    }

    // The usual case: the whole line and the byte after its carriage return lie in this
    // piece and it holds no NUL; it is handed out where it stands.
    if (first_piece && line_end != std::string::npos && line_end + 1 < record.end &&
        std::memchr(piece + start, '\0', line_end - start) == nullptr) {
      if (line_end - start > kLongestLine) throw Failure(failure::kIllegalFunctionCall);
      record.next = line_end + 1;
      if (piece[record.next] == '\n') ++record.next;
      return std::string_view(piece + start, line_end - start);
    }

    const std::size_t stop = line_end == std::string::npos ? record.end : line_end;
    gather(record.line, piece + start, stop - start);
    if (stop > start) after_line_feed = piece[stop - 1] == '\n';
    first_piece = false;
    if (line_end != std::string::npos) {
      record.next = line_end + 1;
      // One more byte is read: a line feed after the carriage return goes with it.
      if (fill(files, record) && piece[record.next] == '\n') ++record.next;
      return record.line;
    }
    record.next = stop;
    if (!fill(files, record)) return record.line;  // the end of the data ends the line
  }
}

}  // namespace

std::string_view Channels::read_line(int channel) {
  ChannelRecord& record = open_record(records_, channel);
  if (record.mode == Mode::kAppending) throw Failure(failure::kInputPastEndOfFile);
  if (!fill(files_, record)) throw Failure(failure::kInputPastEndOfFile);

  const char* const piece = record.read_ahead.get();
  // The usual case, with one search: the line's carriage return, not after a line feed, and
  // the byte after it lie in this piece, and no NUL comes before it. The line is handed out
  // where it stands.
  if (const void* found = std::memchr(piece + record.next, '\r', record.end - record.next)) {
    const std::size_t start = record.next;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - piece);
    if (at + 1 < record.end && (at == start || piece[at - 1] != '\n') && first_nul(record) > at) {
      if (at - start > kLongestLine) throw Failure(failure::kIllegalFunctionCall);
      record.next = piece[at + 1] == '\n' ? at + 2 : at + 1;
      return std::string_view(piece + start, at - start);
    }
  }

  return read_gathered_line(files_, record);
}

std::string Channels::read_characters(int n, int channel) {
  ChannelRecord& record = open_record(records_, channel);
  if (record.mode == Mode::kAppending) throw Failure(failure::kInputPastEndOfFile);
  if (n < 0) throw Failure(failure::kIllegalFunctionCall);
  std::string characters;
  const auto wanted = static_cast<std::size_t>(n);
  while (characters.size() < wanted) {
    if (!fill(files_, record)) throw Failure(failure::kInputPastEndOfFile);
    const std::size_t take = std::min(wanted - characters.size(), record.end - record.next);
    try {
      characters.append(record.read_ahead.get() + record.next, take);
    } catch (const std::bad_alloc&) {
      throw Failure(failure::kOutOfStringSpace);
    }
    record.next += take;
  }
  return characters;
}

void Channels::write(int channel, std::string_view bytes) {
  ChannelRecord& record = open_record(records_, channel);
  if (record.mode == Mode::kReading) throw Failure(failure::kBadFileMode);

  if (record.device) {
    // Devices are written at once, byte for byte as asked.
    if (!bytes.empty()) {
      std::size_t written = 0;
      const DosStatus status = files_.write(record.handle, bytes.data(), bytes.size(), written);
      if (!status.ok() || written < bytes.size()) throw Failure(failure::kDeviceIoError);
    }
    advance_column(record.column, bytes);
    return;
  }

  // The bytes buffered before this write; only they stay buffered when a request fails.
  std::size_t keep = record.count;
  for (std::string_view rest = bytes; !rest.empty();) {
    const std::size_t take = std::min(kWriteBufferSize - record.count, rest.size());
    std::memcpy(record.out.get() + record.held + record.count, rest.data(), take);
    record.count += take;
    rest.remove_prefix(take);
    if (record.count < kWriteBufferSize) break;
    if (const std::uint16_t code = write_out(files_, record, keep); code != 0) {
      if (code == failure::kDiskFull) {
        // A full disk closes the channel at once; its buffered bytes are lost.
        if (record.reserved) files_.give_back(record.handle);
        files_.close(record.handle);
        records_[channel].reset();
      }
      throw Failure(code);
    }
    keep = 0;
  }
  advance_column(record.column, bytes);
}

void Channels::write_line_end(int channel) {
  write(channel, "\r\n");
}

void Channels::close(int channel) {
  if (channel < 1 || channel > kHighestChannel || !records_[channel]) return;
  // The channel is free from here on, whatever the closing answers.
  const std::unique_ptr<ChannelRecord> record = std::move(records_[channel]);
  std::uint16_t code = 0;
  if (record->mode == Mode::kAppending && !record->device) code = write_out_all(files_, *record);
  const DosStatus status = files_.close(record->handle);
  if (code != 0) throw Failure(code);
  if (!status.ok()) throw Failure(request_failure_code(status, false));
}

void Channels::close_all() {
  for (int channel = 1; channel <= kHighestChannel; ++channel) close(channel);
}

bool Channels::is_open(int channel) const {
  return channel >= 1 && channel <= kHighestChannel && records_[channel] != nullptr;
}

std::int64_t Channels::output_column(int channel) const {
  return open_record(records_, channel).column;
}

}  // namespace fbwidth::files
