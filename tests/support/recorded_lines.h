// SPDX-License-Identifier: MIT
// A sink of the lines taken many at a time that keeps each line it is handed, for the tests
// of the block scanner and of the reading that hands lines to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "files/line_blocks.h"
#include "support/shown_bytes.h"

namespace fbwidth::test_support {

// One line as the sink was handed it: its bytes, its unprintable count and the number of
// lines taken with it.
struct TakenLine {
  std::string bytes;
  std::int64_t unprintable = 0;
  std::int64_t lines_taken = 0;

  bool operator==(const TakenLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TakenLine& line) {
  return out << '"' << shown(line.bytes) << "\" (" << line.unprintable << " unprintable, line "
             << line.lines_taken << ")";
}

// Keeps the lines it takes; it takes `taking` lines at the most, and refuses the next.
class RecordedLines : public files::LineBlockSink {
 public:
  explicit RecordedLines(files::FirstBytes first_bytes = {}) : LineBlockSink(first_bytes) {}

  bool line(std::string_view line, std::int64_t unprintable, std::int64_t lines_taken) override {
    if (lines.size() == taking) return false;
    lines.push_back({std::string(line), unprintable, lines_taken});
    return true;
  }

  std::vector<TakenLine> lines;
  std::size_t taking = std::numeric_limits<std::size_t>::max();
};

}  // namespace fbwidth::test_support
