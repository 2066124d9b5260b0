// SPDX-License-Identifier: MIT
// The separator line: a row of 78 "-" on the screen and a line of 78 "-" in the report.
#pragma once

#include "output/report.h"
#include "output/screen.h"

namespace fbwidth::output {

// Draws the separator in the normal colour and appends it to the report, one "-" to each
// destination in turn, then the line end to each.
void separator_line(Screen& screen, ReportSink& report);

}  // namespace fbwidth::output
