// SPDX-License-Identifier: MIT
#include "output/separator.h"

namespace fbwidth::output {

namespace {

constexpr int kSeparatorLength = 78;

}  // namespace

void separator_line(Screen& screen, ReportSink& report) {
  screen.set_colour(kNormalColour);
  // One character at a time to each destination in turn: which report write fills the
  // channel's buffer, and so where a write failure surfaces, depends on this order.
  for (int i = 0; i < kSeparatorLength; ++i) {
    screen.statement({"-"}, LineEnd::kNo);
    report_statement(report, {"-"}, LineEnd::kNo);
  }
  screen.statement({""}, LineEnd::kYes);
  report_statement(report, {""}, LineEnd::kYes);
}

}  // namespace fbwidth::output
