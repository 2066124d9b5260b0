// SPDX-License-Identifier: MIT
#include "run/run.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "config/area_record.h"
#include "config/layout.h"
#include "failure/error_codes.h"
#include "failure/failure.h"
#include "failure/steps.h"
#include "files/channels.h"
#include "output/date_time.h"
#include "output/report.h"
#include "output/separator.h"
#include "platform/ending_signals.h"
#include "run/channel_report.h"
#include "run/diagnostics.h"
#include "run/error_trap.h"
#include "run/listed_entries.h"
#include "run/run_state.h"
#include "scan/files_list_scan.h"

namespace fbwidth::run {

using failure::Step;
using output::LineEnd;

namespace {

constexpr int kAreaChannel = 1;
constexpr int kFilesListChannel = 2;
constexpr int kReportChannel = 3;
constexpr std::uint16_t kSharedReadingModeWord = 0x4101;  // reading, access read, deny none

constexpr std::string_view kFeedbackText = "Send feedback to: ";
constexpr std::string_view kBeginText = "Begin Processing:  ";
constexpr std::string_view kEndText = "End of Processing:  ";
constexpr std::string_view kLimitText = "Find FILES.BBS lines over";
constexpr std::string_view kLimitTail = "characters long.";
constexpr std::string_view kLongEntriesText = "# of file entries too long:";
constexpr std::string_view kLinesText = "# lines in FILES.BBS......:";
constexpr std::string_view kElapsedText = "Elapsed time:";
constexpr std::string_view kSecondsText = "seconds";
constexpr std::string_view kProcessingText = "Processing area:";
constexpr std::string_view kInvalidPathText = "Invalid path to FILES.BBS for Area";
constexpr std::string_view kNotFoundText = "FILES.BBS not found in: ";
constexpr std::string_view kDirectoryNotFoundText = "Directory not found: ";
constexpr std::string_view kOutputNotFoundText = "Directory not found for output file: ";
constexpr std::string_view kNoLayoutText = "Cannot locate SYSTEM.??? file on input path.";

// The report of the list form's run: it writes none.
class NoReport final : public output::ReportSink {
 public:
  void write(std::string_view) override {}
  void write_line_end() override {}
};

}  // namespace

// The run's state and the services its steps use.
struct RunContext {
  RunContext(platform::Platform& host, output::Screen& run_screen, std::string tail,
             std::optional<ListJob> job = std::nullopt)
      : platform(host),
        screen(run_screen),
        channels(host.files),
        channel_report(channels, kReportChannel),
        report(job ? static_cast<output::ReportSink&>(no_report) : channel_report),
        diagnostics(host.files, host.standard_error, tail),
        raw_command_tail(std::move(tail)),
        list(std::move(job)) {
    if (list) {
      const bool board = list->files_list_path.empty();
      diagnostics.list_form(board ? list->shown_path : "", board ? "" : list->shown_path);
    }
  }

  platform::Platform& platform;
  output::Screen& screen;
  files::Channels channels;
  ChannelReport channel_report;
  NoReport no_report;
  output::ReportSink& report;  // the report file's channel; nowhere for the list form
  Diagnostics diagnostics;
  std::string raw_command_tail;
  RunState state;
  FailureState failure;
  Step step = Step::k10;  // the step now running
  int exit_status = kExitNormal;
  std::optional<ListJob> list;    // the list form's job; none for the command line's run
  bool something_unread = false;  // an area or a files list could not be read
};

namespace {

// A step: does its work and names the step that follows.
using StepFunction = Step (*)(RunContext& run);

// Closes every channel and ends the run with the exit status.
Step end_of_run(RunContext& run, int exit_status) {
  run.failure.current_code = 0;
  run.failure.handling = true;
  run.exit_status = exit_status;
  // A failure here is not trapped: the fatal error report follows.
  run.channels.close_all();
  return Step::k9999;
}

// A trap row's resume at a later step.
Step resume(RunContext& run, Step step) {
  run.failure.current_code = 0;
  run.failure.handling = false;
  return step;
}

// The separator subroutine at step 1160; returns the step after the caller.
Step separator_line(RunContext& run, Step return_to) {
  run.step = Step::k1160;
  output::separator_line(run.screen, run.report);
  return return_to;
}

// Closes every channel, each one once; a closing that fails is not retried.
void close_every_channel(RunContext& run) {
  for (int channel = 1; channel <= files::kHighestChannel; ++channel) {
    try {
      run.channels.close(channel);
    } catch (const failure::Failure&) {
    }
  }
}

// Stops the run for an ending signal: the report's buffered bytes are written, so the block
// ends on a whole line; a failure now changes nothing, the process ends by the signal.
Step stop_for_signal(RunContext& run) {
  run.exit_status = 128 + platform::stop_signal();
  close_every_channel(run);
  return Step::k9999;
}

// Ends the run with the fatal error report, every channel closed as at the end of run.
void end_with_fatal_error_report(RunContext& run) {
  run.failure.handling = true;
  run.exit_status = kExitStopped;
  close_every_channel(run);
  fatal_error_report(run.screen, run.platform.terminal, run.platform.keyboard, run.failure);
}

// A failure raised during the current step: to the trap, or the fatal error report.
Step dispatch(RunContext& run, std::uint16_t code) {
  run.diagnostics.failure_raised(run.step, code, run.state);
  run.failure.current_code = code;
  run.failure.failure_step = failure::number(run.step);
  if (!run.failure.trapped()) {
    end_with_fatal_error_report(run);
    return Step::k9999;
  }
  run.failure.handling = true;
  return Step::k1060;
}

// Whether the trap row at this step takes the failure being handled.
bool takes_failure(const RunContext& run, Step row) {
  return row_takes(trap_row(row), run.failure);
}

void report_begin_line(RunContext& run) {
  const platform::LocalTime now = run.platform.clock.now();
  output::report_statement(
      run.report,
      {kBeginText, output::date_text(now), "  ", output::time_text(now), "   ", "Version 1.0"},
      LineEnd::kYes);
}

void count_lines_to_screen(RunContext& run) {
  const scan::Counters& counters = run.state.counters;
  run.screen.statement({kLongEntriesText, counters.long_entry_count}, LineEnd::kYes);
  run.screen.statement({kLinesText, counters.line_count}, LineEnd::kYes);
}

void count_lines_to_report(RunContext& run) {
  const scan::Counters& counters = run.state.counters;
  output::report_statement(run.report, {kLongEntriesText, counters.long_entry_count},
                           LineEnd::kYes);
  output::report_statement(run.report, {kLinesText, counters.line_count}, LineEnd::kYes);
}

Step step_120(RunContext& run) {
  run.state.command_tail = take_command_tail(run.raw_command_tail);
  return Step::k130;
}

Step step_140(RunContext& run) {
  run.screen.set_colour(output::kNormalColour);
  run.screen.clear();
  return Step::k150;
}

Step step_150(RunContext& run) {
  run.state.option_tokens.assign(1, std::string());
  return Step::k160;
}

Step step_160(RunContext& run) {
  run.screen.statement({kFeedbackText, kContactText}, LineEnd::kYes);
  return Step::k170;
}

Step step_170(RunContext& run) {
  const platform::LocalTime now = run.platform.clock.now();
  run.screen.statement(
      {kBeginText, output::date_text(now), "  ", output::time_text(now), "   ", "Version 1.2"},
      LineEnd::kYes);
  return Step::k180;
}

Step step_180(RunContext& run) {
  run.state.start_time = seconds_of_day(output::time_text(run.platform.clock.now()));
  return Step::k190;
}

// Step 190: the splitting subroutine, steps 240 to 290
Step step_190(RunContext& run) {
  run.state.option_tokens = split_option_tokens(run.state.command_tail);
  return Step::k230;
}

// Steps 310 to 410: the option pass
Step step_310(RunContext& run) {
  run.state.options = option_pass(run.state.option_tokens, run.screen, run.step);
  return Step::k420;
}

Step step_420(RunContext& run) {
  run.screen.statement({kLimitText, run.state.options.line_limit, kLimitTail}, LineEnd::kYes);
  return Step::k430;
}

Step step_430(RunContext& run) {
  run.screen.set_colour(output::kErrorColour);
  return Step::k440;
}

// Steps 440 to 490: the verdicts
Step step_440(RunContext& run) {
  RunState& s = run.state;
  if (auto verdict = command_line_verdict(s.options, s.option_tokens.size())) {
    run.step = verdict->step;
    run.screen.statement({verdict->message}, LineEnd::kYes);
    return end_of_run(run, kExitCommandLine);
  }
  return Step::k500;
}

Step step_500(RunContext& run) {
  run.state.probe_name = config::system_bbs_probe_name(run.state.options.input_path);
  return Step::k510;
}

Step step_510(RunContext& run) {
  run.failure.trap_armed = true;
  return Step::k520;
}

Step step_520(RunContext& run) {
  run.channels.open("i", kAreaChannel, run.state.probe_name);
  return Step::k530;
}

Step step_530(RunContext& run) {
  run.state.layout = config::bbs_layout();
  run.channels.close(kAreaChannel);
  return Step::k570;
}

Step step_540(RunContext& run) {
  run.state.probe_name = config::system_def_probe_name(run.state.options.input_path);
  return Step::k550;
}

Step step_550(RunContext& run) {
  run.channels.open("i", kAreaChannel, run.state.probe_name);
  return Step::k560;
}

Step step_560(RunContext& run) {
  run.state.layout = config::def_layout();
  run.channels.close(kAreaChannel);
  return Step::k570;
}

Step step_570(RunContext& run) {
  if (run.state.layout.layout_type == 0) {
    run.screen.set_colour(output::kErrorColour);
    run.screen.statement({kNoLayoutText}, LineEnd::kYes);
    run.screen.bell();
    return end_of_run(run, kExitStopped);
  }
  return Step::k580;
}

Step step_580(RunContext& run) {
  // The list form opens no report: steps 580 to 620 write only the report's head.
  if (run.list) return Step::k630;
  run.channels.open("a", kReportChannel, run.state.options.output_path);
  return Step::k590;
}

Step step_590(RunContext& run) {
  output::report_statement(run.report, {kFeedbackText, kContactText}, LineEnd::kYes);
  return Step::k600;
}

Step step_600(RunContext& run) {
  report_begin_line(run);
  return Step::k610;
}

Step step_610(RunContext& run) {
  output::report_statement(run.report, {kLimitText, run.state.options.line_limit, kLimitTail},
                           LineEnd::kYes);
  return Step::k620;
}

Step step_630(RunContext& run) {
  run.state.area_number = 1;
  return Step::k640;
}

Step step_670(RunContext& run) {
  RunState& s = run.state;
  s.area_file_name = config::area_file_name(s.options.input_path, s.layout, s.area_number);
  return Step::k680;
}

Step step_680(RunContext& run) {
  run.channels.open("i", kAreaChannel, run.state.area_file_name);
  return Step::k690;
}

// Step 690: the area record head: the record offset + 20 bytes the layout requires (code 62
// when the file ends before them), then as many of the bytes beyond them that a long path
// text may reach as the file has.
Step step_690(RunContext& run) {
  const config::LayoutDescriptor& layout = run.state.layout;
  std::string head = run.channels.read_characters(kAreaChannel, config::required_head_size(layout));
  for (int extra = 0; extra < config::kPathTextExtra && !run.channels.end_of_file(kAreaChannel);
       ++extra) {
    head += run.channels.read_characters(kAreaChannel, 1);
  }
  run.state.area_record_head = std::move(head);
  return Step::k700;
}

Step step_700(RunContext& run) {
  run.state.path_text = config::path_text(run.state.area_record_head, run.state.layout);
  return Step::k710;
}

// Steps 710 to 733: the cut after the last backslash
Step step_710(RunContext& run) {
  run.state.directory = config::directory_of(run.state.path_text);
  return Step::k740;
}

Step step_740(RunContext& run) {
  return config::usable_directory(run.state.directory) ? Step::k750 : Step::k960;
}

Step step_750(RunContext& run) {
  run.state.files_list_path = config::files_list_path(run.state.directory);
  return Step::k760;
}

Step step_760(RunContext& run) {
  RunState& s = run.state;
  run.screen.set_colour(output::kNormalColour);
  run.screen.statement({kProcessingText, s.area_number, s.files_list_path}, LineEnd::kYes);
  return Step::k770;
}

Step step_770(RunContext& run) {
  RunState& s = run.state;
  output::report_statement(run.report, {kProcessingText, s.area_number, s.files_list_path},
                           LineEnd::kYes);
  return Step::k780;
}

Step step_780(RunContext& run) {
  RunState& s = run.state;
  if (config::has_drive_colon(s.files_list_path)) return Step::k800;
  run.screen.set_colour(output::kErrorColour);
  run.screen.statement({kInvalidPathText, s.area_number, ": ", s.files_list_path}, LineEnd::kYes);
  return Step::k790;
}

Step step_790(RunContext& run) {
  RunState& s = run.state;
  run.something_unread = true;
  output::report_statement(run.report, {kInvalidPathText, s.area_number, ": ", s.files_list_path},
                           LineEnd::kYes);
  return Step::k960;
}

Step step_800(RunContext& run) {
  run.channels.open("i", kFilesListChannel, run.state.files_list_path);
  return Step::k801;
}

Step step_802(RunContext& run) {
  run.channels.open_for_shared_reading(kFilesListChannel, run.state.files_list_path,
                                       kSharedReadingModeWord);
  return Step::k810;
}

// Steps 810 to 950: the scan, line by line
Step step_810(RunContext& run) {
  RunState& s = run.state;
  scan::ShownLongEntries shown(run.screen, run.report, s.counters, run.step);
  // The list form lists each long entry with the files list's host path instead.
  std::optional<ListedLongEntries> listed;
  if (run.list) {
    listed.emplace(*run.list->listing, run.channels.host_path(kFilesListChannel),
                   s.options.line_limit, s.counters);
  }
  scan::LongEntrySink& long_entries = listed ? static_cast<scan::LongEntrySink&>(*listed)
                                             : run.diagnostics.watch(shown, s.counters);
  scan::scan_files_list(run.channels, kFilesListChannel, s.options.line_limit, long_entries,
                        s.counters, run.step);
  return Step::k960;
}

Step step_960(RunContext& run) {
  RunState& s = run.state;
  run.channels.close(kFilesListChannel);
  run.channels.close(kAreaChannel);
  ++s.area_number;
  return s.area_number <= s.layout.area_limit ? Step::k640 : Step::k970;
}

Step step_970(RunContext& run) {
  // The list form shows and writes no totals.
  if (run.list) return end_of_run(run, kExitNormal);
  run.screen.set_colour(output::kNormalColour);
  count_lines_to_screen(run);
  return Step::k980;
}

Step step_980(RunContext& run) {
  const platform::LocalTime now = run.platform.clock.now();
  run.screen.statement({kEndText, output::date_text(now), "  ", output::time_text(now)},
                       LineEnd::kYes);
  return Step::k990;
}

Step step_990(RunContext& run) {
  const platform::LocalTime now = run.platform.clock.now();
  output::report_statement(
      run.report, {kEndText, output::date_text(now), "  ", output::time_text(now)}, LineEnd::kYes);
  return Step::k1000;
}

Step step_1000(RunContext& run) {
  count_lines_to_report(run);
  return Step::k1010;
}

Step step_1010(RunContext& run) {
  run.state.end_time = seconds_of_day(output::time_text(run.platform.clock.now()));
  return Step::k1020;
}

Step step_1020(RunContext& run) {
  RunState& s = run.state;
  run.screen.statement({kElapsedText, elapsed_time(s.start_time, s.end_time), kSecondsText},
                       LineEnd::kYes);
  return Step::k1030;
}

Step step_1030(RunContext& run) {
  RunState& s = run.state;
  output::report_statement(run.report,
                           {kElapsedText, elapsed_time(s.start_time, s.end_time), kSecondsText},
                           LineEnd::kYes);
  return Step::k1040;
}

Step step_1050(RunContext& run) {
  run.screen.statement({"All done folks!"}, LineEnd::kYes);
  return end_of_run(run, kExitNormal);
}

// The trap rows, steps 1060 to 1155: each row that takes the failure acts on it, the others
// pass it on to the next row.

Step step_1060(RunContext& run) {
  run.screen.set_colour(output::kErrorColour);
  return Step::k1065;
}

Step step_1065(RunContext& run) {
  return takes_failure(run, Step::k1065) ? resume(run, Step::k802) : Step::k1070;
}

Step step_1070(RunContext& run) {
  return takes_failure(run, Step::k1070) ? resume(run, Step::k960) : Step::k1080;
}

Step step_1080(RunContext& run) {
  if (takes_failure(run, Step::k1080)) {
    output::report_statement(run.report, {kNotFoundText, run.state.directory}, LineEnd::kYes);
  }
  return Step::k1090;
}

Step step_1090(RunContext& run) {
  if (!takes_failure(run, Step::k1090)) return Step::k1100;
  run.screen.statement({kNotFoundText, run.state.directory}, LineEnd::kYes);
  run.something_unread = true;
  return resume(run, Step::k960);
}

Step step_1100(RunContext& run) {
  if (takes_failure(run, Step::k1100)) {
    run.screen.statement({kDirectoryNotFoundText, run.state.directory}, LineEnd::kYes);
  }
  return Step::k1110;
}

Step step_1110(RunContext& run) {
  if (!takes_failure(run, Step::k1110)) return Step::k1120;
  output::report_statement(run.report, {kDirectoryNotFoundText, run.state.directory},
                           LineEnd::kYes);
  run.something_unread = true;
  return resume(run, Step::k960);
}

Step step_1120(RunContext& run) {
  if (!takes_failure(run, Step::k1120)) return Step::k1130;
  run.screen.statement({kOutputNotFoundText, run.state.options.output_path}, LineEnd::kYes);
  run.screen.bell();
  return end_of_run(run, kExitStopped);
}

Step step_1130(RunContext& run) {
  if (!takes_failure(run, Step::k1130)) return Step::k1140;
  run.state.layout.layout_type = 0;
  return resume(run, Step::k540);
}

Step step_1140(RunContext& run) {
  if (!takes_failure(run, Step::k1140)) return Step::k1150;
  run.state.layout.layout_type = 0;
  return resume(run, Step::k570);
}

// Steps 640 to 960: the steps of one area.
bool in_area(std::uint16_t step) {
  return step >= failure::number(Step::k640) && step <= failure::number(Step::k960);
}

Step step_1155(RunContext& run) {
  general_error_message(run.screen, run.failure);
  // The list form goes on with the next area after a failure in an area's steps (a line
  // over 32766 bytes, a failed read): what was listed stays listed.
  if (run.list && in_area(run.failure.failure_step)) {
    run.something_unread = true;
    return resume(run, Step::k960);
  }
  return end_of_run(run, kExitStopped);
}

struct StepEntry {
  Step step;
  StepFunction perform;
};

// Every step the run enters, in ascending order; a step that only names the next one is
// written in place. Called through this table, each step has a frame of its own: a failure
// raised in a step (a board without area files raises 255 file-not-found failures at step
// 680) unwinds through that small frame and the driver's only, which keeps a failure cheap.
constexpr StepEntry kSteps[] = {
    {Step::k120, step_120},
    // Step 130: the three colours are the fixed pairs of output/screen.h.
    {Step::k130, [](RunContext&) { return Step::k140; }},
    {Step::k140, step_140},
    {Step::k150, step_150},
    {Step::k160, step_160},
    {Step::k170, step_170},
    {Step::k180, step_180},
    {Step::k190, step_190},
    {Step::k230, [](RunContext&) { return Step::k310; }},
    {Step::k310, step_310},
    {Step::k420, step_420},
    {Step::k430, step_430},
    {Step::k440, step_440},
    {Step::k500, step_500},
    {Step::k510, step_510},
    {Step::k520, step_520},
    {Step::k530, step_530},
    {Step::k540, step_540},
    {Step::k550, step_550},
    {Step::k560, step_560},
    {Step::k570, step_570},
    {Step::k580, step_580},
    {Step::k590, step_590},
    {Step::k600, step_600},
    {Step::k610, step_610},
    {Step::k620, [](RunContext& run) { return separator_line(run, Step::k630); }},
    {Step::k630, step_630},
    // Steps 640 to 660: the area number text, part of the name.
    {Step::k640, [](RunContext&) { return Step::k670; }},
    {Step::k670, step_670},
    {Step::k680, step_680},
    {Step::k690, step_690},
    {Step::k700, step_700},
    {Step::k710, step_710},
    {Step::k740, step_740},
    {Step::k750, step_750},
    {Step::k760, step_760},
    {Step::k770, step_770},
    {Step::k780, step_780},
    {Step::k790, step_790},
    {Step::k800, step_800},
    {Step::k801, [](RunContext&) { return Step::k810; }},
    {Step::k802, step_802},
    {Step::k810, step_810},
    {Step::k960, step_960},
    {Step::k970, step_970},
    {Step::k980, step_980},
    {Step::k990, step_990},
    {Step::k1000, step_1000},
    {Step::k1010, step_1010},
    {Step::k1020, step_1020},
    {Step::k1030, step_1030},
    {Step::k1040, [](RunContext& run) { return separator_line(run, Step::k1050); }},
    {Step::k1050, step_1050},
    {Step::k1060, step_1060},
    {Step::k1065, step_1065},
    {Step::k1070, step_1070},
    {Step::k1080, step_1080},
    {Step::k1090, step_1090},
    {Step::k1100, step_1100},
    {Step::k1110, step_1110},
    {Step::k1120, step_1120},
    {Step::k1130, step_1130},
    {Step::k1140, step_1140},
    {Step::k1150, [](RunContext&) { return Step::k1155; }},
    {Step::k1155, step_1155},
};

// The step functions by step number, for the driver to call without a search.
constexpr auto kStepAt = [] {
  std::array<StepFunction, failure::number(Step::k1155) + 1> table{};
  for (const StepEntry& entry : kSteps) table[failure::number(entry.step)] = entry.perform;
  return table;
}();

// Does one step (or a short range of steps) and names the step that follows; no other
// step is ever entered. Kept out of the driver, which stays small for the unwinding, and
// the call through the table leaves no frame of its own.
[[gnu::noinline]] Step perform(RunContext& run, Step step) {
  const std::size_t at = failure::number(step);
  if (at >= kStepAt.size() || kStepAt[at] == nullptr) return Step::k9999;
  return kStepAt[at](run);
}

}  // namespace

Run::Run(platform::Platform& platform, output::Screen& screen, std::string raw_command_tail)
    : context_(std::make_unique<RunContext>(platform, screen, std::move(raw_command_tail))) {}

Run::Run(platform::Platform& platform, output::Screen& screen, ListJob job)
    : context_(std::make_unique<RunContext>(platform, screen, std::string(), std::move(job))) {}

Run::~Run() = default;

namespace {

// Where a run begins: the command tail (step 120). The list form has its command line
// already: a board's run begins at the layout probe (step 500); a single files list's at its
// open (step 800), the trap armed as at step 510, and it is the only area (number 0).
Step first_step(RunContext& run) {
  if (!run.list) return Step::k120;
  RunState& s = run.state;
  s.options.line_limit = run.list->line_limit;
  if (run.list->files_list_path.empty()) {
    s.options.input_path = run.list->input_path;
    return Step::k500;
  }
  run.failure.trap_armed = true;
  s.files_list_path = run.list->files_list_path;
  s.directory = config::directory_of(s.files_list_path);
  return Step::k800;
}

// The list form's exit status: 2 when anything could not be read or the run stopped, else 1
// when long entries were listed, else 0; a stop by an ending signal keeps its status.
int list_exit_status(const RunContext& run) {
  if (run.exit_status > 128) return run.exit_status;
  if (run.exit_status != kExitNormal || run.something_unread) return kListTrouble;
  return run.state.counters.long_entry_count > 0 ? kListFound : kListClean;
}

}  // namespace

int Run::execute() {
  RunContext& run = *context_;
  Step next = first_step(run);
  while (next != Step::k9999) {
    if (platform::stop_requested()) {
      next = stop_for_signal(run);
      continue;
    }
    try {
      const Step entered = next;
      run.step = entered;
      next = perform(run, entered);
      run.diagnostics.step_done(entered, next, run.state);
    } catch (const failure::Failure& failure) {
      next = dispatch(run, failure.code());
    } catch (const std::bad_alloc&) {
      next = dispatch(run, failure::kOutOfStringSpace);
    }
  }
  run.diagnostics.run_ended(run.exit_status, run.state);
  run.screen.flush();
  return run.list ? list_exit_status(run) : run.exit_status;
}

}  // namespace fbwidth::run
