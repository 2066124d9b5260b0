// SPDX-License-Identifier: MIT
// What the process sets up before anything else, so that no file of the run can land on
// a standard descriptor and the host's limits end a run as failures, not as kills.
#pragma once

#include <string_view>

namespace fbwidth::platform {

// Opens /dev/null on each of the standard input, output and error that is closed, ignores
// SIGXFSZ (a write past the file-size limit then fails and the run reports a full disk)
// and installs the handlers of the ending signals. False when a closed standard
// descriptor could not be opened on /dev/null.
bool prepare_process();

// Writes one line on the standard error: "fbwidth: ", the text, a line feed.
void report_on_standard_error(std::string_view text);

}  // namespace fbwidth::platform
