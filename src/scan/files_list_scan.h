// The scan of one FILES.BBS: every line counted, every long entry shown in the highlight
// colour and appended to the report file.
#pragma once

#include <cstdint>
#include <string_view>

#include "failure/steps.h"
#include "files/channels.h"
#include "output/report.h"
#include "output/screen.h"

namespace fbwidth::scan {

// The two counters of a run; they add up over all areas and never wrap.
struct Counters {
  std::int64_t line_count = 0;
  std::int64_t long_entry_count = 0;
};

// The number of characters of a line with a code below 32 or above 125.
std::int64_t unprintable_count(std::string_view line);

// Whether a line is a long entry: its first character is one of A to Z and its length
// minus its unprintable count is greater than the line limit. An empty line never is.
bool is_long_entry(std::string_view line, std::int16_t line_limit);

// Steps 810 to 950: reads the open channel to its end, or until an ending signal asks the
// run to stop (checked before each line). `step` follows the steps, so that a
// failure carries the number of the step in which it happened.
void scan_files_list(files::Channels& channels, int channel, output::Screen& screen,
                     output::ReportSink& report, std::int16_t line_limit, Counters& counters,
                     failure::Step& step);

}  // namespace fbwidth::scan
