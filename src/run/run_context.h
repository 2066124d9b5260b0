// SPDX-License-Identifier: MIT
// The state and the services the steps of a run work on, shared by the run's own steps and
// the steps of the form that runs (run.cc drives them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "failure/steps.h"
#include "files/channels.h"
#include "platform/platform.h"
#include "run/diagnostics.h"
#include "run/error_trap.h"
#include "run/form.h"
#include "run/run_state.h"

namespace fbwidth::run {

// The channels of a run: the configuration and area files, the files list, the report.
inline constexpr int kAreaChannel = 1;
inline constexpr int kFilesListChannel = 2;
inline constexpr int kReportChannel = 3;

// The areas of a run, as the steps counted them.
struct AreaTally {
  int scanned = 0;      // files lists read to their end
  int not_scanned = 0;  // areas (or a files list given by itself) that could not be read
  // Of those, the areas whose directory holds no files list ("FILES.BBS not found in:").
  int lists_missing = 0;
};

struct RunContext {
  RunContext(platform::Platform& host, Form& run_form);

  platform::Platform& platform;
  Form& form;
  output::Screen& screen;  // the form's
  files::Channels channels;
  Diagnostics diagnostics;
  RunState state;
  FailureState failure;
  failure::Step step = failure::Step::k10;  // the step now running
  Ending ending = Ending::kNormal;
  int stop_signal = 0;  // the ending signal that stopped the run, 0 when none did
  // The failure being handled was about a drive without a host directory.
  bool failure_on_drive_without_directory = false;
  // The files list at hand; a form that gives a files list by itself sets it on entering.
  FilesListAtHand files_list;
  bool single_files_list = false;  // the run reads that one files list, no board
  AreaTally areas;

  // The report the steps write to: the form's.
  output::ReportSink& report() { return form.report(); }
};

// The files lists of the run that could not be read, for the Linux forms' exit status: the
// areas not scanned, less those whose directory holds no files list, which is normal on a
// board (a files list given by itself that is missing is not).
inline int lists_unread(const RunContext& run) {
  return run.areas.not_scanned - (run.single_files_list ? 0 : run.areas.lists_missing);
}

// An area record's head, read into `head` (its room kept): the record offset + 20 bytes the
// layout requires (code 62 when the file ends before them), then as many of the bytes beyond
// them that a long path text may reach as the file has, as reading them one at a time
// while the file has more gives.
void read_area_record_head(files::Channels& channels, int channel,
                           const config::LayoutDescriptor& layout, std::string& head);

// Closes every channel and ends the run.
failure::Step end_of_run(RunContext& run, Ending ending);

// A trap row's (or a form's) resume at a later step: the failure is handled.
failure::Step resume(RunContext& run, failure::Step step);

// The separator subroutine at step 1160; returns the step after the caller.
failure::Step separator_line(RunContext& run, failure::Step return_to);

// Whether a step is one of an area's steps, 640 to 960.
bool in_area(std::uint16_t step);

// The area at hand could not be read: counted, and told on standard error.
void area_not_scanned(RunContext& run);

// The entry of a form given a board or one files list (`--list`, `--fix`): a board's
// configuration directory (`input_path`, a DOS path) is entered at the layout probe; a files
// list given by its host path (`files_list`, not empty) at its open, the trap armed.
Entry enter_board_or_files_list(RunContext& run, std::int16_t line_limit,
                                const std::string& input_path, const std::string& files_list);

// After a failure no trap row takes, for a form that goes on: one in an area's steps (a line
// over 32766 bytes, a failed read) passes over that area only, and the next area follows;
// any other ends the run.
failure::Step pass_over_area_or_stop(RunContext& run);

}  // namespace fbwidth::run
