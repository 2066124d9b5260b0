// SPDX-License-Identifier: MIT
#include "platform/drive_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace fbwidth::platform {
namespace {

// Checks path normalisation, drive-letter lookup and the building of a drive table. The plain
// tests use literal paths and tables made in memory. The fixture tests go through real environment
// variables: the fixture clears all 26, a test sets those it needs, and only then is the table
// built from them. Roots that depend on where the test runs are computed with absolute_directory,
// so those checks lean on the literal cases here.
TEST(AbsoluteDirectory, MakesDirectoriesAbsoluteAndNormal) {
  struct Case {
    const char* directory;
    const char* base;
    const char* expected;
  };
  // A ".." at the root stays there: "a/../../.." from "/work" goes /work/a, /work, /, and the last
  // ".." has nothing left to remove.
  static const Case kCases[] = {
      {"", "/work", ""},
      {"/srv/bbs", "/work", "/srv/bbs"},
      {"/srv/bbs/", "/work", "/srv/bbs"},
      {"//srv//bbs/./", "/work", "/srv/bbs"},
      {"/", "/work", "/"},
      {"///", "/work", "/"},
      {"board", "/work/tests", "/work/tests/board"},
      {"./board/", "/work", "/work/board"},
      {"../boards", "/work/tests", "/work/boards"},
      {"a/../../..", "/work", "/"},
      {"/srv/../..", "/work", "/"},
      {".", "/", "/"},
      {"board", "", ""},
      {"board", "relative", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(absolute_directory(c.directory, c.base), c.expected)
        << "directory \"" << c.directory << "\" from \"" << c.base << "\"";
  }
}

TEST(DriveTable, RootOfADriveLetterInEitherCase) {
  DriveTable table;
  table.roots['D' - 'A'] = "/srv/d";
  EXPECT_EQ(table.root('D'), "/srv/d");
  EXPECT_EQ(table.root('d'), "/srv/d");
  // A valid letter without a root gives the same empty string as a character that is no drive. '@'
  // and '[' stand just before 'A' and just after 'Z' in ASCII, so they catch a range check that is
  // off by one.
  EXPECT_EQ(table.root('E'), "");
  EXPECT_EQ(table.root('@'), "");
  EXPECT_EQ(table.root('['), "");
  EXPECT_EQ(table.root('\0'), "");
}

// Sets FBWIDTH_DRIVE_* for one test and puts the variables back afterwards.
class DriveEnvironment : public ::testing::Test {
 protected:
  DriveEnvironment() {
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
      const char* value = std::getenv(variable(drive).c_str());
      // Copied into a string before the variable is removed, as getenv's pointer need not outlive
      // that. An unset variable is kept apart from an empty one, so each can be put back as it
      // was.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(variable(drive).c_str());
    }
  }
  ~DriveEnvironment() override {
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
      const std::optional<std::string>& value = saved_[static_cast<std::size_t>(drive - 'A')];
      if (value) {
        ::setenv(variable(drive).c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(variable(drive).c_str());
      }
    }
  }
  static std::string variable(char drive) { return std::string("FBWIDTH_DRIVE_") + drive; }
  static void set(char drive, const char* value) { ::setenv(variable(drive).c_str(), value, 1); }

  static std::string working_directory() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
  }

 private:
  // One entry per letter, pushed in order from A, so the destructor finds a drive's value at drive
  // - 'A'.
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(DriveEnvironment, DriveCIsTheHostRootWhenNotSet) {
  DriveTable table = DriveTable::from_environment();
  EXPECT_EQ(table.current_drive, 'C');
  EXPECT_EQ(table.root('C'), "/");
  EXPECT_EQ(table.working_directory, absolute_directory(working_directory(), ""));
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    if (drive != 'C') {
      EXPECT_EQ(table.root(drive), "") << "drive " << drive;
    }
  }
}

TEST_F(DriveEnvironment, AnEmptyVariableCountsAsNotSet) {
  set('C', "");
  set('D', "");
  DriveTable table = DriveTable::from_environment();
  EXPECT_EQ(table.root('C'), "/");
  EXPECT_EQ(table.root('D'), "");
}

TEST_F(DriveEnvironment, VariablesNameTheRoots) {
  set('C', "/srv/bbs/");
  set('A', "/media/floppy");
  set('Z', "boards/../board");
  DriveTable table = DriveTable::from_environment();
  EXPECT_EQ(table.root('C'), "/srv/bbs");
  EXPECT_EQ(table.root('A'), "/media/floppy");
  // "boards/../board" folds to "board" before the comparison: from /work both sides give
  // /work/board.
  EXPECT_EQ(table.root('Z'), absolute_directory("board", working_directory()));
  EXPECT_EQ(table.root('B'), "");
}

}  // namespace
}  // namespace fbwidth::platform

namespace fbwidth::platform {
namespace {

// A private drive for a host directory: a root set by letter, and the last letter without
// a root found from Z down.
TEST(DriveTable, SetsARootAndFindsTheLastFreeDrive) {
  DriveTable table;
  table.working_directory = "/work";
  EXPECT_EQ(table.free_drive(), 'Z');
  table.set_root('z', "boards/one/");
  EXPECT_EQ(table.root('Z'), "/work/boards/one");
  EXPECT_EQ(table.free_drive(), 'Y');
  // Z already has its root, so filling A to Y leaves no drive free.
  for (char drive = 'A'; drive <= 'Y'; ++drive) table.set_root(drive, "/srv");
  EXPECT_EQ(table.free_drive(), std::nullopt);
  table.set_root('1', "/x");  // no drive: nothing changes
  EXPECT_EQ(table.free_drive(), std::nullopt);
}

TEST(DriveIndex, PlacesEachDriveLetterInEitherCase) {
  // The neighbours of both letter ranges are tried. 0xC3 is 'C' (0x43) with the high bit set, and
  // negative where char is signed: it must not pass for drive C.
  static const struct {
    char drive;
    std::optional<std::size_t> index;
  } kCases[] = {
      {'A', 0},
      {'a', 0},
      {'C', 2},
      {'c', 2},
      {'Z', 25},
      {'z', 25},
      {'@', std::nullopt},
      {'[', std::nullopt},
      {'`', std::nullopt},
      {'{', std::nullopt},
      {'1', std::nullopt},
      {'\0', std::nullopt},
      {static_cast<char>(0xC3), std::nullopt},
  };
  for (const auto& c : kCases) {
    // Printed as a number, since some cases are not printable characters.
    EXPECT_EQ(drive_index(c.drive), c.index) << "drive " << static_cast<int>(c.drive);
  }
}

}  // namespace
}  // namespace fbwidth::platform
