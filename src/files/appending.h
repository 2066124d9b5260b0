// SPDX-License-Identifier: MIT
// A channel open for appending: writing through the 512-byte buffer, in large requests
// while disk space is reserved ahead. Each operation answers the system's error code of a
// failed request, or 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace fbwidth::files {

// The report side's buffer: a write failure surfaces at the step whose output filled
// these 512 bytes.
inline constexpr std::size_t kWriteBufferSize = 512;
// While disk space is reserved ahead, full 512-byte buffers are held back and written in
// requests of this size: nothing written into reserved space can find the disk full, so
// every failure still surfaces where the 512-byte requests would meet it.
inline constexpr std::size_t kLargeWriteSize = 256 * 1024;
// The space reserved at a time; a multiple of the buffer, so that a buffer lies either
// wholly in reserved space or wholly beyond it.
inline constexpr std::int64_t kReserveStep = 1024 * 1024;
static_assert(kLargeWriteSize % kWriteBufferSize == 0 && kReserveStep % kWriteBufferSize == 0);
// The first bytes of a block go out in 512-byte requests alone: for a short block, reserving
// space and giving it back costs more than the requests it saves.
inline constexpr std::int64_t kExactLead = 8 * kWriteBufferSize;

// The appending state of one open file.
struct Appending {
  Appending(platform::FileServices& host, platform::Handle file, bool is_device)
      : files(&host), handle(file), device(is_device) {}

  platform::FileServices* files;
  platform::Handle handle;
  bool device;  // a character device: unbuffered writes, device failures
  // The host file, so that reading it on another channel is known as such.
  std::optional<platform::FileIdentity> identity;

  // `held` bytes of full buffers kept back in reserved space, then the 512-byte buffer's
  // `count` bytes; `position` is the file offset of the first held byte. kLargeWriteSize
  // bytes while large requests are possible, else kWriteBufferSize.
  std::unique_ptr<char[]> out;
  std::size_t held = 0;
  std::size_t count = 0;
  std::int64_t position = 0;
  std::int64_t reserved_end = 0;  // space is reserved up to this offset
  std::int64_t large_from = 0;    // large requests begin at this offset, kExactLead in
  bool exact = true;              // 512-byte requests: reserving gave out (or never began)
};

// Makes the buffer of a disk file that starts at `position`: large requests when there is
// memory for them, else the 512-byte buffer alone. std::bad_alloc when not even that is
// left.
void make_buffer(Appending& appending, std::int64_t position);

// Appends bytes: to a device at once, to a file through the buffer. Answers the failure
// code, or 0. After a failed request the bytes of this write are not kept and those
// buffered before it stay buffered; after a full disk (61) the caller drops the channel
// with drop_after_full_disk.
std::uint16_t append(Appending& appending, std::string_view bytes);

// Appends the bytes and a line end at once where that makes no request: while disk space is
// reserved past them and the held bytes stay short of a large request. False, with nothing
// appended, elsewhere.
bool append_line(Appending& appending, std::string_view bytes);

// Writes out everything still buffered or held, and gives back the space allocated past
// the end of the file (reserved and not used, by this run or by one that was killed).
// Answers the failure code, or 0.
std::uint16_t write_out_all(Appending& appending);

// After a full disk: gives back the space allocated past the end of the file and closes
// it; the buffered bytes are lost.
void drop_after_full_disk(Appending& appending);

// Where appending starts in a disk file: at the first byte 26 among its last 128 bytes,
// else at its end. Moves the handle there and sets the position; answers the failed
// request, or success.
platform::DosStatus find_write_position(platform::FileServices& files, platform::Handle handle,
                                        std::int64_t& position);

}  // namespace fbwidth::files
