// SPDX-License-Identifier: MIT
#include "run/diagnostics.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "files/channels.h"
#include "support/fake_file_services.h"
#include "support/fake_platform.h"

namespace fbwidth::run {
namespace {

using failure::Step;
using platform::FakeFileServices;

// The names as a form of the system gives them.
class PlainTelling final : public Telling {
 public:
  std::string configuration_place(std::string_view input_path) const override {
    return "the input path " + std::string(input_path);
  }
  std::string drive_c_example() const override { return "FBWIDTH_DRIVE_C=$PWD fbwidth ..."; }
};

// Standard error of a run over the fake's files: the channels tell it their opens, and the
// failures their requests raise are handed to it.
struct Told {
  FakeFileServices files;
  files::Channels channels{files};
  platform::FakeStandardError standard_error;
  RunState state;
  FilesListAtHand files_list;
  PlainTelling telling;
  Diagnostics diagnostics{files, channels, standard_error, state, files_list, telling};

  Told() {
    channels.watch_opens(&diagnostics);
    state.options.input_path = "C:\\BBS";
  }

  // Runs the requests; the failure they raise is the one raised at the step.
  void raise(Step step, const std::function<void()>& requests) {
    try {
      requests();
      ADD_FAILURE() << "no failure raised";
    } catch (const failure::Failure& failure) {
      diagnostics.failure_raised(step, failure);
    }
  }
};

// The line told for the failure that ends a run: what was asked of which file, by the name
// given, the host path and reason where the request reached the host, else a reason of its
// own.
TEST(Diagnostics, TheFailureThatEndsARunSaysWhatItWasAbout) {
  struct Case {
    const char* name;
    std::function<void(Told&)> requests;
    std::string told;
  };
  const Case cases[] = {
      {"a report write",
       [](Told& t) {
         t.channels.open("a", 3, "C:\\REP.TXT", kReportFile);
         t.files.fail_writes("C:\\REP.TXT", {29, 0});
         t.channels.write(3, std::string(600, 'x'));
       },
       "fbwidth: cannot write the report file C:\\REP.TXT (/fake/C/REP.TXT): DOS error 29/0"},
      {"a read of the files list",
       [](Told& t) {
         t.files.fail_reads("C:\\F\\FILES.BBS", {30, 0});
         t.channels.open("i", 2, "C:\\F\\files.bbs", kFilesList);
         t.channels.read_line(2);
       },
       "fbwidth: cannot read the files list C:\\F\\files.bbs (/fake/C/F/FILES.BBS): DOS error "
       "30/0"},
      {"the close of the report",
       [](Told& t) {
         t.channels.open("a", 3, "C:\\REP.TXT", kReportFile);
         t.channels.write(3, "x");
         t.files.fail_writes("C:\\REP.TXT", {29, 0});
         t.channels.close(3);
       },
       "fbwidth: cannot write the report file C:\\REP.TXT (/fake/C/REP.TXT): DOS error 29/0"},
      {"the open of the area file",
       [](Told& t) {
         t.files.fail_open("C:\\BBS\\SYSTEM01.DAT", {5, 0});
         t.channels.open("i", 1, "C:\\BBS\\system01.dat", kAreaFile);
       },
       "fbwidth: cannot open the area file C:\\BBS\\system01.dat (/fake/C/BBS/SYSTEM01.DAT): DOS "
       "error 5/0"},
      {"an area file shorter than its record",
       [](Told& t) {
         t.channels.open("i", 1, "C:\\BBS\\system01.dat", kAreaFile);
         t.channels.read_characters(1, 20);
       },
       "fbwidth: cannot read the area file C:\\BBS\\system01.dat (/fake/C/BBS/SYSTEM01.DAT): the "
       "file ends after 0 of the 20 bytes read"},
      {"a line past the longest",
       [](Told& t) {
         t.files.add_file("C:\\F\\FILES.BBS", std::string(40000, 'x') + "\r\n");
         t.channels.open("i", 2, "C:\\F\\files.bbs", kFilesList);
         t.channels.read_line(2);
       },
       "fbwidth: cannot read the files list C:\\F\\files.bbs: a line runs past 32766 bytes "
       "without a carriage return"},
      {"a refused name",
       [](Told& t) { t.channels.open("a", 3, "C:\\OUT\\..\\..\\REP.TXT", kReportFile); },
       "fbwidth: cannot open the report file C:\\OUT\\..\\..\\REP.TXT: its .. goes above the "
       "root of the drive"},
      {"a failure that says nothing of itself",
       [](Told&) { throw failure::Failure(failure::kOutOfStringSpace); },
       "fbwidth: error 14 in line # 810: Out of string space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Told t;
    t.files.add_file("C:\\F\\FILES.BBS", "x\r\n");
    t.files.add_file("C:\\BBS\\SYSTEM01.DAT", "");
    // A request that failed before is not this failure's.
    EXPECT_THROW(t.channels.open("i", 4, "C:\\GONE.TXT", kFilesList), failure::Failure);
    t.raise(Step::k810, [&] { c.requests(t); });
    t.diagnostics.run_ended(Ending::kStopped, 1, 0, true);
    EXPECT_EQ(t.standard_error.lines(), std::vector<std::string>{c.told});
  }
}

// The areas: a line for each area the trap passed over for its files list, none for a
// missing area file; the drive hint once per drive; the no-area hint at the end when no
// area was scanned; nothing more about a run that a signal ended.
TEST(Diagnostics, AreasNotScannedAndTheirHints) {
  Told t;
  const auto pass_over = [&](char drive, int area) {
    t.files_list = {area, std::string{drive, ':'} + "\\F\\files.bbs", ""};
    t.raise(Step::k800, [&] { t.channels.open("i", 2, t.files_list.dos_name, kFilesList); });
    t.diagnostics.area_skipped();
  };
  // Area 1 has no area file: nothing is told.
  t.raise(Step::k680, [&] { t.channels.open("i", 1, "C:\\BBS\\system01.dat", kAreaFile); });
  EXPECT_EQ(t.standard_error.lines(), std::vector<std::string>{});

  pass_over('D', 2);
  pass_over('D', 3);
  pass_over('C', 4);
  t.diagnostics.run_ended(Ending::kNormal, 0, 3, true);
  EXPECT_EQ(
      t.standard_error.lines(),
      (std::vector<std::string>{
          "fbwidth: area 2: cannot open the files list D:\\F\\files.bbs: drive D: has no host "
          "directory",
          "fbwidth: hint: drive D: has no host directory: set FBWIDTH_DRIVE_D to the directory "
          "that stands for it, such as FBWIDTH_DRIVE_D=/srv/bbs/d",
          "fbwidth: area 3: cannot open the files list D:\\F\\files.bbs: drive D: has no host "
          "directory",
          "fbwidth: area 4: cannot open the files list C:\\F\\files.bbs (/fake/C/F/FILES.BBS): "
          "DOS error 3/0",
          "fbwidth: hint: no area could be scanned. The area files name their directories on "
          "the board's drives (C:\\FILES\\...), and drive C: is the host directory /fake/C. For "
          "a board copied to /srv/bbs: cd /srv/bbs; FBWIDTH_DRIVE_C=$PWD fbwidth ..."}));

  // An area passed over for want of descriptors says so; drive C is not the cause.
  Told few_descriptors;
  few_descriptors.files_list = {1, "C:\\F\\files.bbs", ""};
  failure::About about;
  about.verb = "open";
  about.subject = std::string(kFilesList);
  about.name = "C:\\F\\files.bbs";
  about.reason = "Too many open files (the descriptor limit, ulimit -n, is 5)";
  few_descriptors.raise(Step::k800, [&] { throw failure::Failure(failure::kTooManyFiles, about); });
  few_descriptors.diagnostics.area_skipped();
  few_descriptors.diagnostics.run_ended(Ending::kNormal, 0, 1, true);
  EXPECT_EQ(
      few_descriptors.standard_error.lines(),
      std::vector<std::string>{"fbwidth: area 1: cannot open the files list C:\\F\\files.bbs: "
                               "Too many open files (the descriptor limit, ulimit -n, is 5)"});

  Told stopped;
  stopped.files_list = {2, "C:\\F\\files.bbs", ""};
  stopped.raise(Step::k800, [&] { stopped.channels.open("i", 2, "C:\\F\\files.bbs", kFilesList); });
  stopped.diagnostics.area_skipped();
  stopped.diagnostics.run_ended(Ending::kSignal, 0, 1, true);
  EXPECT_EQ(stopped.standard_error.lines().size(), 1u) << "only the area's own line";
}

}  // namespace
}  // namespace fbwidth::run
