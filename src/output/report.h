// SPDX-License-Identifier: MIT
// Report statements: texts and printed numbers appended to the report file.
#pragma once

#include <initializer_list>
#include <string_view>

#include "output/item.h"
#include "output/screen.h"

namespace fbwidth::output {

// Where report statements go: the report file's channel. Both operations may raise a
// failure (the channel's buffer is written when it fills).
class ReportSink {
 public:
  virtual ~ReportSink() = default;

  virtual void write(std::string_view bytes) = 0;
  // Carriage return, line feed.
  virtual void write_line_end() = 0;
  // The bytes, then carriage return, line feed: as write and write_line_end.
  virtual void write_line(std::string_view bytes) {
    write(bytes);
    write_line_end();
  }
};

// A report statement: the items' characters as they are, then a line end when asked.
void report_statement(ReportSink& report, std::initializer_list<Item> items, LineEnd line_end);

}  // namespace fbwidth::output
