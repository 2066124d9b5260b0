// SPDX-License-Identifier: MIT
#include "run/diagnostics.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "failure/error_codes.h"
#include "run/run.h"
#include "support/fake_file_services.h"
#include "support/fake_platform.h"

namespace fbwidth::run {
namespace {

using failure::Step;
using platform::DosName;
using platform::DosStatus;
using platform::FakeFileServices;
using platform::Handle;

// The run's names as the steps leave them.
RunState board_state() {
  RunState state;
  state.options.input_path = "C:\\BBS";
  state.options.output_path = "C:\\REP.TXT";
  state.probe_name = "C:\\BBS\\system.bbs";
  state.area_file_name = "C:\\BBS\\system01.dat";
  state.files_list_path = "C:\\F\\files.bbs";
  state.area_number = 1;
  state.option_tokens = {"-IC:\\BBS", "-OC:\\REP.TXT", "-L99999"};
  return state;
}

DosName name_of(std::initializer_list<const char*> parts, char drive = 'C') {
  DosName name;
  name.drive = drive;
  for (const char* part : parts) name.parts.push_back({part, part});
  return name;
}

// An open handle on a file of the fake.
Handle opened(FakeFileServices& files, std::initializer_list<const char*> parts) {
  Handle handle = -1;
  EXPECT_TRUE(files
                  .open(name_of(parts), platform::Access::kReadWrite,
                        platform::Sharing::kCompatibility, handle)
                  .ok());
  return handle;
}

// The line told for the failure that ends a run: what was being done at the step (a write
// request is always the report file's), on which DOS name, the host path and reason when
// the failure reached the host in this step, else the reason of its own.
TEST(Diagnostics, TheFailureThatEndsARun) {
  struct Case {
    const char* name;
    std::function<void(FakeFileServices&)> host;  // the requests made during the step
    Step step;
    std::uint16_t code;
    std::string told;
  };
  const auto nothing = [](FakeFileServices&) {};
  const Case cases[] = {
      {"a report write while scanning",
       [](FakeFileServices& files) {
         const Handle handle = opened(files, {"REP.TXT"});
         files.fail_writes("C:\\REP.TXT", {29, 0});
         std::size_t written = 0;
         files.write(handle, "x", 1, written);
       },
       Step::k930, failure::kPathFileAccessError,
       "fbwidth: cannot write the report file C:\\REP.TXT (/fake/C/REP.TXT): DOS error 29/0"},
      {"a read of the files list",
       [](FakeFileServices& files) {
         const Handle handle = opened(files, {"F", "FILES.BBS"});
         files.fail_reads("C:\\F\\FILES.BBS", {30, 0});
         char byte;
         std::size_t got = 0;
         files.read(handle, &byte, 1, got);
       },
       Step::k820, failure::kPathFileAccessError,
       "fbwidth: cannot read the files list C:\\F\\files.bbs (/fake/C/F/FILES.BBS): DOS error "
       "30/0"},
      {"the close of the report at the end of the run",
       [](FakeFileServices& files) {
         const Handle handle = opened(files, {"REP.TXT"});
         files.fail_closes("C:\\REP.TXT", {29, 0});
         files.close(handle);
       },
       Step::k1050, failure::kPathFileAccessError,
       "fbwidth: cannot write the report file C:\\REP.TXT (/fake/C/REP.TXT): DOS error 29/0"},
      {"the open of the area file",
       [](FakeFileServices& files) {
         files.fail_open("C:\\BBS\\SYSTEM01.DAT", {5, 0});
         Handle handle = -1;
         files.open(name_of({"BBS", "SYSTEM01.DAT"}), platform::Access::kRead,
                    platform::Sharing::kCompatibility, handle);
       },
       Step::k680, failure::kPathFileAccessError,
       "fbwidth: cannot open the area file C:\\BBS\\system01.dat (/fake/C/BBS/SYSTEM01.DAT): DOS "
       "error 5/0"},
      {"an area file shorter than its record", nothing, Step::k690, failure::kInputPastEndOfFile,
       "fbwidth: cannot read the area file C:\\BBS\\system01.dat: Input past end of file"},
      {"a line past the longest", nothing, Step::k820, failure::kIllegalFunctionCall,
       "fbwidth: cannot read the files list C:\\F\\files.bbs: a line runs past 32766 bytes "
       "without a carriage return"},
      {"the line limit", nothing, Step::k390, failure::kOverflow,
       "fbwidth: cannot take the line limit from the command line: Overflow: the line limit "
       "'99999' lies outside the range from -32768 to 32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileServices files;
    files.add_file("C:\\REP.TXT", "");
    files.add_file("C:\\F\\FILES.BBS", "x\r\n");
    files.add_file("C:\\BBS\\SYSTEM01.DAT", "");
    platform::FakeStandardError standard_error;
    Diagnostics diagnostics(files, standard_error, "");
    const RunState state = board_state();
    // A request that failed in an earlier step is not this failure's.
    Handle handle = -1;
    files.open(name_of({"GONE.TXT"}), platform::Access::kRead, platform::Sharing::kCompatibility,
               handle);
    diagnostics.step_done(Step::k580, Step::k590, state);
    c.host(files);
    diagnostics.failure_raised(c.step, c.code, state);
    diagnostics.run_ended(kExitStopped, state);
    EXPECT_EQ(standard_error.lines(), std::vector<std::string>{c.told});
  }
}

// A refused name says why; the DOS name is the one the step was opening.
TEST(Diagnostics, ARefusedNameSaysWhy) {
  FakeFileServices files;
  platform::FakeStandardError standard_error;
  Diagnostics diagnostics(files, standard_error, "");
  RunState state = board_state();
  state.options.output_path = "C:\\OUT\\..\\..\\REP.TXT";
  diagnostics.failure_raised(Step::k580, failure::kBadFileName, state);
  diagnostics.run_ended(kExitStopped, state);
  EXPECT_EQ(
      standard_error.lines(),
      std::vector<std::string>{"fbwidth: cannot open the report file C:\\OUT\\..\\..\\REP.TXT: "
                               "its .. goes above the root of the drive"});
}

// A relative report file while the working directory lies off drive C: it starts at the
// drive's root, and the line says where it went; nothing when the working directory is on
// the drive, or the path starts at the root anyway.
TEST(Diagnostics, WhereARelativeReportFileWent) {
  struct Case {
    const char* working_directory;
    const char* tail;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"/home/sysop",
       "-iC:\\BBS -oreport.txt",
       {"fbwidth: the report file REPORT.TXT went to /fake/C/REPORT.TXT: the working directory "
        "/home/sysop is not on drive C: (FBWIDTH_DRIVE_C=/fake/C), so a relative path starts at "
        "the drive's root"}},
      {"/fake/C", "-iC:\\BBS -oreport.txt", {}},
      {"/fake/C/BBS", "-iC:\\BBS -oreport.txt", {}},
      {"/home/sysop", "-iC:\\BBS -o/report.txt", {}},
      {"/home/sysop", "-iC:\\BBS -oC:\\report.txt", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.working_directory) + " " + c.tail);
    FakeFileServices files;
    files.add_file("C:\\REPORT.TXT", "");
    files.set_working_directory(c.working_directory);
    platform::FakeStandardError standard_error;
    Diagnostics diagnostics(files, standard_error, c.tail);
    RunState state = board_state();
    state.options.output_path = "REPORT.TXT";
    diagnostics.step_done(Step::k580, Step::k590, state);
    EXPECT_EQ(standard_error.lines(), c.told);
  }
}

// The areas: a line for each area the trap passed over for its files list, none for a
// missing area file; the drive hint once per drive; the no-area hint at the end when no
// area was scanned; nothing at all about a run that a signal ended.
TEST(Diagnostics, AreasNotScannedAndTheirHints) {
  FakeFileServices files;
  platform::FakeStandardError standard_error;
  Diagnostics diagnostics(files, standard_error, "");
  RunState state = board_state();
  const auto open_files_list = [&](char drive, int area) {
    state.area_number = static_cast<std::int16_t>(area);
    state.files_list_path = std::string{drive, ':'} + "\\F\\files.bbs";
    Handle handle = -1;
    files.open(name_of({"F", "FILES.BBS"}, drive), platform::Access::kRead,
               platform::Sharing::kCompatibility, handle);
    diagnostics.failure_raised(Step::k800, failure::kFileNotFound, state);
    diagnostics.step_done(Step::k1090, Step::k960, state);
  };
  // Area 1 has no area file: nothing is told.
  Handle handle = -1;
  files.open(name_of({"BBS", "SYSTEM01.DAT"}), platform::Access::kRead,
             platform::Sharing::kCompatibility, handle);
  diagnostics.failure_raised(Step::k680, failure::kFileNotFound, state);
  diagnostics.step_done(Step::k1070, Step::k960, state);
  EXPECT_EQ(standard_error.lines(), std::vector<std::string>{});

  open_files_list('D', 2);
  open_files_list('D', 3);
  open_files_list('C', 4);
  diagnostics.run_ended(kExitNormal, state);
  EXPECT_EQ(
      standard_error.lines(),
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
          "a board copied to /srv/bbs: cd /srv/bbs; FBWIDTH_DRIVE_C=$PWD fbwidth -iBBS "
          "-oreport.txt"}));

  platform::FakeStandardError after_signal;
  Diagnostics stopped(files, after_signal, "");
  stopped.failure_raised(Step::k800, failure::kFileNotFound, state);
  stopped.step_done(Step::k1090, Step::k960, state);
  stopped.run_ended(128 + 2, state);
  EXPECT_EQ(after_signal.lines().size(), 1u) << "only the area's own line";
}

}  // namespace
}  // namespace fbwidth::run
