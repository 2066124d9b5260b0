// SPDX-License-Identifier: MIT
// Runs over FILES.BBS lists published by real boards, when the shared sample folder lies
// beside the project: the counts a sysop reads at the end of the run must be right.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "board.h"

namespace fbwidth::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples =
    fs::path(FBWIDTH_SOURCE_DIR) / ".." / "shared" / "data" / "real-files-bbs";

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(RealFilesLists, CountsOfLinesAndLongEntries) {
  if (!fs::is_directory(kSamples)) GTEST_SKIP() << "no sample FILES.BBS lists at " << kSamples;
  struct Sample {
    const char* file;
    long long lines;
    long long long_entries;
  };
  // Counted independently: lines end at a carriage return (a line feed after it belongs to
  // it), NULs are dropped, and a long entry begins with A to Z and has more than 60
  // characters with codes from 32 to 125.
  const Sample samples[] = {
      {"01-znode3-uploads-cpm.bbs", 220, 186},  // long one-line descriptions
      {"02-enterprise-bbs-c64-gfx.bbs", 296, 47},
      {"03-soundpot-files-p-z.bbs", 286, 272},
      {"04-sourcecd-compsrcs-games-v13.bbs", 29, 8},
      {"05-superhacker-docs-cp866.bbs", 1, 0},  // line feeds only: one line, in Cyrillic
      {"06-edandd-door-cp437.bbs", 5, 0},       // block graphics, no file names
  };
  Board board;
  board.system_def();
  long long all_lines = 0;
  long long all_long = 0;
  int area = 0;
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.file);
    const fs::path path = kSamples / sample.file;
    if (!fs::exists(path)) continue;
    ++area;
    const std::string directory = "REAL/AREA" + std::to_string(area);
    board.def_area(area, "C:\\REAL\\AREA" + std::to_string(area) + "\\");
    board.write(directory + "/FILES.BBS", file_bytes(path));

    Board single;
    single.system_def();
    single.def_area(1, "C:\\LIST\\");
    single.write("LIST/FILES.BBS", file_bytes(path));
    RunResult result = single.run({"-iC:\\BBS", "-oREP.TXT"});
    EXPECT_EQ(result.exit_status, 0);
    const std::string report = single.read("rep.txt");
    EXPECT_NE(
        report.find("# of file entries too long: " + std::to_string(sample.long_entries) +
                    " \r\n# lines in FILES.BBS......: " + std::to_string(sample.lines) + " \r\n"),
        std::string::npos)
        << report.substr(report.size() > 400 ? report.size() - 400 : 0);
    all_lines += sample.lines;
    all_long += sample.long_entries;
  }
  if (area == 0) GTEST_SKIP() << "no sample lists found";
  // All of them as the areas of one board: the counts add up.
  RunResult result = board.run({"-iC:\\BBS", "-oREP.TXT"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_NE(
      result.output.find("# of file entries too long: " + std::to_string(all_long) +
                         " \r\n# lines in FILES.BBS......: " + std::to_string(all_lines) + " \r\n"),
      std::string::npos);
}

}  // namespace
}  // namespace fbwidth::testing
