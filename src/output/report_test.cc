// SPDX-License-Identifier: MIT
#include "output/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_output.h"

namespace fbwidth::output {
namespace {

// Runs report_statement against recording sinks and compares the list of writes, not just the
// joined text, so merging or splitting items would fail. The cases cover signed numbers, a real,
// an absent line end and an empty text.
TEST(ReportStatement, OneWritePerItemThenTheLineEnd) {
  static const struct {
    const char* name;
    std::vector<std::string> writes;
  } kCases[] = {
      {"limit 60", {"Find FILES.BBS lines over", " 60 ", "characters long.", "\r\n"}},
      {"limit -5", {"Find FILES.BBS lines over", "-5 ", "characters long.", "\r\n"}},
      {"no line end", {"Elapsed time:", " 125 "}},
      {"empty text", {"", "\r\n"}},
  };
  // Sink i belongs to kCases[i], so the statements below must keep the table's order.
  RecordingSink sinks[4];
  report_statement(sinks[0], {"Find FILES.BBS lines over", std::int16_t{60}, "characters long."},
                   LineEnd::kYes);
  report_statement(sinks[1], {"Find FILES.BBS lines over", std::int16_t{-5}, "characters long."},
                   LineEnd::kYes);
  report_statement(sinks[2], {"Elapsed time:", 125.0f}, LineEnd::kNo);
  report_statement(sinks[3], {""}, LineEnd::kYes);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sinks[i].writes(), kCases[i].writes) << kCases[i].name;
  }
}

// The 310 characters must arrive as one write, with the tab and the escape byte unchanged: report
// text gets no wrapping or glyph translation.
TEST(ReportStatement, ALongEntryIsOneWriteUnbroken) {
  RecordingSink sink;
  const std::string entry = "ZIP.ZIP " + std::string(300, 'x') + "\t\x1b";
  report_statement(sink, {entry}, LineEnd::kYes);
  EXPECT_EQ(sink.writes(), (std::vector<std::string>{entry, "\r\n"}));
}

}  // namespace
}  // namespace fbwidth::output
