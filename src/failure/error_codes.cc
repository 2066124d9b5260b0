// SPDX-License-Identifier: MIT
#include "failure/error_codes.h"

namespace fbwidth::failure {

// Turns an error code into its message text through a single switch, with no state and no
// allocation. Each text is a string literal, so the returned view stays valid for the whole run
// and the caller has nothing to free.
std::string_view code_text(std::uint16_t code) {
  switch (code) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOverflow:
      return "Overflow";
    case kOutOfMemory:
      return "Out of memory";
    case kTypeMismatch:
      return "Type mismatch";
    case kOutOfStringSpace:
      return "Out of string space";
    case kDeviceTimeout:
      return "Device timeout";
    case kDeviceFault:
      return "Device fault";
    case kOutOfPaper:
      return "Out of paper";
    case kBadFileNameOrNumber:
      return "Bad file name or number";
    case kFileNotFound:
      return "File not found";
    case kBadFileMode:
      return "Bad file mode";
    case kFileAlreadyOpen:
      return "File already open";
    case kDeviceIoError:
      return "Device I/O error";
    case kDiskFull:
      return "Disk full";
    case kInputPastEndOfFile:
      return "Input past end of file";
    case kBadFileName:
      return "Bad file name";
    case kTooManyFiles:
      return "Too many files";
    case kDeviceUnavailable:
      return "Device unavailable";
    case kPermissionDenied:
      return "Permission denied";
    case kDiskNotReady:
      return "Disk not ready";
    case kDiskMediaError:
      return "Disk-media error";
    case kAdvancedFeatureUnavailable:
      return "Advanced feature unavailable";
    case kPathFileAccessError:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
    // A code without a case above still gets a text, so the result is never empty. The switch
    // works on a plain integer, not an enumeration, so a newly added code that lacks a case ends
    // up here without a compiler warning.
    default:
      return "Unprintable error";
  }
}

}  // namespace fbwidth::failure
