// SPDX-License-Identifier: MIT
#include "files/channels.h"

#include <algorithm>
#include <new>
#include <span>
#include <utility>
#include <variant>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "files/appending.h"
#include "files/host_failure.h"
#include "files/name_completion.h"
#include "files/reading.h"

namespace fbwidth::files {

// One open channel: the completed name and the state of its mode.
struct ChannelRecord {
  std::string name;  // the completed name, for the same-file check of appending
  std::variant<Reading, Appending> mode;
};

namespace {

using failure::Failure;
using platform::Access;
using platform::DosStatus;
using platform::Sharing;

using Records = std::array<std::unique_ptr<ChannelRecord>, kHighestChannel + 1>;

// The checks every open makes after name completion.
void check_free(const Records& records, int channel) {
  if (channel < 1 || channel > kHighestChannel) throw Failure(failure::kBadFileNameOrNumber);
  if (records[channel]) throw Failure(failure::kFileAlreadyOpen);
}

ChannelRecord& open_record(const Records& records, int channel) {
  if (channel < 1 || channel > kHighestChannel || !records[channel]) {
    throw Failure(failure::kBadFileNameOrNumber);
  }
  return *records[channel];
}

// The host handle of an open channel, whatever its mode.
platform::Handle handle_of(const ChannelRecord& record) {
  return std::visit([](const auto& mode) { return mode.handle; }, record.mode);
}

// Opens a file for appending, creating it when it is missing; raises the failure of the
// open or the creation.
platform::Handle open_or_create(platform::FileServices& files, const platform::DosName& name) {
  platform::Handle handle = -1;
  DosStatus status = files.open(name, Access::kReadWrite, Sharing::kCompatibility, handle);
  std::span<const HostAnswer> answers = kAppendingOpenAnswers;
  if (status.error == platform::kDosFileNotFound) {
    platform::Handle new_file = -1;
    const DosStatus creation = files.create(name, new_file);
    if (!creation.ok()) throw Failure(answer_code(kCreationAnswers, creation));
    files.close(new_file);  // nothing was written to it
    status = files.open(name, Access::kReadWrite, Sharing::kCompatibility, handle);
    answers = kCreatedOpenAnswers;
  }
  if (status.ok()) return handle;
  if (status.error == platform::kDosAccessDenied) {
    // Appending needs read access too: a file that lets itself be opened for writing only
    // is refused all the same. A file another program held at the first open and has let
    // go since (a second run ending in between) was refused for that hold, not for want of
    // read access.
    platform::Handle write_only = -1;
    const DosStatus retry = files.open(name, Access::kWrite, Sharing::kCompatibility, write_only);
    if (retry.ok()) files.close(write_only);
    throw Failure(answer_code(kRequestAnswers, retry.ok() ? status : retry));
  }
  throw Failure(answer_code(answers, status));
}

// Takes the lock of a disk file open for appending, and the offset appending starts at.
// Raises the failure, with the file closed.
std::int64_t hold_for_appending(platform::FileServices& files, Appending& appending) {
  // Two runs appending to one file would write over each other's blocks: the file is held
  // exclusively until its close, and a lock held elsewhere refuses it as DOS sharing would.
  if (const DosStatus locked = files.lock(appending.handle); !locked.ok()) {
    files.close(appending.handle);
    throw Failure(answer_code(kRequestAnswers, locked));
  }
  if (platform::FileIdentity file; files.identity(appending.handle, file).ok()) {
    appending.identity = file;
  }
  std::int64_t position = 0;
  if (const DosStatus positioning = find_write_position(files, appending.handle, position);
      !positioning.ok()) {
    files.close(appending.handle);
    throw Failure(request_failure_code(positioning, false));
  }
  return position;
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

void Channels::open(std::string_view mode, int channel, std::string_view name) {
  switch (mode.empty() ? '\0' : mode.front()) {
    case 'i':
    case 'I':
      return open_for_reading(channel, name);
    case 'a':
    case 'A':
      return open_for_appending(channel, name);
    default:
      throw Failure(failure::kBadFileMode);
  }
}

void Channels::open_for_appending(int channel, std::string_view name) {
  const CompletedName completed = complete_name(name, files_);
  check_free(records_, channel);
  std::unique_ptr<ChannelRecord> record;
  try {
    record =
        std::make_unique<ChannelRecord>(ChannelRecord{std::string(), Appending(files_, -1, false)});
    record->name = completed.text;
  } catch (const std::bad_alloc&) {
    throw Failure(failure::kOutOfMemory);
  }
  for (const auto& other : records_) {
    if (other && other->name == completed.text) throw Failure(failure::kFileAlreadyOpen);
  }

  Appending& appending = std::get<Appending>(record->mode);
  appending.handle = open_or_create(files_, completed.name);
  appending.device = files_.is_character_device(appending.handle);
  const std::int64_t position = appending.device ? 0 : hold_for_appending(files_, appending);
  try {
    make_buffer(appending, position);
  } catch (const std::bad_alloc&) {
    files_.close(appending.handle);
    throw Failure(failure::kOutOfMemory);
  }
  records_[channel] = std::move(record);
}

void Channels::open_for_reading(int channel, std::string_view name) {
  // Raised here, with nothing left to clean up: a board has hundreds of missing area files.
  const std::uint16_t code = open_existing(channel, name, Access::kRead, Sharing::kCompatibility);
  if (code != 0) throw Failure(code);
}

std::uint16_t Channels::open_existing(int channel, std::string_view name, Access access,
                                      Sharing sharing) {
  const CompletedName completed = complete_name(name, files_);
  check_free(records_, channel);
  platform::Handle handle = -1;
  const DosStatus status = files_.open(completed.name, access, sharing, handle);
  if (!status.ok()) return answer_code(kReadingOpenAnswers, status);
  const bool device = files_.is_character_device(handle);
  try {
    records_[channel] = std::make_unique<ChannelRecord>(
        ChannelRecord{completed.text, Reading(files_, handle, device)});
  } catch (const std::bad_alloc&) {
    files_.close(handle);
    return failure::kOutOfMemory;
  }
  limit_to_size_if_appended(std::get<Reading>(records_[channel]->mode));
  return 0;
}

void Channels::limit_to_size_if_appended(Reading& reading) {
  // The file read may be one being appended to (the report, through a link or by its own
  // name): read to its end, it would meet every line appended meanwhile and append it
  // again, until the disk is full. It is read up to the size it has now.
  platform::FileIdentity file;
  bool identified = false;
  for (const auto& other : records_) {
    const auto* appending = other ? std::get_if<Appending>(&other->mode) : nullptr;
    if (appending == nullptr || !appending->identity) continue;
    if (!identified && !files_.identity(reading.handle, file).ok()) return;
    identified = true;
    if (*appending->identity != file) continue;
    std::int64_t size = 0;
    if (files_.file_size(reading.handle, size).ok()) {
      reading.left_to_read = static_cast<std::uint64_t>(std::max<std::int64_t>(0, size));
    }
    return;
  }
}

void Channels::open_for_shared_reading(int channel, std::string_view name,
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
  const std::uint16_t code = open_existing(channel, name, host_access, host_sharing);
  if (code != 0) throw Failure(code);
}

bool Channels::end_of_file(int channel) {
  auto* reading = std::get_if<Reading>(&open_record(records_, channel).mode);
  if (reading == nullptr) throw Failure(failure::kBadFileMode);
  return !fill(*reading);
}

std::string_view Channels::read_line(int channel) {
  auto* reading = std::get_if<Reading>(&open_record(records_, channel).mode);
  if (reading == nullptr) throw Failure(failure::kInputPastEndOfFile);
  return files::read_line(*reading);
}

std::int64_t Channels::read_whole_lines(int channel, std::size_t min_length, LineBlockSink& sink) {
  auto* reading = std::get_if<Reading>(&open_record(records_, channel).mode);
  if (reading == nullptr) throw Failure(failure::kInputPastEndOfFile);
  return files::read_whole_lines(*reading, min_length, sink);
}

std::string Channels::read_characters(int channel, int n) {
  auto* reading = std::get_if<Reading>(&open_record(records_, channel).mode);
  if (reading == nullptr) throw Failure(failure::kInputPastEndOfFile);
  if (n < 0) throw Failure(failure::kIllegalFunctionCall);
  return files::read_characters(*reading, static_cast<std::size_t>(n));
}

void Channels::write(int channel, std::string_view bytes) {
  auto* appending = std::get_if<Appending>(&open_record(records_, channel).mode);
  if (appending == nullptr) throw Failure(failure::kBadFileMode);
  if (const std::uint16_t code = append(*appending, bytes); code != 0) {
    if (code == failure::kDiskFull) {
      // A full disk closes the channel at once; its buffered bytes are lost.
      drop_after_full_disk(*appending);
      records_[channel].reset();
    }
    throw Failure(code);
  }
}

void Channels::write_line_end(int channel) {
  write(channel, "\r\n");
}

void Channels::close(int channel) {
  if (channel < 1 || channel > kHighestChannel || !records_[channel]) return;
  // The channel is free from here on, whatever the closing answers.
  const std::unique_ptr<ChannelRecord> record = std::move(records_[channel]);
  std::uint16_t code = 0;
  if (auto* appending = std::get_if<Appending>(&record->mode)) code = write_out_all(*appending);
  const DosStatus status = files_.close(handle_of(*record));
  if (code != 0) throw Failure(code);
  if (!status.ok()) throw Failure(request_failure_code(status, false));
}

void Channels::close_all() {
  for (int channel = 1; channel <= kHighestChannel; ++channel) close(channel);
}

std::optional<platform::FileIdentity> Channels::identity(int channel) const {
  if (!is_open(channel)) return std::nullopt;
  platform::FileIdentity file;
  if (!files_.identity(handle_of(*records_[channel]), file).ok()) return std::nullopt;
  return file;
}

std::string Channels::host_path(int channel) const {
  if (!is_open(channel)) return "";
  return files_.host_path_of(handle_of(*records_[channel]));
}

bool Channels::is_open(int channel) const {
  return channel >= 1 && channel <= kHighestChannel && records_[channel] != nullptr;
}

}  // namespace fbwidth::files
