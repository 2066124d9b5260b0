// SPDX-License-Identifier: MIT
// The fix form: how it enters the shared steps (at the layout probe for a board, at the
// open of the files list for one given by itself), what it collects (the long entries of the
// list at hand, counted), what it does with a list read to its end (fixes it when it has
// long entries), what a failure inside an area does (the next area follows) and its exit
// status.
#include "fix_form/fix_form.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "failure/steps.h"
#include "fix_form/continuation.h"
#include "output/report.h"
#include "output/screen.h"
#include "platform/drive_table.h"
#include "platform/ending_signals.h"
#include "platform/process_start.h"
#include "platform/real_clock.h"
#include "platform/real_file_services.h"
#include "platform/real_keyboard.h"
#include "platform/real_standard_error.h"
#include "platform/real_terminal.h"
#include "run/form.h"
#include "run/host_path_runs.h"
#include "run/host_path_telling.h"
#include "run/list_command_line.h"
#include "run/quiet_form.h"
#include "run/run.h"
#include "run/run_context.h"
#include "run/usage.h"
#include "scan/files_list_scan.h"

namespace fbwidth::fix_form {

namespace {

using failure::Step;
using run::Ending;
using run::RunContext;

// The long entries of the list at hand, only counted: the fix reads the list again whole.
class CountedEntries final : public scan::LongEntrySink {
 public:
  void long_entry(std::string_view) override { ++count_; }
  std::int64_t count() const { return count_; }
  void reset() { count_ = 0; }

 private:
  std::int64_t count_ = 0;
};

class FixForm final : public run::Form {
 public:
  explicit FixForm(const FixJob& job)
      : job_(job), screen_(output::make_screen(silent_)), telling_(job.told) {}

  output::Screen& screen() override { return *screen_; }
  output::ReportSink& report() override { return no_report_; }
  run::Telling& telling() override { return telling_; }

  run::Entry enter(RunContext& run) override {
    return run::enter_board_or_files_list(run, job_.request.line_limit, job_.told.input_path,
                                          job_.files_list);
  }
  // No report: the first area follows.
  Step after_layout(RunContext&) override { return Step::k630; }
  scan::LongEntrySink& long_entries(RunContext&) override {
    entries_.reset();
    return entries_;
  }
  // A list read to its end with long entries is fixed: read again whole, wrapped, and
  // rewritten or shown.
  void files_list_read(RunContext& run) override {
    if (entries_.count() == 0) return;
    const std::string host_path = run.channels.host_path(run::kFilesListChannel);
    const ListFixed fixed = fix_list(
        host_path, host_path, path_for_patch(host_path, job_.working_directory), job_.request);
    job_.output->write(fixed.output);
    job_.output->flush();  // what it says goes out before standard error's lines about it
    for (const std::string& line : fixed.errors) run.platform.standard_error.line(line);
    status_ = std::max(status_, fixed.status);
  }
  // No totals.
  Step after_last_area(RunContext& run) override { return run::end_of_run(run, Ending::kNormal); }
  Step untrapped(RunContext& run) override {
    // A failure in an area's steps (a line over 32766 bytes, a failed read) ends only that
    // area, whose list is not fixed, and the next area follows.
    return run::pass_over_area_or_stop(run);
  }
  int exit_status(const RunContext& run) const override {
    if (run.ending == Ending::kSignal) return 128 + run.stop_signal;
    if (run.ending != Ending::kNormal || run::lists_unread(run) > 0) return kFixTrouble;
    return status_;
  }

 private:
  const FixJob& job_;
  run::SilentTerminal silent_;
  std::unique_ptr<output::Screen> screen_;
  run::NoReport no_report_;
  run::HostPathTelling telling_;
  CountedEntries entries_;
  int status_ = kFixClean;
};

// Refuses the command line: the reason and where to learn more.
int refused(const std::string& reason) {
  platform::report_on_standard_error(reason);
  platform::report_on_standard_error("try 'fbwidth --fix --help' for more information");
  return kFixTrouble;
}

}  // namespace

int run_fix_job(platform::Platform& platform, const FixJob& job) {
  FixForm form(job);
  return run::run_output_first(platform, *job.output, form);
}

int fix_main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 2, argv + argc);
  const run::ListCommand command = run::list_command_line(arguments, run::CommandForm::kFix);
  if (!command.refusal.empty()) return refused(command.refusal);
  platform::RealStandardError standard_error(2, false);  // no screen to wait for
  if (command.help) {
    return platform::write_standard_output(run::kFixUsageText, standard_error) ? kFixClean
                                                                               : kFixTrouble;
  }
  if (command.continuation) {
    const std::string why = continuation_refusal(*command.continuation, command.line_limit);
    if (!why.empty()) {
      return refused("invalid continuation text '" + *command.continuation +
                     "' for --continuation: " + why);
    }
  }

  FixRequest request;
  request.line_limit = command.line_limit;
  request.continuation = command.continuation;
  request.diff = command.diff;
  request.keep_backup = !command.no_backup;

  run::SilentTerminal silent;
  platform::RealTerminal output;  // the diff, and the lines of the lists rewritten
  output.tell_failures_on(standard_error);
  platform::RealKeyboard keyboard;
  platform::RealClock clock;
  const std::string working = platform::DriveTable::from_environment().working_directory;
  int status = run::run_host_paths(
      command, kFixWord, standard_error, kFixTrouble, [&](run::HostPathJob& path) {
        FixJob job;
        job.request = request;
        job.output = &output;
        job.files_list = path.files_list;
        job.told = path.told;
        job.working_directory = working;
        platform::RealFileServices files(std::move(path.drives));
        platform::Platform host{silent, keyboard, clock, files, standard_error};
        return run_fix_job(host, job);
      });
  output.flush();
  // What did not reach the standard output (the diff, the lines of the lists rewritten) is
  // lost: status 2.
  if (output.lost_text()) status = kFixTrouble;
  standard_error.flush();
  platform::end_if_stop_requested();
  return status;
}

}  // namespace fbwidth::fix_form
