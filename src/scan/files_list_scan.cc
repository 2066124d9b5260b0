// SPDX-License-Identifier: MIT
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

namespace {

// Step 830: a line shorter than the limit is no long entry, whatever its characters.
bool shorter_than_limit(std::string_view line, std::int16_t line_limit) {
  return static_cast<std::int64_t>(line.size()) < line_limit;
}

}  // namespace

bool is_long_entry(std::string_view line, std::int16_t line_limit) {
  // A line shorter than the limit is passed over before its characters are counted.
  return !shorter_than_limit(line, line_limit) &&
         is_long_entry(line, unprintable_count(line), line_limit);
}

bool is_long_entry(std::string_view line, std::int64_t unprintable, std::int16_t line_limit) {
  if (shorter_than_limit(line, line_limit)) return false;
  // An empty line reaches the first-character tests only with a limit of 0 or less; it is
  // passed over there instead of failing on the code of a character it does not have.
  if (line.empty()) return false;
  const auto first = static_cast<unsigned char>(line[0]);
  if (first < 'A' || first > 'Z') return false;  // steps 840 to 870
  const auto length = static_cast<std::int64_t>(line.size());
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

void ShownLongEntries::plain_long_entry(std::string_view line) {
  step_ = Step::k930;
  screen_.set_colour(output::kHighlightColour);
  screen_.plain_line(line);
  ++counters_.long_entry_count;
  step_ = Step::k940;
  report_.write_line(line);
}

namespace {

// Hands a long entry to the sink, as one that holds no code below 32 where its unprintable
// count is 0.
void hand_on(LongEntrySink& long_entries, std::string_view line, std::int64_t unprintable) {
  if (unprintable == 0) {
    long_entries.plain_long_entry(line);
  } else {
    long_entries.long_entry(line);
  }
}

// The lines a channel takes many at a time: each is counted, and those long enough to be a
// long entry go through the rule.
class WholeLines final : public files::LineBlockSink {
 public:
  // Only a line whose first character is one of A to Z can be a long entry (steps 840 to
  // 870): the others are counted and their characters never looked at.
  WholeLines(std::int16_t line_limit, LongEntrySink& long_entries, Counters& counters)
      : LineBlockSink({'A', 'Z'}),
        line_limit_(line_limit),
        long_entries_(long_entries),
        counters_(counters) {}

  // Takes the lines of one piece from the channel; the number taken.
  std::int64_t take(files::Channels& channels, int channel, std::size_t min_length) {
    lines_before_ = counters_.line_count;
    const std::int64_t taken = channels.read_whole_lines(channel, min_length, *this);
    counters_.line_count = lines_before_ + taken;
    return taken;
  }

  bool line(std::string_view line, std::int64_t unprintable, std::int64_t lines_taken) override {
    if (!is_long_entry(line, unprintable, line_limit_)) return true;  // to step 950
    // A long entry is the next step that shows anything: an ending signal stops the run
    // before it, as it would between two lines.
    if (platform::stop_requested()) return false;
    counters_.line_count = lines_before_ + lines_taken;
    hand_on(long_entries_, line, unprintable);
    return true;
  }

 private:
  std::int16_t line_limit_;
  LongEntrySink& long_entries_;
  Counters& counters_;
  std::int64_t lines_before_ = 0;
};

}  // namespace

void scan_files_list(files::Channels& channels, int channel, std::int16_t line_limit,
                     LongEntrySink& long_entries, Counters& counters, Step& step) {
  WholeLines whole_lines(line_limit, long_entries, counters);
  const std::size_t shortest = shortest_long_entry(line_limit);
  for (;;) {
    // Each line is a step of its own: an ending signal stops the run between two lines
    // (looked at once for all the lines taken at a time).
    if (platform::stop_requested()) return;
    step = Step::k810;
    if (channels.end_of_file(channel)) return;
    step = Step::k820;
    // Steps 810 to 950 for every line that lies whole in the piece at hand: none of them
    // asks the host for anything, so none can fail but in showing or reporting a long entry.
    if (whole_lines.take(channels, channel, shortest) > 0) continue;
    const std::string_view line = channels.read_line(channel);
    ++counters.line_count;
    // A line shorter than the limit is passed over before its characters are counted.
    if (static_cast<std::int64_t>(line.size()) < line_limit) continue;  // to step 950
    const std::int64_t unprintable = unprintable_count(line);
    if (is_long_entry(line, unprintable, line_limit)) hand_on(long_entries, line, unprintable);
  }
}

}  // namespace fbwidth::scan
