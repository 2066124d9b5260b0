// SPDX-License-Identifier: MIT
#include "fix_form/list_fix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/list_rewrite_file.h"
#include "support/shown_bytes.h"

namespace fbwidth::fix_form {
namespace {

namespace fs = std::filesystem;
using test_support::shown;

// Runs fix_list on real files in a temporary directory and compares the status, the output and
// error lines, and the bytes left on disk. The fixture makes the directory, named with a random
// number, before a test's body and removes it with its contents afterwards; its helpers take bare
// file names within it. A test writes a list, fixes it through its host path, then reads the files
// back. The last test gives path_for_patch plain strings and needs no files.
class ListFixTest : public ::testing::Test {
 protected:
  ListFixTest()
      : directory_(fs::temp_directory_path() /
                   ("fbwidth-list-fix-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(directory_);
  }
  ~ListFixTest() override { fs::remove_all(directory_); }

  std::string path(const std::string& name) const { return (directory_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // fix_list opens the file. Binary mode keeps carriage returns and line feeds as given.
    std::ofstream(directory_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(directory_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }

  fs::path directory_;
};

// The request of a fix at the limit.
FixRequest at(std::int16_t line_limit, bool diff = false) {
  FixRequest request;
  request.line_limit = line_limit;
  request.diff = diff;
  return request;
}

// At limit 9 the entry of 13 characters breaks after "A.ZIP one", which is exactly 9. The list has
// no continuation lines to copy, so "two" goes under the description, after 6 blanks, and again
// makes 9.
const std::string kList = "-- files\r\nA.ZIP one two\r\nB.ZIP x\r\n";
const std::string kFixed = "-- files\r\nA.ZIP one\r\n      two\r\nB.ZIP x\r\n";

TEST_F(ListFixTest, RewritesTheListAndSaysSo) {
  write("FILES.BBS", kList);
  const ListFixed fixed = fix_list(path("FILES.BBS"), "area/FILES.BBS", at(9));
  EXPECT_EQ(fixed.status, kFixChanged);
  EXPECT_EQ(fixed.output, "area/FILES.BBS: 1 entry wrapped, 1 line added\n");
  EXPECT_TRUE(fixed.errors.empty());
  EXPECT_EQ(shown(read("FILES.BBS")), shown(kFixed));
  EXPECT_EQ(read(platform::ListFile::backup_name("FILES.BBS")), kList);

  // Fixed once, there is nothing more to change.
  const ListFixed again = fix_list(path("FILES.BBS"), "area/FILES.BBS", at(9));
  EXPECT_EQ(again.status, kFixClean);
  EXPECT_EQ(again.output, "");
  // A run that changes nothing must leave the backup alone: made again, it would hold the wrapped
  // list and the original would be lost.
  EXPECT_EQ(read(platform::ListFile::backup_name("FILES.BBS")), kList);
}

TEST_F(ListFixTest, TheDiffWritesNothing) {
  write("FILES.BBS", kList);
  const ListFixed fixed = fix_list(path("FILES.BBS"), "FILES.BBS", at(9, true));
  EXPECT_EQ(fixed.status, kFixChanged);
  // The hunk header counts three old lines and four new ones, and each line keeps its carriage
  // return, without which the diff would not match the list.
  EXPECT_EQ(shown(fixed.output),
            shown("--- FILES.BBS\n+++ FILES.BBS\n@@ -1,3 +1,4 @@\n -- files\r\n-A.ZIP one two\r\n"
                  "+A.ZIP one\r\n+      two\r\n B.ZIP x\r\n"));
  EXPECT_EQ(read("FILES.BBS"), kList);
  // The list is alone in the directory: a diff leaves no backup and no working file behind.
  EXPECT_EQ(names(), std::set<std::string>{"FILES.BBS"});
}

TEST_F(ListFixTest, WhatIsNotDoneIsToldAndGivesStatus2) {
  struct Case {
    const char* what;
    std::string list;
    FixRequest request;
    std::string bytes_after;
    std::vector<std::string> errors;
  };
  // At limit 9 the name LONGNAME.ZIP alone takes 12 characters. In "A.ZIP    one" the name fits,
  // but name and blanks take 5 + 4 = 9, so lines indented that far have no room for text. At limit
  // 0 even the single character A is too long.
  const Case cases[] = {
      {"an entry that cannot be wrapped, beside one that can",
       "LONGNAME.ZIP one\r\nA.ZIP one two\r\n",
       at(9),
       "LONGNAME.ZIP one\r\nA.ZIP one\r\n      two\r\n",
       {"fbwidth: L:1: a long entry left as it is: its file name is longer than the line "
        "limit of 9"}},
      {"a limit below 1",
       "A\r\n",
       at(0),
       "A\r\n",
       {"fbwidth: L:1: a long entry left as it is: the line limit 0 leaves no room for any "
        "line"}},
      {"no room after the file name and its blanks",
       "A.ZIP    one\r\n",
       at(9),
       "A.ZIP    one\r\n",
       {"fbwidth: L:1: a long entry left as it is: its continuation lines would have no room "
        "within the line limit of 9"}},
      {"line feeds without carriage returns",
       "A.ZIP x\nA.ZIP one two\n",
       at(9),
       "A.ZIP x\nA.ZIP one two\n",
       {"fbwidth: L: not rewritten: line 1 holds line feeds without carriage returns (a file "
        "saved by a Linux editor); convert its line ends first: unix2dos L"}},
      {"a line longer than the longest line",
       "A" + std::string(40000, 'x'),
       at(9),
       "A" + std::string(40000, 'x'),
       {"fbwidth: L: not rewritten: a line is longer than 32766 bytes, the longest line the "
        "lists may hold"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("L", c.list);
    EXPECT_EQ(fix_list(path("L"), "L", c.request).errors, c.errors);
    // This second run finds the list as the first one left it. In the first case A.ZIP is already
    // wrapped by then, and the entry that cannot be wrapped is enough to give status 2 again.
    EXPECT_EQ(fix_list(path("L"), "L", c.request).status, kFixTrouble);
    EXPECT_EQ(read("L"), c.bytes_after);
  }
}

TEST_F(ListFixTest, AListThatCannotBeRewrittenIsNamedWithTheReason) {
  write("real.bbs", kList);
  // The target is relative to the link's own directory, so the link reaches real.bbs wherever the
  // tests are run from.
  fs::create_symlink("real.bbs", directory_ / "FILES.BBS");
  const ListFixed fixed = fix_list(path("FILES.BBS"), "FILES.BBS", at(9));
  EXPECT_EQ(fixed.status, kFixTrouble);
  EXPECT_EQ(fixed.errors,
            std::vector<std::string>{"fbwidth: FILES.BBS: not rewritten: it is a symbolic link"});
  EXPECT_EQ(read("real.bbs"), kList);
}

// The match must end at a directory boundary: /srv/bbsx begins with the text /srv/bbs but is not
// below it, so its path stays whole. An empty working directory and a path that is already
// relative change nothing either.
TEST(PathForPatch, BelowTheWorkingDirectoryRelativeToIt) {
  EXPECT_EQ(path_for_patch("/srv/bbs/FILES/A/FILES.BBS", "/srv/bbs"), "FILES/A/FILES.BBS");
  EXPECT_EQ(path_for_patch("/srv/bbs/FILES.BBS", "/"), "srv/bbs/FILES.BBS");
  EXPECT_EQ(path_for_patch("/srv/bbsx/FILES.BBS", "/srv/bbs"), "/srv/bbsx/FILES.BBS");
  EXPECT_EQ(path_for_patch("area/FILES.BBS", "/srv/bbs"), "area/FILES.BBS");
  EXPECT_EQ(path_for_patch("/srv/bbs/FILES.BBS", ""), "/srv/bbs/FILES.BBS");
}

}  // namespace
}  // namespace fbwidth::fix_form
