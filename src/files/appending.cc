// SPDX-License-Identifier: MIT
#include "files/appending.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "failure/error_codes.h"
#include "files/end_of_file_mark.h"
#include "files/host_failure.h"

namespace fbwidth::files {

namespace {

using platform::DosStatus;

// Open for appending looks for the end-of-file mark in this many bytes at the end of the file.
constexpr std::int64_t kEndOfFileStretch = 128;

// Writes bytes in one request. Answers the failure code, or 0.
std::uint16_t write_request(const Appending& appending, const char* bytes, std::size_t size) {
  std::size_t written = 0;
  const DosStatus status = appending.files->write(appending.handle, bytes, size, written);
  if (!status.ok()) return request_failure_code(status, appending.device);
  if (written < size) return appending.device ? failure::kDeviceIoError : failure::kDiskFull;
  return 0;
}

// Writes the held bytes in one request; the buffer's bytes then move to the front. The
// held bytes are gone whatever the request answers.
std::uint16_t write_held(Appending& appending) {
  if (appending.held == 0) return 0;
  const std::uint16_t code = write_request(appending, appending.out.get(), appending.held);
  appending.position += static_cast<std::int64_t>(appending.held);
  if (appending.count > 0) {
    std::memmove(appending.out.get(), appending.out.get() + appending.held, appending.count);
  }
  appending.held = 0;
  return code;
}

// Reserves the next stretch of disk space; from the first reservation that fails, every
// buffer goes out in a request of its own.
void reserve_more(Appending& appending) {
  appending.reserved_end = std::max(appending.reserved_end, appending.position);
  if (appending.files->reserve(appending.handle, appending.reserved_end, kReserveStep).ok()) {
    appending.reserved_end += kReserveStep;
  } else {
    appending.exact = true;
  }
}

// Writes the buffer out and empties it: held back while it lies in reserved space, else
// in one request of its own after the held bytes. Answers the failure code, or 0. After a
// failed request the buffer keeps its first `keep` bytes (those buffered before the write
// that failed); a full disk (61) leaves everything to be dropped with the channel.
std::uint16_t write_out(Appending& appending, std::size_t keep) {
  if (appending.count == 0) return 0;
  const std::int64_t buffer_end =
      appending.position + static_cast<std::int64_t>(appending.held + appending.count);
  const bool large = !appending.exact && appending.position >= appending.large_from;
  if (large && buffer_end > appending.reserved_end) reserve_more(appending);
  if (large && !appending.exact) {
    appending.held += appending.count;
    appending.count = 0;
    if (appending.held < kLargeWriteSize) return 0;
    return write_held(appending);  // nothing is left to keep
  }
  std::uint16_t code = write_held(appending);
  if (code == 0) code = write_request(appending, appending.out.get(), appending.count);
  if (code != 0) {
    appending.count = keep;
    return code;
  }
  appending.position += static_cast<std::int64_t>(appending.count);
  appending.count = 0;
  return 0;
}

}  // namespace

void make_buffer(Appending& appending, std::int64_t position) {
  appending.position = position;
  appending.reserved_end = position;
  appending.large_from = position + kExactLead;
  if (!appending.device) {
    // Large requests need their own buffer; without it every buffer goes out on its own.
    try {
      appending.out = std::make_unique_for_overwrite<char[]>(kLargeWriteSize);
      appending.exact = false;
      return;
    } catch (const std::bad_alloc&) {
      appending.exact = true;
    }
  }
  appending.out = std::make_unique_for_overwrite<char[]>(kWriteBufferSize);
}

std::uint16_t append(Appending& appending, std::string_view bytes) {
  if (appending.device) {
    // Devices are written at once, byte for byte as asked.
    if (!bytes.empty()) {
      std::size_t written = 0;
      const DosStatus status =
          appending.files->write(appending.handle, bytes.data(), bytes.size(), written);
      if (!status.ok() || written < bytes.size()) return failure::kDeviceIoError;
    }
    return 0;
  }

  // The bytes buffered before this write; only they stay buffered when a request fails.
  std::size_t keep = appending.count;
  for (std::string_view rest = bytes; !rest.empty();) {
    const std::size_t take = std::min(kWriteBufferSize - appending.count, rest.size());
    std::memcpy(appending.out.get() + appending.held + appending.count, rest.data(), take);
    appending.count += take;
    rest.remove_prefix(take);
    if (appending.count < kWriteBufferSize) break;
    if (const std::uint16_t code = write_out(appending, keep); code != 0) return code;
    keep = 0;
  }
  return 0;
}

bool append_line(Appending& appending, std::string_view bytes) {
  constexpr std::string_view kLineEnd = "\r\n";
  const std::size_t buffered = appending.held + appending.count;
  const std::size_t size = bytes.size() + kLineEnd.size();
  // Every 512-byte buffer these bytes fill would be held back in reserved space, and none
  // of them brings the held bytes to a large request: no request is made on the way.
  if (appending.device || appending.exact || appending.position < appending.large_from ||
      buffered + size >= kLargeWriteSize ||
      appending.position + static_cast<std::int64_t>(buffered + size) > appending.reserved_end) {
    return false;
  }
  char* const at = appending.out.get() + buffered;
  std::memcpy(at, bytes.data(), bytes.size());
  std::memcpy(at + bytes.size(), kLineEnd.data(), kLineEnd.size());
  const std::size_t filled = appending.count + size;
  appending.held += filled / kWriteBufferSize * kWriteBufferSize;
  appending.count = filled % kWriteBufferSize;
  return true;
}

std::uint16_t write_out_all(Appending& appending) {
  if (appending.device) return 0;  // nothing is ever buffered for a device
  std::uint16_t code = write_out(appending, 0);
  if (code == 0) code = write_held(appending);
  // Space past the end is given back whoever reserved it: this run, or one that was killed
  // before its close (a later short block reserves nothing).
  appending.files->give_back(appending.handle);
  return code;
}

void drop_after_full_disk(Appending& appending) {
  appending.files->give_back(appending.handle);
  appending.files->close(appending.handle);
}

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

}  // namespace fbwidth::files
