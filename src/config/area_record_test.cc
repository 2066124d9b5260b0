// SPDX-License-Identifier: MIT
#include "config/area_record.h"

#include <gtest/gtest.h>

#include <string>

namespace fbwidth::config {
namespace {

// Checks the naming of configuration files and the way from an area record's bytes to a files-list
// path, using only strings in memory. Tables of cases run through area_file_name and
// is_configuration_file_name for the names. For the records, head_with_path builds a head that
// path_text, directory_of and usable_directory then take apart in that order. The tests share no
// state, so each can run alone.
TEST(AreaFileName, NumberTextAndExtensionFollowTheLayout) {
  struct Case {
    LayoutDescriptor layout;
    std::int16_t area;
    const char* input_path;
    const char* expected;
  };
  const Case cases[] = {
      {bbs_layout(), 5, "C:\\BBS", "C:\\BBS\\system5.bbs"},
      {bbs_layout(), 7, "C:\\BBS", "C:\\BBS\\system7.bbs"},
      {bbs_layout(), 99, "C:\\BBS", "C:\\BBS\\system99.bbs"},
      {def_layout(), 1, "C:\\BBS", "C:\\BBS\\system01.dat"},
      {def_layout(), 10, "C:\\BBS", "C:\\BBS\\system0A.dat"},
      {def_layout(), 16, "C:\\BBS", "C:\\BBS\\system10.dat"},
      {def_layout(), 26, "C:\\BBS", "C:\\BBS\\system1A.dat"},
      {def_layout(), 255, "C:\\BBS", "C:\\BBS\\systemFF.dat"},
      // The input path is used unchanged: a trailing backslash doubles.
      {def_layout(), 1, "C:\\BBS\\", "C:\\BBS\\\\system01.dat"},
      {bbs_layout(), 3, "C:", "C:\\system3.bbs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(area_file_name(c.input_path, c.layout, c.area), c.expected)
        << c.input_path << " area " << c.area;
  }
}

TEST(Layouts, DescriptorsAndProbeNames) {
  // The parentheses around each braced descriptor are needed: without them the macro would take
  // its commas as separators between arguments.
  EXPECT_EQ(bbs_layout(), (LayoutDescriptor{103, 99, 165, ".bbs"}));
  EXPECT_EQ(def_layout(), (LayoutDescriptor{110, 255, 131, ".dat"}));
  // Record offset + 20: 165 + 20 = 185 here, and 131 + 20 = 151 for the other layout.
  EXPECT_EQ(required_head_size(bbs_layout()), 185);
  EXPECT_EQ(required_head_size(def_layout()), 151);
  EXPECT_EQ(system_bbs_probe_name("C:\\BBS"), "C:\\BBS\\system.bbs");
  EXPECT_EQ(system_def_probe_name("C:\\BBS\\"), "C:\\BBS\\\\system.def");
  EXPECT_EQ(system_bbs_probe_name("C:"), "C:\\system.bbs");
}

// A record head of the SYSTEM.DEF layout with the given bytes at the path field.
std::string head_with_path(const std::string& path_bytes) {
  // 130 filler bytes put the path at 1-based position 131, the record offset of this layout.
  std::string head(130, 'x');
  head += path_bytes;
  // A short path is padded with NULs up to the required head size, so its text ends at the first
  // of them; a path over 21 bytes gets no padding and ends with the head.
  if (head.size() < 151) head.resize(151, '\0');
  return head;
}

TEST(AreaFileName, ConfigurationFileNames) {
  struct Case {
    const char* name;
    bool configuration;
  };
  // The refused names sit just outside the rules: 100 is above the limit of 99, numbering starts
  // at 1 and not 0, and a .dat name needs two digits.
  const Case cases[] = {
      {"SYSTEM.BBS", true},     {"system.def", true},       {"System01.dat", true},
      {"SYSTEMFF.DAT", true},   {"system99.bbs", true},     {"system7.bbs", true},
      {"system100.bbs", false}, {"system00.dat", false},    {"system1.dat", false},
      {"files.bbs", false},     {"system.bbs.orig", false}, {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_configuration_file_name(c.name), c.configuration) << c.name;
  }
}

TEST(AreaRecord, DirectoryFromThePathText) {
  using namespace std::string_literals;
  struct Case {
    std::string path_bytes;
    std::string expected_directory;
    bool usable;
  };
  // The s suffix keeps the bytes after an embedded NUL; a plain literal turned into a string would
  // stop there, and the cases with trailing bytes would test nothing.
  const Case cases[] = {
      {"C:\\FILES\\AREA7\\"s, "C:\\FILES\\AREA7\\", true},
      {"C:\\\0\0\0\0"s, "C:\\", true},
      {"FILES"s, "F", false},
      {"C:FILES"s, "C", false},
      {"\\FILES\\"s, "\\FILES\\", true},
      {"\\X"s, "\\", false},
      {"AB\\"s, "AB\\", true},
      {""s, "", false},
      // A directory longer than 21 characters is used whole.
      {"C:\\BBS\\FILES\\UPLOADS\\NEW\\"s, "C:\\BBS\\FILES\\UPLOADS\\NEW\\", true},
      // Bytes after the terminating NUL are not part of the path.
      {"C:\\FILES\\\0GARBAGE\\MORE\\"s, "C:\\FILES\\", true},
      {"C:\\FILES\\README.TXT\0\\"s, "C:\\FILES\\", true},
  };
  for (const Case& c : cases) {
    // The head needs a name of its own: the directory is a view into it and would dangle if the
    // head were a temporary.
    const std::string head = head_with_path(c.path_bytes);
    const std::string_view directory = directory_of(path_text(head, def_layout()));
    EXPECT_EQ(directory, c.expected_directory) << c.path_bytes;
    EXPECT_EQ(usable_directory(directory), c.usable) << c.path_bytes;
  }
}

TEST(AreaRecord, PathTextStopsAtFiftyBytes) {
  // 3 + 45 + 1 = 49 bytes up to the second backslash, then 9 more, 58 in all. The cut at 50 keeps
  // only the "A" of the last part, so the directory falls back to the first 49.
  const std::string path = "C:\\" + std::string(45, 'D') + "\\" + "ABCDEFGH\\";
  const std::string head = head_with_path(path);
  EXPECT_EQ(path_text(head, def_layout()), path.substr(0, 50));
  EXPECT_EQ(directory_of(path_text(head, def_layout())), path.substr(0, 49));
}

TEST(AreaRecord, FilesListPathAndDriveCheck) {
  EXPECT_EQ(files_list_path("C:\\FILES\\AREA7\\"), "C:\\FILES\\AREA7\\files.bbs");
  EXPECT_TRUE(has_drive_colon("C:\\files.bbs"));
  EXPECT_FALSE(has_drive_colon("\\FILES\\files.bbs"));
  EXPECT_FALSE(has_drive_colon("FILES\\files.bbs"));
}

}  // namespace
}  // namespace fbwidth::config
