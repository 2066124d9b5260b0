// SPDX-License-Identifier: MIT
// The list form: how it enters the shared steps (at the layout probe for a board, at the
// open of the files list for one given by itself), where its long entries go (listed
// lines), what a failure inside an area does (the next area follows) and its exit status.
#include "list_form/list_form.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "failure/steps.h"
#include "list_form/listed_entries.h"
#include "output/report.h"
#include "output/screen.h"
#include "platform/ending_signals.h"
#include "platform/process_start.h"
#include "platform/real_clock.h"
#include "platform/real_file_services.h"
#include "platform/real_keyboard.h"
#include "platform/real_standard_error.h"
#include "platform/real_terminal.h"
#include "run/form.h"
#include "run/host_path_runs.h"
#include "run/list_command_line.h"
#include "run/quiet_form.h"
#include "run/run.h"
#include "run/run_context.h"
#include "run/usage.h"

namespace fbwidth::list_form {

namespace {

using failure::Step;
using run::Ending;
using run::RunContext;

class ListForm final : public run::Form {
 public:
  explicit ListForm(const ListJob& job)
      : job_(job), screen_(output::make_screen(silent_)), telling_(job.told) {}

  output::Screen& screen() override { return *screen_; }
  output::ReportSink& report() override { return no_report_; }
  run::Telling& telling() override { return telling_; }

  run::Entry enter(RunContext& run) override {
    return run::enter_board_or_files_list(run, job_.line_limit, job_.told.input_path,
                                          job_.files_list);
  }
  // No report: the first area follows.
  Step after_layout(RunContext&) override { return Step::k630; }
  // It shows no screen: the trap's way to the shared open gives the same lines, standard
  // error and exit status, so the question about other programs' locks is not asked.
  bool asks_whether_files_lists_are_held() const override { return false; }
  scan::LongEntrySink& long_entries(RunContext& run) override {
    // Each long entry is listed with the files list's host path.
    listed_.reset();
    lines_before_ = run.state.counters.line_count;
    listed_.emplace(*job_.listing, run.channels.host_path(run::kFilesListChannel),
                    run.state.options.line_limit, run.state.counters, run.channels,
                    run::kFilesListChannel,
                    ListedList{run.files_list.area_number, run.files_list.dos_name}, job_.style);
    return *listed_;
  }
  // The list's figures, for --statistics.
  void files_list_read(RunContext& run) override {
    if (job_.totals == nullptr || !listed_) return;
    job_.totals->lists.push_back({run.channels.host_path(run::kFilesListChannel),
                                  run.state.counters.line_count - lines_before_, listed_->listed(),
                                  listed_->longest()});
  }
  // No totals.
  Step after_last_area(RunContext& run) override {
    listed_.reset();
    return run::end_of_run(run, Ending::kNormal);
  }
  Step untrapped(RunContext& run) override {
    listed_.reset();
    // A failure in an area's steps (a line over 32766 bytes, a failed read) ends only that
    // area: what was listed stays listed, and the next area follows.
    return run::pass_over_area_or_stop(run);
  }
  int exit_status(const RunContext& run) const override {
    if (run.ending == Ending::kSignal) return 128 + run.stop_signal;
    const int unread = run::lists_unread(run);
    if (job_.totals != nullptr) add_to_totals(run, unread);
    if (run.ending != Ending::kNormal || unread > 0) return kListTrouble;
    return run.state.counters.long_entry_count > 0 ? kListFound : kListClean;
  }

 private:
  const ListJob& job_;
  run::SilentTerminal silent_;
  std::unique_ptr<output::Screen> screen_;
  run::NoReport no_report_;
  run::HostPathTelling telling_;
  // What the run found, added to the totals as its exit status is given: a board or a files
  // list whose run stopped before its areas counts as one not read.
  void add_to_totals(const RunContext& run, int unread) const {
    ListTotals& totals = *job_.totals;
    totals.long_entries += run.state.counters.long_entry_count;
    totals.lists_scanned += run.areas.scanned;
    if (!run.single_files_list) totals.areas_scanned += run.areas.scanned;
    totals.not_read += unread > 0 ? unread : (run.ending == Ending::kStopped ? 1 : 0);
  }

  std::optional<ListedLongEntries> listed_;
  std::int64_t lines_before_ = 0;  // the run's line count when the list at hand was opened
};

std::string counted(std::int64_t number, std::string_view one, std::string_view many) {
  return std::to_string(number) + " " + std::string(number == 1 ? one : many);
}

// --statistics and --count, at the end on standard error: each list's figures, then the
// totals.
void tell_totals(const run::ListCommand& command, const ListTotals& totals,
                 platform::StandardError& standard_error) {
  if (command.statistics) {
    for (const ListTotals::Figures& list : totals.lists) {
      standard_error.line("fbwidth: " + caret_notation(list.host_path) + ": " +
                          counted(list.lines, "line", "lines") + ", " +
                          counted(list.long_entries, "long entry", "long entries") +
                          ", the longest " + std::to_string(list.longest));
    }
  }
  if (command.count) {
    standard_error.line("fbwidth: " + counted(totals.long_entries, "long entry", "long entries") +
                        " in " + counted(totals.lists_scanned, "list", "lists") + " scanned (" +
                        counted(totals.areas_scanned, "area", "areas") + " of a board), " +
                        std::to_string(totals.not_read) + " not read");
  }
}

}  // namespace

int run_list_job(platform::Platform& platform, const ListJob& job) {
  ListForm form(job);
  return run::run_output_first(platform, *job.listing, form);
}

int list_main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 2, argv + argc);
  const run::ListCommand command = run::list_command_line(arguments);
  if (!command.refusal.empty()) {
    platform::report_on_standard_error(command.refusal);
    platform::report_on_standard_error("try 'fbwidth --list --help' for more information");
    return kListTrouble;
  }
  platform::RealStandardError standard_error(2, false);  // no screen to wait for
  if (command.help) {
    return platform::write_standard_output(run::kListUsageText, standard_error) ? kListClean
                                                                                : kListTrouble;
  }

  run::SilentTerminal silent;
  platform::RealTerminal output;  // the listed lines
  // Colours as grep's: on a terminal, unless NO_COLOR is set or TERM is dumb.
  const platform::TerminalInfo& terminal = output.info();
  const bool color_auto = terminal.output_is_terminal && !terminal.no_color && !terminal.dumb;
  const ListStyle style{command.format == run::ListFormat::kJson,
                        command.format == run::ListFormat::kText &&
                            (command.color == run::ColorWhen::kAlways ||
                             (command.color == run::ColorWhen::kAuto && color_auto))};
  ListTotals totals;
  output.tell_failures_on(standard_error);
  platform::RealKeyboard keyboard;
  platform::RealClock clock;
  int status = run::run_host_paths(
      command, run::kListWord, standard_error, kListTrouble, [&](run::HostPathJob& path) {
        ListJob job;
        job.line_limit = command.line_limit;
        job.listing = &output;
        job.files_list = path.files_list;
        job.told = path.told;
        job.style = style;
        job.totals = &totals;
        platform::RealFileServices files(std::move(path.drives));
        platform::Platform host{silent, keyboard, clock, files, standard_error};
        return run_list_job(host, job);
      });
  output.flush();
  tell_totals(command, totals, standard_error);
  // Listed lines that did not reach the standard output are a listing lost.
  if (output.lost_text()) status = kListTrouble;
  standard_error.flush();
  platform::end_if_stop_requested();
  return status;
}

}  // namespace fbwidth::list_form
