// Micro-benchmarks of the scan's inner loops, in bytes per second: read one line from a
// FILES.BBS held in memory, the long-entry rule, the report writer (the 512-byte channel
// buffer) and the redirected screen stream.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "files/channels.h"
#include "output/report.h"
#include "output/screen.h"
#include "output/stream_screen.h"
#include "platform/platform.h"
#include "run/channel_report.h"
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

// Long entries appended to the report file through channel 3's 512-byte buffer.
void BM_ReportWriter(benchmark::State& state) {
  MemoryFiles files;
  files::Channels channels(files);
  channels.open("a", 3, "C:\\REPORT.TXT");
  run::ChannelReport report(channels, 3);
  std::size_t bytes = 0;
  const std::vector<std::string> lines = long_sample_lines(bytes);
  for (auto _ : state) {
    for (const std::string& line : lines) {
      output::report_statement(report, {line}, output::LineEnd::kYes);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReportWriter);

// Long entries shown on the redirected screen: the plain byte stream.
void BM_ScreenStream(benchmark::State& state) {
  NullTerminal terminal;
  output::StreamScreen screen(terminal);
  std::size_t bytes = 0;
  const std::vector<std::string> lines = long_sample_lines(bytes);
  for (auto _ : state) {
    for (const std::string& line : lines) {
      screen.set_colour(output::kHighlightColour);
      screen.statement({line}, output::LineEnd::kYes);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ScreenStream);

}  // namespace

BENCHMARK_MAIN();
