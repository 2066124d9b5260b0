// SPDX-License-Identifier: MIT
#include "output/report.h"

namespace fbwidth::output {

// Hands each item to the sink as a separate write, in order, with nothing added between them.
void report_statement(ReportSink& report, std::initializer_list<Item> items, LineEnd line_end) {
  for (const Item& item : items) report.write(item.characters());
  if (line_end == LineEnd::kYes) report.write_line_end();
}

}  // namespace fbwidth::output
