// SPDX-License-Identifier: MIT
// Micro-benchmarks of the scan's inner loops, in bytes per second: read one line from a
// FILES.BBS held in memory, the block scanner on each path this CPU has, the scan of one
// file (limit 60 and 200), the long-entry rule, the report writer (the 512-byte channel
// buffer) and the redirected screen stream.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "command_run/channel_report.h"
#include "failure/steps.h"
#include "files/channels.h"
#include "files/line_blocks.h"
#include "output/report.h"
#include "output/screen.h"
#include "output/stream_screen.h"
#include "platform/platform.h"
#include "scan/files_list_scan.h"
#include "support/fake_file_services.h"

namespace {

using namespace fbwidth;

// The in-memory file services of the tests, with writes counted and dropped, so that the
// report writer can run for as long as the benchmark likes.
class MemoryFiles : public platform::FakeFileServices {
 public:
  platform::DosStatus write(platform::Handle, const char* data, std::size_t size,
                            std::size_t& written) override {
    benchmark::DoNotOptimize(data);
    written = size;
    return {};
  }
};

// A standard output that takes the bytes and drops them.
class NullTerminal : public platform::Terminal {
 public:
  const platform::TerminalInfo& info() const override { return info_; }
  void write(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
  void flush() override {}

 private:
  platform::TerminalInfo info_;
};

// Lines as a FILES.BBS has them: mostly 30 to 58 characters, one in twenty 61 to 120, file
// entries (capital first), continuations and comments, a few tabs and high bytes.
std::vector<std::string> sample_lines(std::size_t count) {
  std::mt19937 random(7);
  auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
  std::vector<std::string> lines;
  lines.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned length = below(20) == 0 ? 61 + below(60) : 30 + below(29);
    std::string line;
    const unsigned kind = below(10);
    line += kind < 7 ? static_cast<char>('A' + below(26)) : kind < 9 ? ' ' : '-';
    while (line.size() < length) {
      const unsigned pick = below(40);
      line += pick == 0   ? '\t'
              : pick == 1 ? '\xb3'
              : pick < 7  ? ' '
                          : static_cast<char>('a' + below(26));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The sample lines that are long entries at the default limit, and their bytes with a line
// end each.
std::vector<std::string> long_sample_lines(std::size_t& bytes) {
  std::vector<std::string> lines = sample_lines(20000);
  std::erase_if(lines, [](const std::string& line) { return line.size() <= 60; });
  bytes = 0;
  for (const std::string& line : lines) bytes += line.size() + 2;
  return lines;
}

std::string files_list(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void BM_ReadLine(benchmark::State& state) {
  MemoryFiles files;
  const std::string text = files_list(sample_lines(20000));
  files.add_file("C:\\FILES.BBS", text);
  files::Channels channels(files);
  std::int64_t lines = 0;
  for (auto _ : state) {
    channels.open("i", 2, "C:\\FILES.BBS");
    while (!channels.end_of_file(2)) {
      benchmark::DoNotOptimize(channels.read_line(2).data());
      ++lines;
    }
    channels.close(2);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadLine);

// The block scanner over the sample text in pieces of 64 KiB, lines of 61 bytes or more
// handed on; the argument is the path (0 portable, 1 SSE2, 2 AVX2, 3 AVX-512, 4 NEON).
class CountedLines : public files::LineBlockSink {
 public:
  bool line(std::string_view line, std::int64_t unprintable, std::int64_t) override {
    benchmark::DoNotOptimize(line.data());
    unprintable_ += unprintable;
    return true;
  }

 private:
  std::int64_t unprintable_ = 0;
};

void BM_BlockScanner(benchmark::State& state) {
  const auto path = static_cast<files::BlockPath>(state.range(0));
  if (!files::block_path_available(path)) {
    state.SkipWithError("this CPU has not got the path");
    return;
  }
  const std::string text = files_list(sample_lines(20000));
  constexpr std::size_t kPiece = 64 * 1024;
  CountedLines sink;
  std::int64_t lines = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.size() - at, kPiece);
      files::PiecePass pass;
      files::take_whole_lines(path, text.data() + at, end, 61, 32766, pass, sink);
      lines += pass.lines;
      at += pass.next == 0 ? end : pass.next;  // a line across pieces starts the next one
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlockScanner)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

// The scan of one file held in memory, long entries counted and dropped; the argument is
// the line limit.
class CountedLongEntries : public scan::LongEntrySink {
 public:
  void long_entry(std::string_view line) override { benchmark::DoNotOptimize(line.data()); }
};

// The second argument 1: the channel counts the list's line feeds, as every form's run has
// it do for a files list.
void BM_ScanFilesList(benchmark::State& state) {
  MemoryFiles files;
  const std::string text = files_list(sample_lines(20000));
  files.add_file("C:\\FILES.BBS", text);
  files::Channels channels(files);
  CountedLongEntries long_entries;
  for (auto _ : state) {
    channels.open("i", 2, "C:\\FILES.BBS");
    if (state.range(1) != 0) channels.count_line_feeds(2);
    scan::Counters counters;
    failure::Step step = failure::Step::k810;
    scan::scan_files_list(channels, 2, static_cast<std::int16_t>(state.range(0)), long_entries,
                          counters, step);
    benchmark::DoNotOptimize(counters.line_count);
    channels.close(2);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanFilesList)->Args({60, 0})->Args({200, 0})->Args({60, 1})->Args({200, 1});

void BM_LongEntryRule(benchmark::State& state) {
  const std::vector<std::string> lines = sample_lines(20000);
  std::size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size();
  for (auto _ : state) {
    std::int64_t long_entries = 0;
    for (const std::string& line : lines) long_entries += scan::is_long_entry(line, 60) ? 1 : 0;
    benchmark::DoNotOptimize(long_entries);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LongEntryRule);

// Long entries appended to the report file through channel 3: /0 report statements in
// 512-byte requests, /1 report statements while space is reserved, /2 each entry and its
// line end at once while space is reserved (a long entry without a code below 32).
void BM_ReportWriter(benchmark::State& state) {
  MemoryFiles files;
  files.set_reservations(state.range(0) > 0);
  files::Channels channels(files);
  channels.open("a", 3, "C:\\REPORT.TXT");
  command_run::ChannelReport report(channels, 3);
  std::size_t bytes = 0;
  const std::vector<std::string> lines = long_sample_lines(bytes);
  for (auto _ : state) {
    for (const std::string& line : lines) {
      if (state.range(0) == 2) {
        report.write_line(line);
      } else {
        output::report_statement(report, {line}, output::LineEnd::kYes);
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReportWriter)->Arg(0)->Arg(1)->Arg(2);

// Long entries shown on the redirected screen, the plain byte stream: /0 as statements, /1
// as lines known to hold no code below 32.
void BM_ScreenStream(benchmark::State& state) {
  NullTerminal terminal;
  output::StreamScreen screen(terminal);
  std::size_t bytes = 0;
  const std::vector<std::string> lines = long_sample_lines(bytes);
  for (auto _ : state) {
    for (const std::string& line : lines) {
      screen.set_colour(output::kHighlightColour);
      if (state.range(0) == 1) {
        screen.plain_line(line);
      } else {
        screen.statement({line}, output::LineEnd::kYes);
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ScreenStream)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
