// SPDX-License-Identifier: MIT
// A form of the job: what the shared steps (the layout probe, the steps of an area and the
// trap's rows) ask of whichever form runs them. The command line's run, `fbwidth --list`
// and `fbwidth --fix` are each one of these, in a folder of their own above run/; the
// shared steps never ask which form runs.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "failure/failure.h"
#include "failure/steps.h"
#include "output/report.h"
#include "output/screen.h"
#include "scan/files_list_scan.h"

namespace fbwidth::run {

struct RunContext;

// A step: does its work and names the step that follows.
using StepFunction = failure::Step (*)(RunContext& run);

// A step of a form's own, by its number.
struct StepEntry {
  failure::Step step;
  StepFunction perform;
};

// Where a form's run begins.
struct Entry {
  failure::Step first = failure::Step::k500;
  // The run begins past step 510, with the trap armed as that step arms it.
  bool trap_armed = false;
};

// How a run ended, for the form to give its exit status.
enum class Ending {
  kNormal,       // the end of run, every area done
  kCommandLine,  // a command-line verdict (steps 440 to 490)
  kStopped,      // every other stop: no layout, the trap's stop, the general error message,
                 // the fatal error report
  kSignal,       // an ending signal between two steps
};

// The files list at hand, as the shared steps and standard error name it.
struct FilesListAtHand {
  int area_number = 0;    // the board's area it belongs to; 0 for a files list given by itself
  std::string dos_name;   // its DOS name, empty for a files list given by its host path
  std::string host_path;  // the host path it was given by or opened at
};

// What each channel of a run is opened for, as standard error names it.
inline constexpr std::string_view kConfigurationFile = "the configuration file";
inline constexpr std::string_view kAreaFile = "the area file";
inline constexpr std::string_view kFilesList = "the files list";
inline constexpr std::string_view kReportFile = "the report file";

// How standard error names what a run was about, and the hints only one form gives.
class Telling {
 public:
  virtual ~Telling() = default;

  // A DOS name as the form's user knows it.
  virtual std::string name_of(std::string_view dos_name) const { return std::string(dos_name); }
  // Where the run looked for SYSTEM.BBS and SYSTEM.DEF ("the input path C:\BBS").
  virtual std::string configuration_place(std::string_view input_path) const = 0;
  // The command that shows how to give the board's drive C, for the hint when no area could
  // be scanned ("FBWIDTH_DRIVE_C=$PWD fbwidth -iBBS -oreport.txt").
  virtual std::string drive_c_example() const = 0;
  // What gave a drive its host directory, as a hint names it ("FBWIDTH_DRIVE_D").
  virtual std::string drive_given_by(char drive) const {
    return std::string("FBWIDTH_DRIVE_") + drive;
  }
  // How the user gives a drive its host directory, the end of a hint: with an example
  // directory "set FBWIDTH_DRIVE_D to the directory that stands for it, such as
  // FBWIDTH_DRIVE_D=/srv/bbs/d", without one "set FBWIDTH_DRIVE_D to the directory that
  // stands for drive D:".
  virtual std::string drive_remedy(char drive, std::string_view example) const {
    const std::string variable = std::string("FBWIDTH_DRIVE_") + drive;
    if (example.empty()) {
      return "set " + variable + " to the directory that stands for drive " + drive + ":";
    }
    return "set " + variable + " to the directory that stands for it, such as " + variable + "=" +
           std::string(example);
  }
  // Whether a files list with a line feed after no carriage return among lines ended by one
  // gets the hint to convert it (a form that refuses such a list says so itself).
  virtual bool hints_stray_line_feeds() const { return true; }
  // A file of the run was opened (`subject` as the step named it, the host path found).
  virtual void opened(std::string_view /*subject*/, const std::string& /*host_path*/) {}
  // The hints of the form's own beside the failure that ended the run.
  virtual void ended_by(const failure::About& /*about*/, failure::Step /*step*/) {}
};

class Form {
 public:
  virtual ~Form() = default;

  // Where the steps show their lines and write the report: a form without a screen or a
  // report gives ones that keep nothing.
  virtual output::Screen& screen() = 0;
  virtual output::ReportSink& report() = 0;
  virtual Telling& telling() = 0;

  // Enters the run: puts in the state what the form knows (its options, or a files list
  // given by itself in `run.files_list`) and names the first step.
  virtual Entry enter(RunContext& run) = 0;
  // The form's own steps (the command line's, the report's head, the totals): the shared
  // steps are 500 to 570, 630 to 960 and the trap's rows 1060 to 1155.
  virtual std::span<const StepEntry> own_steps() const { return {}; }

  // The step after the layout is found (step 570).
  virtual failure::Step after_layout(RunContext& run) = 0;
  // Whether the files list's open at step 800 asks whether another program holds it. A held
  // files list is opened again with sharing (step 802) and scanned all the same: a form for
  // which that way through the trap changes nothing it gives opens it shared at once.
  virtual bool asks_whether_files_lists_are_held() const { return true; }
  // Where the long entries of the files list at hand go (step 810).
  virtual scan::LongEntrySink& long_entries(RunContext& run) = 0;
  // The files list at hand has been read to its end (step 810), still open.
  virtual void files_list_read(RunContext& /*run*/) {}
  // The step after the last files list (step 960).
  virtual failure::Step after_last_area(RunContext& run) = 0;
  // A failure that no row of the trap took (step 1155), after the general error message:
  // the run ends, or goes on with the next area.
  virtual failure::Step untrapped(RunContext& run) = 0;
  // The process's exit status for how the run ended.
  virtual int exit_status(const RunContext& run) const = 0;
};

}  // namespace fbwidth::run
