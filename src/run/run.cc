// SPDX-License-Identifier: MIT
// The run sequence: the driver over the system's numbered steps, and the steps every form
// of the job shares: the layout probe (500 to 570), the steps of an area (630 to 960) and
// the error trap's rows (1060 to 1155). What differs between the forms (the command line's
// steps, the report's head and the totals, where long entries go, what a failure does and
// what the exit status means) each form says through run/form.h.
#include "run/run.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "config/area_record.h"
#include "config/layout.h"
#include "failure/error_codes.h"
#include "failure/failure.h"
#include "failure/steps.h"
#include "files/channels.h"
#include "output/separator.h"
#include "platform/ending_signals.h"
#include "run/run_context.h"
#include "scan/files_list_scan.h"

namespace fbwidth::run {

using failure::Step;
using output::LineEnd;

namespace {

constexpr std::uint16_t kCompatibilityReadingModeWord = 0x0001;  // reading, compatibility
constexpr std::uint16_t kSharedReadingModeWord = 0x4101;         // reading, access read, deny none

constexpr std::string_view kProcessingText = "Processing area:";
constexpr std::string_view kInvalidPathText = "Invalid path to FILES.BBS for Area";
constexpr std::string_view kNotFoundText = "FILES.BBS not found in: ";
constexpr std::string_view kDirectoryNotFoundText = "Directory not found: ";
constexpr std::string_view kOutputNotFoundText = "Directory not found for output file: ";
constexpr std::string_view kNoLayoutText = "Cannot locate SYSTEM.??? file on input path.";

}  // namespace

RunContext::RunContext(platform::Platform& host, Form& run_form)
    : platform(host),
      form(run_form),
      screen(run_form.screen()),
      channels(host.files),
      diagnostics(host.files, channels, host.standard_error, state, files_list,
                  run_form.telling()) {
  channels.watch_opens(&diagnostics);
}

void read_area_record_head(files::Channels& channels, int channel,
                           const config::LayoutDescriptor& layout, std::string& head) {
  head.clear();
  channels.append_characters(channel, config::required_head_size(layout), head);
  // The bytes after the head one at a time while the file has more: at most kPathTextExtra.
  channels.append_up_to(channel, config::kPathTextExtra, head);
}

Step end_of_run(RunContext& run, Ending ending) {
  run.failure.current_code = 0;
  run.failure.handling = true;
  run.ending = ending;
  // A failure here is not trapped: the fatal error report follows.
  run.channels.close_all();
  return Step::k9999;
}

Step separator_line(RunContext& run, Step return_to) {
  run.step = Step::k1160;
  output::separator_line(run.screen, run.report());
  return return_to;
}

bool in_area(std::uint16_t step) {
  return step >= failure::number(Step::k640) && step <= failure::number(Step::k960);
}

void area_not_scanned(RunContext& run) {
  ++run.areas.not_scanned;
  run.diagnostics.area_skipped();
}

Step resume(RunContext& run, Step step) {
  run.failure.current_code = 0;
  run.failure.handling = false;
  return step;
}

Entry enter_board_or_files_list(RunContext& run, std::int16_t line_limit,
                                const std::string& input_path, const std::string& files_list) {
  run.state.options.line_limit = line_limit;
  if (files_list.empty()) {
    run.state.options.input_path = input_path;
    return {Step::k500, false};
  }
  run.single_files_list = true;
  run.files_list = FilesListAtHand{0, std::string(), files_list};
  run.state.files_list_path = files_list;
  return {Step::k800, true};
}

Step pass_over_area_or_stop(RunContext& run) {
  if (in_area(run.failure.failure_step)) {
    area_not_scanned(run);
    return resume(run, Step::k960);
  }
  return end_of_run(run, Ending::kStopped);
}

namespace {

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
  run.ending = Ending::kSignal;
  run.stop_signal = platform::stop_signal();
  close_every_channel(run);
  return Step::k9999;
}

// Ends the run with the fatal error report, every channel closed as at the end of run.
void end_with_fatal_error_report(RunContext& run) {
  run.failure.handling = true;
  run.ending = Ending::kStopped;
  close_every_channel(run);
  fatal_error_report(run.screen, run.platform.terminal, run.platform.keyboard, run.failure);
}

// A failure raised during the current step: to the trap, or the fatal error report.
Step dispatch(RunContext& run, const failure::Failure& failure) {
  run.diagnostics.failure_raised(run.step, failure);
  run.failure.current_code = failure.code();
  run.failure.failure_step = failure::number(run.step);
  run.failure_on_drive_without_directory =
      failure.about() != nullptr && failure.about()->drive != 0;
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

Step step_500(RunContext& run) {
  run.state.probe_name = config::system_bbs_probe_name(run.state.options.input_path);
  return Step::k510;
}

Step step_510(RunContext& run) {
  run.failure.trap_armed = true;
  return Step::k520;
}

Step step_520(RunContext& run) {
  run.channels.open("i", kAreaChannel, run.state.probe_name, kConfigurationFile);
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
  run.channels.open("i", kAreaChannel, run.state.probe_name, kConfigurationFile);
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
    run.diagnostics.layout_not_found();
    return end_of_run(run, Ending::kStopped);
  }
  return run.form.after_layout(run);
}

Step step_630(RunContext& run) {
  run.state.area_number = 1;
  return Step::k640;
}

Step step_670(RunContext& run) {
  RunState& s = run.state;
  // The names made in the room of the area before: a board has hundreds of areas.
  run.files_list.area_number = s.area_number;
  run.files_list.dos_name.clear();
  run.files_list.host_path.clear();
  config::area_file_name(s.options.input_path, s.layout, s.area_number, s.area_file_name);
  return Step::k680;
}

Step step_680(RunContext& run) {
  run.channels.open("i", kAreaChannel, run.state.area_file_name, kAreaFile);
  return Step::k690;
}

// Step 690: the area record head, read into the room of the area before (a board has
// hundreds of areas).
Step step_690(RunContext& run) {
  read_area_record_head(run.channels, kAreaChannel, run.state.layout, run.state.area_record_head);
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
  config::files_list_path(run.state.directory, run.state.files_list_path);
  run.files_list.dos_name.assign(run.state.files_list_path);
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
  output::report_statement(run.report(), {kProcessingText, s.area_number, s.files_list_path},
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
  ++run.areas.not_scanned;
  run.diagnostics.area_without_drive();
  output::report_statement(run.report(), {kInvalidPathText, s.area_number, ": ", s.files_list_path},
                           LineEnd::kYes);
  return Step::k960;
}

// The open of the files list at hand, by its DOS name or, given by itself, by its host path.
void open_files_list(RunContext& run, std::uint16_t mode_word) {
  if (run.single_files_list) {
    run.channels.open_host_file_for_shared_reading(kFilesListChannel, run.files_list.host_path,
                                                   mode_word, kFilesList);
  } else {
    run.channels.open_for_shared_reading(kFilesListChannel, run.state.files_list_path, mode_word,
                                         kFilesList);
  }
  // Where its line feeds are: the lines an editor counts, and those a Linux tool added.
  run.channels.count_line_feeds(kFilesListChannel);
}

Step step_800(RunContext& run) {
  open_files_list(run, run.form.asks_whether_files_lists_are_held() ? kCompatibilityReadingModeWord
                                                                    : kSharedReadingModeWord);
  return Step::k801;
}

Step step_802(RunContext& run) {
  open_files_list(run, kSharedReadingModeWord);
  return Step::k810;
}

// Steps 810 to 950: the scan, line by line
Step step_810(RunContext& run) {
  RunState& s = run.state;
  const std::int64_t lines_before = s.counters.line_count;
  scan::scan_files_list(run.channels, kFilesListChannel, s.options.line_limit,
                        run.form.long_entries(run), s.counters, run.step);
  ++run.areas.scanned;
  const std::int64_t first_stray_line =
      run.channels.line_feeds(kFilesListChannel).first_stray_line();
  run.diagnostics.area_scanned(
      s.counters.line_count - lines_before, run.channels.line_feeds_only(kFilesListChannel),
      first_stray_line,
      first_stray_line > 0 ? run.channels.host_path(kFilesListChannel) : std::string());
  run.form.files_list_read(run);
  return Step::k960;
}

Step step_960(RunContext& run) {
  RunState& s = run.state;
  run.channels.close(kFilesListChannel);
  run.channels.close(kAreaChannel);
  ++s.area_number;
  if (run.single_files_list || s.area_number > s.layout.area_limit) {
    return run.form.after_last_area(run);
  }
  return Step::k640;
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
    output::report_statement(run.report(), {kNotFoundText, run.state.directory}, LineEnd::kYes);
  }
  return Step::k1090;
}

Step step_1090(RunContext& run) {
  if (!takes_failure(run, Step::k1090)) return Step::k1100;
  run.screen.statement({kNotFoundText, run.state.directory}, LineEnd::kYes);
  // A drive without a host directory is no directory without its list.
  if (!run.failure_on_drive_without_directory) ++run.areas.lists_missing;
  area_not_scanned(run);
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
  output::report_statement(run.report(), {kDirectoryNotFoundText, run.state.directory},
                           LineEnd::kYes);
  area_not_scanned(run);
  return resume(run, Step::k960);
}

Step step_1120(RunContext& run) {
  if (!takes_failure(run, Step::k1120)) return Step::k1130;
  run.screen.statement({kOutputNotFoundText, run.state.options.output_path}, LineEnd::kYes);
  run.screen.bell();
  return end_of_run(run, Ending::kStopped);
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

Step step_1155(RunContext& run) {
  general_error_message(run.screen, run.failure);
  return run.form.untrapped(run);
}

// The shared steps, in ascending order; a step that only names the next one is written in
// place. Called through a table, each step has a frame of its own: a failure raised in a step
// (a board without area files raises 255 file-not-found failures at step 680) unwinds through
// that small frame and the driver's only, which keeps a failure cheap.
constexpr StepEntry kSteps[] = {
    {Step::k500, step_500},
    {Step::k510, step_510},
    {Step::k520, step_520},
    {Step::k530, step_530},
    {Step::k540, step_540},
    {Step::k550, step_550},
    {Step::k560, step_560},
    {Step::k570, step_570},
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

// The highest step number a run enters.
constexpr std::size_t kLastStep = failure::number(Step::k1160);

using StepTable = std::array<StepFunction, kLastStep + 1>;

// The shared steps by step number.
constexpr StepTable kSharedStepAt = [] {
  StepTable table{};
  for (const StepEntry& entry : kSteps) table[failure::number(entry.step)] = entry.perform;
  return table;
}();

}  // namespace

// A run: its context and every step it may enter, the shared ones and the form's own.
struct Run::State {
  State(platform::Platform& platform, Form& form) : context(platform, form), steps(kSharedStepAt) {
    for (const StepEntry& entry : form.own_steps()) {
      const std::size_t at = failure::number(entry.step);
      if (at < steps.size() && steps[at] == nullptr) steps[at] = entry.perform;
    }
  }

  RunContext context;
  StepTable steps;
};

Run::Run(platform::Platform& platform, Form& form)
    : state_(std::make_unique<State>(platform, form)) {}

Run::~Run() = default;

namespace {

// Does one step (or a short range of steps) and names the step that follows; no other
// step is ever entered. Kept out of the driver, which stays small for the unwinding, and
// the call through the table leaves no frame of its own.
[[gnu::noinline]] Step perform(RunContext& run, const StepTable& steps, Step step) {
  const std::size_t at = failure::number(step);
  if (at >= steps.size() || steps[at] == nullptr) return Step::k9999;
  return steps[at](run);
}

}  // namespace

int Run::execute() {
  RunContext& run = state_->context;
  const Entry entry = run.form.enter(run);
  run.failure.trap_armed = run.failure.trap_armed || entry.trap_armed;
  Step next = entry.first;
  while (next != Step::k9999) {
    if (platform::stop_requested()) {
      next = stop_for_signal(run);
      continue;
    }
    try {
      run.step = next;
      next = perform(run, state_->steps, next);
    } catch (const failure::Failure& failure) {
      next = dispatch(run, failure);
    } catch (const std::bad_alloc&) {
      next = dispatch(run, failure::Failure(failure::kOutOfStringSpace));
    }
  }
  run.diagnostics.run_ended(run.ending, run.areas.scanned, run.areas.not_scanned,
                            !run.single_files_list);
  run.screen.flush();
  return run.form.exit_status(run);
}

}  // namespace fbwidth::run
