// SPDX-License-Identifier: MIT
#include "list_form/list_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_board.h"

namespace fbwidth::list_form {
namespace {

// A board in the fake file services, listed as the list form lists it.
struct FakeBoard : platform::FakeBoardHost {
  // The list form's run over C:\\BBS (given as /srv/bbs/BBS), its lines to `listing`.
  int list(platform::Terminal& listing, std::int16_t limit = 60) {
    platform::Platform host = platform();
    return run_list_job(
        host,
        ListJob{"", {"--list", "C:\\BBS", "/srv/bbs/BBS", "", 0}, limit, &listing, {}, nullptr});
  }
  // The list form's run over one files list given by its host path.
  int list_one(const std::string& host_path, platform::Terminal& listing, std::int16_t limit = 60) {
    platform::Platform host = platform();
    return run_list_job(
        host, ListJob{host_path, {"--list", "", host_path, "", 0}, limit, &listing, {}, nullptr});
  }
};

TEST(ListForm, AReadFailureEndsOnlyItsOwnFilesList) {
  static const struct {
    const char* description;
    std::int64_t fails_from;  // the read requests of area 4's list fail from this byte on
    int lines_read;           // the lines of area 4 listed before the failure
  } kCases[] = {
      {"at its first read", 0, 0},
      {"inside a line", 6450, 101},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.description);
    FakeBoard board;
    const std::vector<std::string> entries = board.long_entry_areas(6, 300);
    board.files.set_read_piece(100);
    board.files.fail_reads("C:\\F4\\FILES.BBS", {platform::kDosReadFault, 0}, c.fails_from);
    platform::FakeTerminal listing;
    EXPECT_EQ(board.list(listing), kListTrouble);

    std::string expected;
    for (int area = 1; area <= 6; ++area) {
      const auto first = entries.begin() + (area - 1) * 300;
      const int listed = area == 4 ? c.lines_read : 300;
      for (int line = 0; line < listed; ++line) {
        expected += "/fake/C/F" + std::to_string(area) + "/FILES.BBS:" + std::to_string(line + 1) +
                    ":61: 62 > 60: " + first[line] + "\n";
      }
    }
    EXPECT_EQ(listing.output(), expected);
    EXPECT_FALSE(board.files.exists("C:\\REP.TXT"));
    EXPECT_EQ(board.files.open_handles(), 0u);
    ASSERT_EQ(board.standard_error.lines().size(), 1u);
    EXPECT_EQ(
        board.standard_error.lines()[0].rfind("fbwidth: area 4: cannot read the files list ", 0),
        0u)
        << board.standard_error.lines()[0];
  }
}

// The exit status of the list form: clean, long entries listed, an area not read.
TEST(ListForm, ExitStatusSaysWhatWasFound) {
  static const struct {
    const char* description;
    const char* list;  // area 1's files list; nullptr: none
    int status;
  } kCases[] = {
      {"no long entry", "short\r\n", kListClean},
      {"a long entry", "A234567\r\n", kListFound},
      {"no files list", nullptr, kListTrouble},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.description);
    FakeBoard board;
    board.area(1, "C:\\F1\\");
    if (c.list != nullptr) board.files.add_file("C:\\F1\\FILES.BBS", c.list);
    platform::FakeTerminal listing;
    EXPECT_EQ(board.list(listing, 5), c.status);
    EXPECT_FALSE(board.files.exists("C:\\REP.TXT"));
  }
}

}  // namespace
}  // namespace fbwidth::list_form
