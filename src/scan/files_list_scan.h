// SPDX-License-Identifier: MIT
// The scan of one FILES.BBS: every line counted, every long entry handed on; the run shows
// each in the highlight colour and appends it to the report file.
#pragma once

#include <cstddef>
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
// The same for a line whose unprintable count is already known.
bool is_long_entry(std::string_view line, std::int64_t unprintable, std::int16_t line_limit);
// The length below which no line is a long entry under the limit (1 at the least).
std::size_t shortest_long_entry(std::int16_t line_limit);

// Where the scan hands each long entry it finds.
class LongEntrySink {
 public:
  virtual ~LongEntrySink() = default;

  // A long entry; the scan's counters already count its line.
  virtual void long_entry(std::string_view line) = 0;
  // A long entry that holds no character with a code below 32: no tab, no line feed, no
  // control character (the scan knows it from the count the rule takes). By default the
  // same as long_entry.
  virtual void plain_long_entry(std::string_view line) { long_entry(line); }
};

// Steps 930 and 940: a long entry shown in the highlight colour and counted, then appended
// to the report file.
class ShownLongEntries final : public LongEntrySink {
 public:
  ShownLongEntries(output::Screen& screen, output::ReportSink& report, Counters& counters,
                   failure::Step& step)
      : screen_(screen), report_(report), counters_(counters), step_(step) {}

  void long_entry(std::string_view line) override;
  // The same, each copy of the line written with its line end at once.
  void plain_long_entry(std::string_view line) override;

 private:
  output::Screen& screen_;
  output::ReportSink& report_;
  Counters& counters_;
  failure::Step& step_;
};

// Steps 810 to 950: reads the open channel to its end, or until an ending signal asks the
// run to stop or the sink wants no more (checked between lines), counting every line in `counters`
// and handing the long entries to the sink. `step` follows the steps, so that a failure carries the
// number of the step in which it happened.
void scan_files_list(files::Channels& channels, int channel, std::int16_t line_limit,
                     LongEntrySink& long_entries, Counters& counters, failure::Step& step);

}  // namespace fbwidth::scan
