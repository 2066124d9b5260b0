// SPDX-License-Identifier: MIT
#include "files/name_completion.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "support/code_of.h"
#include "support/fake_file_services.h"

namespace fbwidth::files {
namespace {

using namespace std::literals;

// The completed name text, or "Error <code>" for a name that is refused. The name is also
// completed in the room of the names completed before it (refused ones too), as an open after
// an open completes it, and must come out the same.
std::string completion_of(std::string_view name, platform::FileServices& files) {
  static CompletedName reused;
  CompletedName fresh;
  const std::uint16_t code = failure::code_of([&] { fresh = complete_name(name, files); });
  const std::uint16_t code_in_room = failure::code_of([&] { complete_name(name, files, reused); });
  EXPECT_EQ(code_in_room, code) << "name: " << name;
  if (code != 0) return "Error " + std::to_string(code);
  EXPECT_EQ(reused.name, fresh.name) << "name: " << name;
  EXPECT_EQ(reused.text, fresh.text) << "name: " << name;
  return fresh.text;
}

class NameCompletionTest : public ::testing::Test {
 protected:
  NameCompletionTest() {
    // Drive C is current, in \BBS; drive D is valid, at its root; drive E is invalid.
    files_.set_current_directory('C', "\\BBS");
    files_.add_drive('D');
  }

  platform::FakeFileServices files_;
};

TEST_F(NameCompletionTest, CompletesOrRefusesNames) {
  const std::string long_part(120, 'A');  // shortened to 8 characters
  std::string parts;
  for (int i = 0; i < 13; ++i) parts += "\\AAAAAAAA";
  const std::string at_limit = "C:" + parts + "\\AAAAA.BBB";
  const std::string over_limit = "C:" + parts + "\\AAAAAA.BBB";
  static const struct {
    std::string_view name;
    std::string_view expected;
  } kCases[] = {
      {"", "Error 52"},
      // drive, root and current directory
      {"C:\\BBS\\SYSTEM.BBS", "C:\\BBS\\SYSTEM.BBS"},
      {"c:\\bbs\\system.bbs", "C:\\BBS\\SYSTEM.BBS"},
      {"\\FILES\\FILES.BBS", "C:\\FILES\\FILES.BBS"},
      {"/srv/bbs/files.bbs", "C:\\SRV\\BBS\\FILES.BBS"},
      {"system.bbs", "C:\\BBS\\SYSTEM.BBS"},
      {"NODE1/report.txt", "C:\\BBS\\NODE1\\REPORT.TXT"},
      {"C:", "C:\\BBS"},
      {"C:\\", "C:\\"},
      {"d:files.bbs", "D:\\FILES.BBS"},
      {"E:files.bbs", "Error 68"},
      {"E:\\files.bbs", "E:\\FILES.BBS"},
      {"E:\x01", "Error 64"},
      {"\x01:files.bbs", "Error 64"},
      // ".", ".." and empty parts
      {"C:\\A\\.\\B\\..\\C", "C:\\A\\C"},
      {"..\\REP.TXT", "C:\\REP.TXT"},
      {"..\\..\\REP.TXT", "Error 64"},
      {"C:\\..", "Error 64"},
      {"C:\\A\\..\\..\\B", "Error 64"},
      {"C:\\\\A\\\\\\B\\", "C:\\A\\B"},
      {"C:/A//B/", "C:\\A\\B"},
      // shortening towards 8.3
      {"C:\\LONGBOARDDIR\\README.TEXT", "C:\\LONGBOAR\\README.TEX"},
      {"C:\\files.bbs.orig", "Error 64"},
      {"C:\\NAME.", "C:\\NAME"},
      {"C:\\.HIDDEN", "Error 64"},
      {"C:\\A\\...", "Error 64"},
      // refused characters
      {"C:\\A\x01Z", "Error 64"},
      {"C:\\A\0Z"sv, "Error 64"},
      {"C:\\A\x1f", "Error 64"},
      {"C:\\A\"B", "Error 64"},
      {"C:\\A+B", "Error 64"},
      {"C:\\A,B", "Error 64"},
      {"C:\\A;B", "Error 64"},
      {"C:\\A<B", "Error 64"},
      {"C:\\A=B", "Error 64"},
      {"C:\\A>B", "Error 64"},
      {"C:\\A[B", "Error 64"},
      {"C:\\A]B", "Error 64"},
      {"C:\\A|B", "Error 64"},
      {"C:\\A:B", "Error 64"},
      {"::\\A", "Error 64"},
      {"<:\\A", "Error 64"},
      {"KYBD:", "Error 64"},
      {":A", "Error 64"},
      // wildcards only in the last part
      {"C:\\FILES\\*.BBS", "Error 64"},
      {"C:\\FILES\\FILE?.BBS", "Error 64"},
      {"C:\\FILES*\\", "Error 64"},
      {"C:\\AREA?\\FILES.BBS", "C:\\AREA?\\FILES.BBS"},
      // blanks and bytes 128 to 255 pass unchanged
      {"C:\\MY FILES\\a b", "C:\\MY FILES\\A B"},
      {"C:\\\x8e\xe9t\xff", "C:\\\x8e\xe9T\xff"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(completion_of(c.name, files_), c.expected) << "name: " << c.name;
  }

  // The length limit counts the completed name with its shortened parts.
  EXPECT_EQ(at_limit.size(), kLongestCompletedName);
  EXPECT_EQ(completion_of(at_limit, files_), at_limit);
  EXPECT_EQ(completion_of(over_limit, files_), "Error 64");
  // Written long, the parts are shortened before they are counted.
  EXPECT_EQ(completion_of("C:" + parts + "\\AAAAA.BBBBBBBB", files_), at_limit);
  EXPECT_EQ(completion_of("C:\\" + long_part + "\\X", files_), "C:\\AAAAAAAA\\X");
}

TEST_F(NameCompletionTest, KeepsEachPartAsWrittenAndShortened) {
  const CompletedName completed = complete_name("d:\\LongBoardDir\\files.bbs", files_);
  EXPECT_EQ(completed.name.drive, 'D');
  ASSERT_EQ(completed.name.parts.size(), 2u);
  EXPECT_EQ(completed.name.parts[0], (platform::NamePart{"LONGBOARDDIR", "LONGBOAR"}));
  EXPECT_EQ(completed.name.parts[1], (platform::NamePart{"FILES.BBS", "FILES.BBS"}));
}

TEST_F(NameCompletionTest, CompletesTheCurrentDirectoryLikeTheRestOfTheName) {
  // The host names the current directory as it writes it; it is upper-cased, shortened
  // and refused like a name typed from the root.
  files_.set_current_directory('C', "\\srv\\bbs-files\\node1");
  EXPECT_EQ(completion_of("files.bbs", files_), "C:\\SRV\\BBS-FILE\\NODE1\\FILES.BBS");
  files_.set_current_directory('C', "\\home\\sysop\\.board");
  EXPECT_EQ(completion_of("files.bbs", files_), "Error 64");
  files_.set_current_directory('C', "\\srv\\c++");
  EXPECT_EQ(completion_of("files.bbs", files_), "Error 64");
  files_.set_current_directory('C', "\\srv\\a:b");
  EXPECT_EQ(completion_of("files.bbs", files_), "Error 64");
  EXPECT_EQ(completion_of("\\files.bbs", files_), "C:\\FILES.BBS");
}

// The words standard error gives for each kind of refusal; a name that is completed, or
// refused with another code, has none.
TEST_F(NameCompletionTest, SaysWhyANameIsRefused) {
  std::string parts;
  for (int i = 0; i < 13; ++i) parts += "\\AAAAAAAA";
  const std::string over_limit = "C:" + parts + "\\AAAAAA.BBB";
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {"C:\\BBS\\SYSTEM.BBS", ""},
      {"E:files.bbs", ""},  // code 68: the current directory of drive E cannot be had
      {"C:\\A+B", "it holds the character +, which a DOS name cannot hold"},
      {"C:\\A\x01Z", "it holds the control character 1, which a DOS name cannot hold"},
      {"C:\\A:B", "it holds a colon other than after the drive letter"},
      {"..\\..\\REP.TXT", "its .. goes above the root of the drive"},
      {"C:\\files.bbs.orig", "a part begins with a dot or holds more than one dot: FILES.BBS.ORIG"},
      {"C:\\.HIDDEN", "a part begins with a dot or holds more than one dot: .HIDDEN"},
      {"C:\\FILES\\*.BBS", "its last part holds a wildcard: *.BBS"},
      {over_limit, "completed, it is longer than 129 characters: " + over_limit},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal_reason(c.name, files_), c.reason) << "name: " << c.name;
  }
  files_.set_current_directory('C', "\\srv\\c++");
  EXPECT_EQ(refusal_reason("files.bbs", files_),
            "the current directory holds a character a DOS name cannot hold: \\srv\\c++");
}

TEST_F(NameCompletionTest, UnobtainableCurrentDirectoryIsDeviceUnavailable) {
  files_.fail_current_directory('C', {platform::kDosGeneralFailure, 0});
  EXPECT_EQ(completion_of("REPORT.TXT", files_), "Error 68");
  EXPECT_EQ(completion_of("C:\\REPORT.TXT", files_), "C:\\REPORT.TXT");
}

}  // namespace
}  // namespace fbwidth::files
