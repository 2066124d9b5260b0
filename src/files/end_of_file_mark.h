// SPDX-License-Identifier: MIT
// The end-of-file mark of a DOS text file, shared by reading, appending, the block scanner
// and what standard error shows of a file's head.
#pragma once

namespace fbwidth::files {

// Ctrl-Z (byte 26): the end of a DOS text file, wherever it stands.
constexpr char kEndOfFileMark = 26;

}  // namespace fbwidth::files
