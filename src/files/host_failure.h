// SPDX-License-Identifier: MIT
// The system's codes of failed host requests: one table for the requests on a file found
// (read, write, close, lock), one for each kind of open, shared by reading, appending,
// closing and the opens.
#pragma once

#include <cstdint>
#include <span>

#include "failure/error_codes.h"
#include "platform/platform.h"

namespace fbwidth::files {

// Matches every DOS error, or every extended error, in a row of a table below.
inline constexpr std::uint16_t kAnyDosError = 0xFFFF;

// A row of a table from a host's answer to the system's code: the DOS error and extended
// error it matches, and the code.
struct HostAnswer {
  std::uint16_t error;
  std::uint16_t extended;
  std::uint16_t code;
};

// A failed request on a file found: another program's hold on it, or no access; no free
// handle for the write-only open that asks again about an access denied.
inline constexpr HostAnswer kRequestAnswers[] = {
    {platform::kDosNoFreeHandle, kAnyDosError, failure::kTooManyFiles},
    {kAnyDosError, platform::kDosSharingViolation, failure::kPermissionDenied},
    {kAnyDosError, platform::kDosLockViolation, failure::kPermissionDenied},
    {kAnyDosError, kAnyDosError, failure::kPathFileAccessError},
};

// A failed open of an existing file for reading.
inline constexpr HostAnswer kReadingOpenAnswers[] = {
    {platform::kDosPathNotFound, kAnyDosError, failure::kPathNotFound},
    {platform::kDosAccessDenied, platform::kDosSharingViolation, failure::kPermissionDenied},
    {platform::kDosAccessDenied, platform::kDosLockViolation, failure::kPermissionDenied},
    {platform::kDosAccessDenied, kAnyDosError, failure::kPathFileAccessError},
    {platform::kDosInsufficientMemory, kAnyDosError, failure::kOutOfMemory},
    {platform::kDosNoFreeHandle, kAnyDosError, failure::kTooManyFiles},
    {kAnyDosError, kAnyDosError, failure::kFileNotFound},
};

// A failed open for appending of a file that exists (a missing one is created instead; an
// access denied is asked again for writing only, and answered by kRequestAnswers).
inline constexpr HostAnswer kAppendingOpenAnswers[] = {
    {platform::kDosPathNotFound, kAnyDosError, failure::kPathNotFound},
    {platform::kDosInsufficientMemory, kAnyDosError, failure::kOutOfMemory},
    {platform::kDosNoFreeHandle, kAnyDosError, failure::kTooManyFiles},
    {kAnyDosError, kAnyDosError, failure::kPathFileAccessError},
};

// A failed creation of a missing file for appending.
inline constexpr HostAnswer kCreationAnswers[] = {
    {platform::kDosInsufficientMemory, kAnyDosError, failure::kOutOfMemory},
    {platform::kDosNoFreeHandle, kAnyDosError, failure::kTooManyFiles},
    {platform::kDosAccessDenied, platform::kDosCannotMake, failure::kTooManyFiles},
    {platform::kDosFileNotFound, kAnyDosError, failure::kFileNotFound},
    {kAnyDosError, kAnyDosError, failure::kPathFileAccessError},
};

// A failed open for appending of the file just created (an access denied as for any
// appending open).
inline constexpr HostAnswer kCreatedOpenAnswers[] = {
    {platform::kDosFileNotFound, kAnyDosError, failure::kFileNotFound},
    {platform::kDosInsufficientMemory, kAnyDosError, failure::kOutOfMemory},
    {platform::kDosNoFreeHandle, kAnyDosError, failure::kTooManyFiles},
    {kAnyDosError, kAnyDosError, failure::kPathFileAccessError},
};

// The code of the first row of the table that matches the failed request's answer. Every
// table ends in a row that matches everything.
inline std::uint16_t answer_code(std::span<const HostAnswer> table,
                                 const platform::DosStatus& status) {
  for (const HostAnswer& row : table) {
    if ((row.error == kAnyDosError || row.error == status.error) &&
        (row.extended == kAnyDosError || row.extended == status.extended)) {
      return row.code;
    }
  }
  return table.back().code;
}

// The code of a failed read, write or close request; every failure of a character device
// is a device error.
inline std::uint16_t request_failure_code(const platform::DosStatus& status, bool device) {
  return device ? failure::kDeviceIoError : answer_code(kRequestAnswers, status);
}

}  // namespace fbwidth::files
