#include "output/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fbwidth::output {
namespace {

// A report sink that keeps each write apart; a line end is kept as "<CRLF>".
class RecordingSink : public ReportSink {
 public:
  void write(std::string_view bytes) override { writes.emplace_back(bytes); }
  void write_line_end() override { writes.emplace_back("<CRLF>"); }

  std::vector<std::string> writes;
};

TEST(ReportStatement, OneWritePerItemThenTheLineEnd) {
  static const struct {
    const char* name;
    std::vector<std::string> writes;
  } kCases[] = {
      {"limit 60", {"Find FILES.BBS lines over", " 60 ", "characters long.", "<CRLF>"}},
      {"limit -5", {"Find FILES.BBS lines over", "-5 ", "characters long.", "<CRLF>"}},
      {"no line end", {"Elapsed time:", " 125 "}},
      {"empty text", {"", "<CRLF>"}},
  };
  RecordingSink sinks[4];
  report_statement(sinks[0], {"Find FILES.BBS lines over", std::int16_t{60}, "characters long."},
                   LineEnd::kYes);
  report_statement(sinks[1], {"Find FILES.BBS lines over", std::int16_t{-5}, "characters long."},
                   LineEnd::kYes);
  report_statement(sinks[2], {"Elapsed time:", 125.0f}, LineEnd::kNo);
  report_statement(sinks[3], {""}, LineEnd::kYes);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sinks[i].writes, kCases[i].writes) << kCases[i].name;
  }
}

TEST(ReportStatement, ALongEntryIsOneWriteUnbroken) {
  RecordingSink sink;
  const std::string entry = "ZIP.ZIP " + std::string(300, 'x') + "\t\x1b";
  report_statement(sink, {entry}, LineEnd::kYes);
  EXPECT_EQ(sink.writes, (std::vector<std::string>{entry, "<CRLF>"}));
}

}  // namespace
}  // namespace fbwidth::output
