// SPDX-License-Identifier: MIT
// The long entries of `fbwidth --list`: one line each on the standard output, in the form
// editors and scripts read (`HOSTPATH:LINE:COLUMN: LENGTH > LIMIT: ENTRY`).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/channels.h"
#include "files/line_feed_tally.h"
#include "platform/platform.h"
#include "scan/files_list_scan.h"

namespace fbwidth::list_form {

// The bytes with every byte below 32 and 127 in caret notation (^@ to ^_, ^?), so that
// they print as one line and reach no terminal as a control sequence; the others as they
// are.
std::string caret_notation(std::string_view bytes);

// The 1-based byte column of a long entry's first printable character (code 32 to 125)
// beyond the line limit: the limit + 1-th such character; 1 when the limit is below 0.
std::int64_t column_beyond_limit(std::string_view entry, std::int16_t line_limit);

// The listed line of a long entry at an editor's line and column, ended by a line feed:
// "HOSTPATH:LINE:COLUMN: LENGTH > LIMIT: ENTRY", LENGTH its printable length.
std::string listed_line(std::string_view host_path, files::LineAndColumn place,
                        std::string_view entry, std::int16_t line_limit);

// The long entries of one files list written as listed lines and counted. The host path is
// put in caret notation once for the list, and each line is made in the room of the last.
class ListedLongEntries final : public scan::LongEntrySink {
 public:
  // The entries come from the files list read on the channel, which counts its line feeds:
  // each is listed at the line and column an editor shows it.
  ListedLongEntries(platform::Terminal& output, std::string_view host_path, std::int16_t line_limit,
                    scan::Counters& counters, files::Channels& channels, int channel)
      : output_(output),
        shown_path_(caret_notation(host_path)),
        limit_text_(" > " + std::to_string(line_limit) + ": "),
        line_limit_(line_limit),
        counters_(counters),
        channels_(channels),
        channel_(channel) {}
  // The lines of the files list go out before anything standard error says after it.
  ~ListedLongEntries() override { output_.flush(); }
  ListedLongEntries(const ListedLongEntries&) = delete;
  ListedLongEntries& operator=(const ListedLongEntries&) = delete;

  void long_entry(std::string_view line) override;
  // An entry without a code below 32: every byte of it printable and shown as it is.
  void plain_long_entry(std::string_view line) override;

 private:
  // Counts the entry and writes its line: the line and column of its byte `at`, its printable
  // length and its bytes, in caret notation when asked.
  void write_listed(files::LineAndColumn place, std::int64_t length, std::string_view entry,
                    bool in_caret_notation);

  platform::Terminal& output_;
  std::string shown_path_;  // the host path in caret notation
  std::string limit_text_;  // " > LIMIT: "
  std::string listed_;      // the line being written
  std::int16_t line_limit_;
  scan::Counters& counters_;
  files::Channels& channels_;
  int channel_;
};

}  // namespace fbwidth::list_form
