// SPDX-License-Identifier: MIT
#include "files/channels.h"

#include <algorithm>
#include <cstdint>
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

// One open channel: the completed name, what it was opened for and the state of its mode.
struct ChannelRecord {
  std::string name;  // the completed name, for the same-file check of appending
  std::variant<Reading, Appending> mode;
  std::string given;         // the name as the open was given it, for standard error
  std::string_view subject;  // what the channel is for ("the files list")
};

namespace {

using failure::Failure;
using platform::Access;
using platform::DosStatus;
using platform::Sharing;

using platform::HostFailure;

using Records = std::array<std::unique_ptr<ChannelRecord>, kHighestChannel + 1>;

constexpr std::string_view kLongLineReason =
    "a line runs past 32766 bytes without a carriage return";

// One request on a channel, for the failure it may raise: what was asked, of what, by which
// name, and how many host requests had failed before it.
struct Asking {
  platform::FileServices& files;
  std::string_view verb;  // "open", "read", "write", "close"
  std::string_view subject;
  std::string_view name;
  std::uint64_t failures_before;
};

Asking asking(platform::FileServices& files, std::string_view verb, std::string_view subject,
              std::string_view name) {
  return {files, verb, subject, name, files.last_failure().number};
}

Asking asking(platform::FileServices& files, std::string_view verb, const ChannelRecord& record) {
  return asking(files, verb, record.subject, record.given);
}

// The failure of a request with what it was about: the host's side where the request
// reached the host, else `reason` (empty: the code's own text says it).
Failure failure_of(const Asking& request, std::uint16_t code, std::string_view reason = {},
                   bool line_feeds_only = false) noexcept {
  try {
    failure::About about;
    about.verb = request.verb;
    about.subject = request.subject;
    about.name = request.name;
    about.line_feeds_only = line_feeds_only;
    const HostFailure& host = request.files.last_failure();
    if (host.number > request.failures_before && host.request != HostFailure::Request::kChoice) {
      about.path = host.path;
      about.drive = host.drive;
      about.reason = host.drive != 0
                         ? std::string{"drive ", 6} + host.drive + ": has no host directory"
                         : host.reason;
    }
    if (about.reason.empty()) about.reason = reason;
    return Failure(code, std::move(about));
  } catch (const std::bad_alloc&) {
    return Failure(code);
  }
}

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
  DosStatus status = files.open(name, Access::kReadWrite, Sharing::kCompatibilityThenHeld, handle);
  std::span<const HostAnswer> answers = kAppendingOpenAnswers;
  if (status.error == platform::kDosFileNotFound) {
    platform::Handle new_file = -1;
    const DosStatus creation = files.create(name, new_file);
    if (!creation.ok()) throw Failure(answer_code(kCreationAnswers, creation));
    files.close(new_file);  // nothing was written to it
    status = files.open(name, Access::kReadWrite, Sharing::kCompatibilityThenHeld, handle);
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

void Channels::refuse_mode(std::string_view name, std::string_view subject) {
  throw failure_of(asking(files_, "open", subject, name), failure::kBadFileMode);
}

namespace {

// Completes the name into `completed`, or raises the failure of name completion with what
// it was about.
void complete_for(const Asking& request, platform::FileServices& files, CompletedName& completed) {
  try {
    complete_name(request.name, files, completed);
  } catch (const Failure& failure) {
    std::string reason;
    if (failure.code() == failure::kBadFileName) {
      try {
        reason = refusal_reason(request.name, files);
      } catch (...) {
      }
    }
    throw failure_of(request, failure.code(), reason);
  }
}

}  // namespace

void Channels::open_for_appending(int channel, std::string_view name, std::string_view subject) {
  const Asking request = asking(files_, "open", subject, name);
  try {
    CompletedName completed;
    complete_for(request, files_, completed);
    check_free(records_, channel);
    std::unique_ptr<ChannelRecord> record;
    try {
      record = std::make_unique<ChannelRecord>(
          ChannelRecord{std::string(), Appending(files_, -1, false), std::string(name), subject});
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
    if (appending.identity) appending_.push_back(channel);
  } catch (const Failure& failure) {
    if (failure.about() != nullptr) throw;
    throw failure_of(request, failure.code());
  }
  tell_opened(channel, request.subject, request.name, request.failures_before);
}

void Channels::open_existing(int channel, std::string_view name, bool host, Access access,
                             Sharing sharing, std::string_view subject) {
  const Asking request = asking(files_, "open", subject, name);
  platform::Handle handle = -1;
  DosStatus status;
  if (host) {
    if (channel < 1 || channel > kHighestChannel || records_[channel]) {
      check_free(records_, channel);
    }
    status = files_.open_host_file(std::string(name), access, sharing, handle);
  } else {
    complete_for(request, files_, opening_);
    try {
      check_free(records_, channel);
    } catch (const Failure& failure) {
      throw failure_of(request, failure.code());
    }
    status = files_.open(opening_.name, access, sharing, handle);
  }
  // Raised here, with nothing left to clean up (no local that needs destroying on the way
  // out, so the unwinding stops at no frame of this function): a board has hundreds of
  // missing area files.
  if (!status.ok()) throw failure_of(request, answer_code(kReadingOpenAnswers, status));
  const bool device = files_.is_character_device(handle);
  try {
    records_[channel] = reading_record(host ? name : std::string_view(opening_.text), handle,
                                       device, name, subject);
  } catch (const std::bad_alloc&) {
    files_.close(handle);
    throw failure_of(request, failure::kOutOfMemory);
  }
  limit_to_size_if_appended(std::get<Reading>(records_[channel]->mode));
  tell_opened(channel, request.subject, request.name, request.failures_before);
}

void Channels::tell_opened(int channel, std::string_view subject, std::string_view name,
                           std::uint64_t failures_before) {
  if (watch_ == nullptr) return;
  const HostFailure& host = files_.last_failure();
  const bool twin = host.number > failures_before && host.request == HostFailure::Request::kChoice;
  watch_->opened(channel, subject, name, twin ? std::string_view(host.reason) : std::string_view());
}

std::unique_ptr<ChannelRecord> Channels::reading_record(std::string_view completed,
                                                        platform::Handle handle, bool device,
                                                        std::string_view given,
                                                        std::string_view subject) {
  if (spare_readings_.empty()) {
    return std::make_unique<ChannelRecord>(ChannelRecord{
        std::string(completed), Reading(files_, handle, device), std::string(given), subject});
  }
  // A record of a reading closed before, with its piece's buffer and the room of its names.
  std::unique_ptr<ChannelRecord> record = std::move(spare_readings_.back());
  spare_readings_.pop_back();
  record->name.assign(completed);
  record->given.assign(given);
  record->subject = subject;
  PieceBuffer piece = std::move(std::get<Reading>(record->mode).piece);
  record->mode.emplace<Reading>(files_, handle, device, std::move(piece));
  return record;
}

void Channels::limit_to_size_if_appended(Reading& reading) {
  // The file read may be one being appended to (the report, through a link or by its own
  // name): read to its end, it would meet every line appended meanwhile and append it
  // again, until the disk is full. It is read up to the size it has now.
  platform::FileIdentity file;
  bool identified = false;
  for (const int channel : appending_) {
    const auto& appending = std::get<Appending>(records_[channel]->mode);
    if (!identified && !files_.identity(reading.handle, file).ok()) return;
    identified = true;
    if (*appending.identity != file) continue;
    std::int64_t size = 0;
    if (files_.file_size(reading.handle, size).ok()) {
      reading.left_to_read = static_cast<std::uint64_t>(std::max<std::int64_t>(0, size));
    }
    return;
  }
}

namespace {

// The access and sharing of a DOS open-mode word: the open-mode byte in the high byte
// (access in the low nibble, sharing in the high nibble, 4 = deny none); the low byte is the
// mode, 1 = reading. False for a mode word that is not one for reading.
bool shared_reading_mode(std::uint16_t mode_word, Access& host_access, Sharing& host_sharing) {
  const unsigned mode = mode_word & 0xFFu;
  const unsigned access = (mode_word >> 8) & 0x0Fu;
  const unsigned sharing = (mode_word >> 12) & 0x0Fu;
  if (mode != 1 || access > 3 || sharing > 4) return false;
  host_access = access == 2 ? Access::kWrite : access == 3 ? Access::kReadWrite : Access::kRead;
  host_sharing = sharing == 4 ? Sharing::kDenyNone : Sharing::kCompatibility;
  return true;
}

}  // namespace

void Channels::open_for_shared_reading(int channel, std::string_view name, std::uint16_t mode_word,
                                       std::string_view subject) {
  open_by_mode_word(channel, name, false, mode_word, subject);
}

void Channels::open_host_file_for_shared_reading(int channel, const std::string& host_path,
                                                 std::uint16_t mode_word,
                                                 std::string_view subject) {
  open_by_mode_word(channel, host_path, true, mode_word, subject);
}

void Channels::open_by_mode_word(int channel, std::string_view name, bool host,
                                 std::uint16_t mode_word, std::string_view subject) {
  Access access = Access::kRead;
  Sharing sharing = Sharing::kCompatibility;
  if (!shared_reading_mode(mode_word, access, sharing)) {
    throw failure_of(asking(files_, "open", subject, name), failure::kBadFileMode);
  }
  open_existing(channel, name, host, access, sharing, subject);
}

namespace {

// The reading state of an open channel; raises `wrong_mode` with what it was about for a
// channel open for appending.
Reading& reading_of(platform::FileServices& files, const Records& records, int channel,
                    std::uint16_t wrong_mode) {
  ChannelRecord& record = open_record(records, channel);
  auto* reading = std::get_if<Reading>(&record.mode);
  if (reading == nullptr) throw failure_of(asking(files, "read", record), wrong_mode);
  return *reading;
}

// The failure raised by a read on the channel, with what it was about.
Failure read_failure(const Asking& request, const Failure& failure, const Reading& reading) {
  if (failure.about() != nullptr) return failure;
  const bool long_line = failure.code() == failure::kIllegalFunctionCall;
  return failure_of(request, failure.code(), long_line ? kLongLineReason : std::string_view(),
                    long_line && reading.head.line_feed && !reading.head.carriage_return);
}

}  // namespace

std::string Channels::read_up_to(int channel, int n) {
  std::string characters;
  append_up_to(channel, n, characters);
  return characters;
}

void Channels::append_up_to(int channel, int n, std::string& into) {
  Reading& reading = reading_of(files_, records_, channel, failure::kBadFileMode);
  const Asking request = asking(files_, "read", *records_[channel]);
  if (n < 0) throw failure_of(request, failure::kIllegalFunctionCall);
  try {
    files::append_up_to(reading, static_cast<std::size_t>(n), into);
  } catch (const Failure& failure) {
    throw read_failure(request, failure, reading);
  }
}

bool Channels::end_of_file(int channel) {
  Reading& reading = reading_of(files_, records_, channel, failure::kBadFileMode);
  const Asking request = asking(files_, "read", *records_[channel]);
  try {
    return !fill(reading);
  } catch (const Failure& failure) {
    throw read_failure(request, failure, reading);
  }
}

std::string_view Channels::read_line(int channel) {
  Reading& reading = reading_of(files_, records_, channel, failure::kInputPastEndOfFile);
  const Asking request = asking(files_, "read", *records_[channel]);
  if (reading.count_line_feeds) {
    reading.gathered_line_start = reading.line_feeds.place_at(reading.piece.data(), reading.next);
  }
  try {
    return files::read_line(reading);
  } catch (const Failure& failure) {
    throw read_failure(request, failure, reading);
  }
}

std::int64_t Channels::read_whole_lines(int channel, std::size_t min_length, LineBlockSink& sink) {
  Reading& reading = reading_of(files_, records_, channel, failure::kInputPastEndOfFile);
  // Only the sink can fail here: its failures are its own.
  return files::read_whole_lines(reading, min_length, sink);
}

std::string Channels::read_characters(int channel, int n) {
  std::string characters;
  append_characters(channel, n, characters);
  return characters;
}

void Channels::append_characters(int channel, int n, std::string& into) {
  Reading& reading = reading_of(files_, records_, channel, failure::kInputPastEndOfFile);
  const Asking request = asking(files_, "read", *records_[channel]);
  if (n < 0) throw failure_of(request, failure::kIllegalFunctionCall);
  std::size_t delivered = 0;
  try {
    files::append_characters(reading, static_cast<std::size_t>(n), into, delivered);
  } catch (const Failure& failure) {
    if (failure.code() != failure::kInputPastEndOfFile || failure.about() != nullptr) {
      throw read_failure(request, failure, reading);
    }
    // The data ends before the bytes asked for: the file and how far short it is.
    Failure short_read = failure_of(request, failure.code(),
                                    "the file ends after " + std::to_string(delivered) +
                                        " of the " + std::to_string(n) + " bytes read");
    if (const failure::About* about = short_read.about(); about != nullptr && about->path.empty()) {
      failure::About with_path = *about;
      with_path.path = host_path(channel);
      short_read = Failure(short_read.code(), std::move(with_path));
    }
    throw short_read;
  }
}

void Channels::write(int channel, std::string_view bytes) {
  ChannelRecord& record = open_record(records_, channel);
  auto* appending = std::get_if<Appending>(&record.mode);
  if (appending == nullptr)
    throw failure_of(asking(files_, "write", record), failure::kBadFileMode);
  const std::uint64_t failures_before = files_.last_failure().number;
  if (const std::uint16_t code = append(*appending, bytes); code != 0) {
    Failure failure =
        failure_of({files_, "write", record.subject, record.given, failures_before}, code);
    if (code == failure::kDiskFull) {
      // A full disk closes the channel at once; its buffered bytes are lost.
      drop_after_full_disk(*appending);
      forget(channel);
    }
    throw failure;
  }
}

void Channels::write_line_end(int channel) {
  write(channel, "\r\n");
}

void Channels::write_line(int channel, std::string_view bytes) {
  // Where the line cannot go at once, the two writes raise what they meet.
  if (channel >= 1 && channel <= kHighestChannel && records_[channel]) {
    auto* appending = std::get_if<Appending>(&records_[channel]->mode);
    if (appending != nullptr && append_line(*appending, bytes)) return;
  }
  write(channel, bytes);
  write_line_end(channel);
}

void Channels::close(int channel) {
  if (channel < 1 || channel > kHighestChannel || !records_[channel]) return;
  // The channel is free from here on, whatever the closing answers.
  std::unique_ptr<ChannelRecord> record = forget(channel);
  const std::uint64_t failures_before = files_.last_failure().number;
  std::uint16_t code = 0;
  if (auto* appending = std::get_if<Appending>(&record->mode)) code = write_out_all(*appending);
  if (code != 0) {
    const Failure failure =
        failure_of({files_, "write", record->subject, record->given, failures_before}, code);
    files_.close(handle_of(*record));
    throw failure;
  }
  const Asking request = asking(files_, "close", *record);
  const DosStatus status = files_.close(handle_of(*record));
  if (auto* reading = std::get_if<Reading>(&record->mode);
      reading != nullptr && reading->piece.size() == kReadPieceSize) {
    try {
      spare_readings_.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
    }
  }
  if (!status.ok()) throw failure_of(request, request_failure_code(status, false));
}

std::unique_ptr<ChannelRecord> Channels::forget(int channel) {
  std::erase(appending_, channel);
  return std::move(records_[channel]);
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

bool Channels::line_feeds_only(int channel) const {
  if (!is_open(channel)) return false;
  const auto* reading = std::get_if<Reading>(&records_[channel]->mode);
  return reading != nullptr && reading->head.line_feed && !reading->head.carriage_return;
}

void Channels::count_line_feeds(int channel) {
  reading_of(files_, records_, channel, failure::kBadFileMode).count_line_feeds = true;
}

EditorPlace Channels::line_start(int channel, std::string_view line) {
  Reading& reading = reading_of(files_, records_, channel, failure::kBadFileMode);
  const auto start = reinterpret_cast<std::uintptr_t>(line.data());
  const auto piece = reinterpret_cast<std::uintptr_t>(reading.piece.data());
  // A line handed out where it stands in the piece, or one gathered.
  if (start >= piece && start <= piece + reading.end) return place_of(reading, start - piece);
  return reading.gathered_line_start;
}

std::size_t Channels::nuls_dropped(int channel, std::string_view line, std::size_t from,
                                   std::size_t to) {
  const Reading& reading = reading_of(files_, records_, channel, failure::kBadFileMode);
  if (reading.dropped_nuls.empty() || line.data() != reading.line.data()) return 0;
  std::size_t count = 0;
  for (const Reading::DroppedNuls& run : reading.dropped_nuls) {
    if (run.at >= from && run.at <= to) count += run.count;
  }
  return count;
}

LineAndColumn Channels::place_in_line_without_line_feed(int channel, std::string_view line,
                                                        std::size_t at) {
  Reading& reading = reading_of(files_, records_, channel, failure::kBadFileMode);
  const auto start = reinterpret_cast<std::uintptr_t>(line.data());
  const auto piece = reinterpret_cast<std::uintptr_t>(reading.piece.data());
  const auto column = static_cast<std::int64_t>(at) + 1;
  // A line handed out where it stands in the piece has had nothing dropped.
  if (start >= piece && start <= piece + reading.end) {
    const EditorPlace place = place_of_line_without_line_feed(reading, start - piece);
    return {place.line, place.column_offset + column};
  }
  const auto dropped = static_cast<std::int64_t>(nuls_dropped(channel, line, 0, at));
  return {reading.gathered_line_start.line,
          reading.gathered_line_start.column_offset + column + dropped};
}

LineFeedTally Channels::line_feeds(int channel) {
  Reading& reading = reading_of(files_, records_, channel, failure::kBadFileMode);
  reading.line_feeds.count(reading.piece.data(), reading.next);
  return reading.line_feeds;
}

bool Channels::is_open(int channel) const {
  return channel >= 1 && channel <= kHighestChannel && records_[channel] != nullptr;
}

}  // namespace fbwidth::files
