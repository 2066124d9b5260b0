// SPDX-License-Identifier: MIT
// The codes of failed host requests on an open channel, shared by reading, appending and
// closing.
#pragma once

#include <cstdint>

#include "failure/error_codes.h"
#include "platform/platform.h"

namespace fbwidth::files {

// Whether an access denied comes from another program's hold on the file.
inline bool sharing_violation(const platform::DosStatus& status) {
  return status.extended == platform::kDosSharingViolation ||
         status.extended == platform::kDosLockViolation;
}

// The code of a failed read, write or close request.
inline std::uint16_t request_failure_code(const platform::DosStatus& status, bool device) {
  if (device) return failure::kDeviceIoError;
  return sharing_violation(status) ? failure::kPermissionDenied : failure::kPathFileAccessError;
}

}  // namespace fbwidth::files
