// SPDX-License-Identifier: MIT
// make_board: writes a board for the whole-run benchmark and prints what fbwidth must count
// on it. DIR/c is drive C: DIR/c/BBS/SYSTEM.DEF with one area file a area (SYSTEM01.DAT to
// SYSTEMFF.DAT, the directory at the record offset), and DIR/c/FILES/AREAnn/FILES.BBS for
// each area, the FILES.BBS bytes split unevenly across the areas. The lines are file
// entries (a capital letter first) and description lines (a blank first), CR LF ended,
// of printable characters only; about 4 % of them are long at the limit 60. The same
// arguments always give the same bytes.
//
//   make_board [--areas N] [--total-mb M] [--seed S] DIR
//
// It prints "total bytes: B", "lines: L" and "long entries (limit 60): E".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kLimit = 60;
constexpr int kRecordOffset = 130;  // where the directory stands in a SYSTEM.DEF area file
constexpr int kAreaFileSize = 200;

constexpr std::string_view kWords[] = {
    "utility", "program", "for",     "dos",    "windows", "version", "shareware", "freeware",
    "release", "update",  "fix",     "patch",  "new",     "fast",    "small",     "editor",
    "viewer",  "archive", "menu",    "shell",  "batch",   "disk",    "memory",    "driver",
    "modem",   "bbs",     "door",    "game",   "arcade",  "puzzle",  "graphics",  "sound",
    "music",   "text",    "word",    "virus",  "scanner", "backup",  "copy",      "find",
    "list",    "view",    "print",   "setup",  "config",  "system",  "screen",    "saver",
    "font",    "source",  "pascal",  "basic",  "tools",   "with",    "the",       "and",
    "of",      "to",      "mail",    "reader", "offline", "qwk",     "fidonet",   "zmodem",
    "upload",  "sysop",   "callers", "online", "ratio",   "message", "area",      "great"};

struct Totals {
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  std::uint64_t long_entries = 0;
};

class Lines {
 public:
  explicit Lines(std::uint64_t seed) : random_(seed) {}

  // One line without its line end, of printable characters only.
  std::string next() {
    const bool entry = percent() < 75;
    std::size_t length = 30 + pick(31);                          // 30 to 60: never long
    if (entry && percent() < 5) length = kLimit + 1 + pick(60);  // 61 to 120
    std::string line;
    line.reserve(length + 16);
    if (entry) {
      line += static_cast<char>('A' + pick(26));
      while (line.size() < 8) line += static_cast<char>('A' + pick(26));
      line += ".ZIP     ";
    } else {
      line += "                             ";
    }
    while (line.size() < length) {
      line += kWords[pick(std::size(kWords))];
      line += ' ';
    }
    line.resize(length);
    if (line.back() == ' ') line.back() = '.';
    return line;
  }

 private:
  std::size_t pick(std::size_t count) { return static_cast<std::size_t>(random_() % count); }
  int percent() { return static_cast<int>(pick(100)); }

  std::mt19937_64 random_;
};

// Writes one FILES.BBS of about `bytes` bytes and adds up what fbwidth must count.
void write_files_list(const fs::path& path, std::uint64_t bytes, Lines& lines, Totals& totals) {
  std::string text;
  text.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, 1 << 24)) + 256);
  std::ofstream out(path, std::ios::binary);
  std::uint64_t written = 0;
  while (written < bytes) {
    const std::string line = lines.next();
    text += line;
    text += "\r\n";
    written += line.size() + 2;
    ++totals.lines;
    if (line[0] >= 'A' && line[0] <= 'Z' && static_cast<int>(line.size()) > kLimit) {
      ++totals.long_entries;
    }
    if (text.size() >= (1 << 24)) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  totals.bytes += written;
}

int usage() {
  std::cerr << "usage: make_board [--areas N] [--total-mb M] [--seed S] DIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int areas = 255;
  std::uint64_t total_mb = 1;
  std::uint64_t seed = 1;
  std::string directory;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool has_value = i + 1 < argc;
    if (argument == "--areas" && has_value) {
      areas = std::atoi(argv[++i]);
    } else if (argument == "--total-mb" && has_value) {
      total_mb = std::strtoull(argv[++i], nullptr, 10);
    } else if (argument == "--seed" && has_value) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (argument == "--jobs" && has_value) {
      ++i;  // accepted for the benchmark's call; one process writes the board
    } else if (!argument.empty() && argument[0] != '-' && directory.empty()) {
      directory = argument;
    } else {
      return usage();
    }
  }
  if (directory.empty() || areas < 1 || areas > 255 || total_mb == 0) return usage();

  try {
    const fs::path drive = fs::path(directory) / "c";
    fs::create_directories(drive / "BBS");
    std::ofstream(drive / "BBS" / "SYSTEM.DEF", std::ios::binary);
    // Uneven shares of the bytes: each area a weight from 1 to 16.
    std::mt19937_64 shares(seed * 7919 + 1);
    std::vector<std::uint64_t> weights(static_cast<std::size_t>(areas));
    std::uint64_t weight_total = 0;
    for (auto& weight : weights) weight_total += weight = 1 + shares() % 16;
    const std::uint64_t total_bytes = total_mb << 20;
    Lines lines(seed);
    Totals totals;
    for (int area = 1; area <= areas; ++area) {
      char name[16];
      std::snprintf(name, sizeof name, "AREA%02X", area);
      char area_file[32];
      std::snprintf(area_file, sizeof area_file, "system%02x.dat", area);
      std::string head(kRecordOffset, ' ');
      head += std::string("C:\\FILES\\") + name + "\\";
      head.resize(kAreaFileSize, '\0');
      std::ofstream(drive / "BBS" / area_file, std::ios::binary) << head;
      fs::create_directories(drive / "FILES" / name);
      const std::uint64_t bytes =
          total_bytes * weights[static_cast<std::size_t>(area - 1)] / weight_total;
      write_files_list(drive / "FILES" / name / "FILES.BBS", bytes, lines, totals);
    }
    std::cout << "board: SYSTEM.DEF layout, " << areas << " areas, seed " << seed << "\n"
              << "drive C root: " << drive.string() << " (FBWIDTH_DRIVE_C; input path C:\\BBS)\n"
              << "total bytes: " << totals.bytes << "\n"
              << "lines: " << totals.lines << "\n"
              << "long entries (limit 60): " << totals.long_entries << "\n";
  } catch (const std::exception& failure) {
    std::cerr << "make_board: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
