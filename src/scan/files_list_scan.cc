#include "scan/files_list_scan.h"

#include <algorithm>

#include "platform/ending_signals.h"

namespace fbwidth::scan {

using failure::Step;

std::int64_t unprintable_count(std::string_view line) {
  std::int64_t count = 0;
  for (char c : line) {
    const auto code = static_cast<unsigned char>(c);
    count += (code < 32 || code > 125) ? 1 : 0;
  }
  return count;
}

bool is_long_entry(std::string_view line, std::int16_t line_limit) {
  const auto length = static_cast<std::int64_t>(line.size());
  if (length < line_limit) return false;  // step 830, before the count is made
  return is_long_entry(line, unprintable_count(line), line_limit);
}

bool is_long_entry(std::string_view line, std::int64_t unprintable, std::int16_t line_limit) {
  const auto length = static_cast<std::int64_t>(line.size());
  if (length < line_limit) return false;  // step 830
  // An empty line reaches the first-character tests only with a limit of 0 or less; it is
  // passed over there instead of failing on the code of a character it does not have.
  if (line.empty()) return false;
  const auto first = static_cast<unsigned char>(line[0]);
  if (first < 'A' || first > 'Z') return false;   // steps 840 to 870
  return length - unprintable >= line_limit + 1;  // steps 880 to 920
}

std::size_t shortest_long_entry(std::int16_t line_limit) {
  // The unprintable count is never negative, so a long entry is longer than the limit; and
  // it is never empty.
  return static_cast<std::size_t>(std::max(1, line_limit + 1));
}

void ShownLongEntries::long_entry(std::string_view line) {
  step_ = Step::k930;
  screen_.set_colour(output::kHighlightColour);
  screen_.statement({line}, output::LineEnd::kYes);
  ++counters_.long_entry_count;
  step_ = Step::k940;
  output::report_statement(report_, {line}, output::LineEnd::kYes);
}

void scan_files_list(files::Channels& channels, int channel, std::int16_t line_limit,
                     LongEntrySink& long_entries, Counters& counters, Step& step) {
  for (;;) {
    // Each line is a step of its own: an ending signal stops the run between two lines.
    if (platform::stop_requested()) return;
    step = Step::k810;
    if (channels.end_of_file(channel)) return;
    step = Step::k820;
    const std::string_view line = channels.read_line(channel);
    ++counters.line_count;
    if (is_long_entry(line, line_limit)) long_entries.long_entry(line);  // else to step 950
  }
}

}  // namespace fbwidth::scan
