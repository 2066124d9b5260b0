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
#include "scan/files_list_scan.h"

namespace {

using namespace fbwidth;

// File services over files held in memory: one drive C, its root the current directory;
// writes are counted and dropped.
class MemoryFiles : public platform::FileServices {
 public:
  void add(std::string name, std::string contents) {
    files_[std::move(name)] = std::move(contents);
  }

  char current_drive() const override { return 'C'; }
  platform::DosReport current_directory(char, std::string& directory) override {
    directory = "\\";
    return {};
  }
  platform::DosReport open(const platform::DosName& name, platform::Access, platform::Sharing,
                           platform::Handle& handle) override {
    const auto file = files_.find(text_of(name));
    if (file == files_.end()) return {platform::kDosFileNotFound, 0};
    open_ = &file->second;
    position_ = 0;
    handle = 5;
    return {};
  }
  platform::DosReport create(const platform::DosName& name, platform::Handle& handle) override {
    files_[text_of(name)];
    return open(name, platform::Access::kReadWrite, platform::Sharing::kCompatibility, handle);
  }
  platform::DosReport read(platform::Handle, char* buffer, std::size_t size,
                           std::size_t& got) override {
    got = std::min(size, open_->size() - position_);
    std::memcpy(buffer, open_->data() + position_, got);
    position_ += got;
    return {};
  }
  platform::DosReport write(platform::Handle, const char* data, std::size_t size,
                            std::size_t& written) override {
    benchmark::DoNotOptimize(data);
    written = size;
    return {};
  }
  platform::DosReport seek(platform::Handle, std::int64_t position) override {
    position_ = static_cast<std::size_t>(position);
    return {};
  }
  platform::DosReport file_size(platform::Handle, std::int64_t& size) override {
    size = static_cast<std::int64_t>(open_->size());
    return {};
  }
  platform::DosReport close(platform::Handle) override { return {}; }
  bool is_character_device(platform::Handle) override { return false; }

 private:
  static std::string text_of(const platform::DosName& name) {
    std::string text(1, name.drive);
    text += ':';
    for (const platform::NamePart& part : name.parts) text += "\\" + part.shortened;
    return text;
  }

  std::map<std::string, std::string> files_;
  std::string* open_ = nullptr;
  std::size_t position_ = 0;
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

std::string files_list(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void BM_ReadLine(benchmark::State& state) {
  MemoryFiles files;
  const std::string text = files_list(sample_lines(20000));
  files.add("C:\\FILES.BBS", text);
  files::Channels channels(files);
  std::int64_t lines = 0;
  for (auto _ : state) {
    channels.open_for_reading("i", 2, "C:\\FILES.BBS");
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
  channels.open_for_appending("a", 3, "C:\\REPORT.TXT");
  files::ChannelReport report(channels, 3);
  std::vector<std::string> lines = sample_lines(20000);
  std::erase_if(lines, [](const std::string& line) { return line.size() <= 60; });
  std::size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size() + 2;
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
  std::vector<std::string> lines = sample_lines(20000);
  std::erase_if(lines, [](const std::string& line) { return line.size() <= 60; });
  std::size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size() + 2;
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
