#include "run/run.h"

#include <new>
#include <utility>

#include "config/area_record.h"
#include "config/layout.h"
#include "failure/error_codes.h"
#include "failure/failure.h"
#include "output/date_time.h"
#include "output/report.h"
#include "output/separator.h"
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

}  // namespace

Run::Run(platform::Platform& platform, output::Screen& screen, std::string raw_command_tail)
    : platform_(platform),
      screen_(screen),
      channels_(platform.files),
      report_(channels_, kReportChannel),
      raw_command_tail_(std::move(raw_command_tail)) {}

int Run::execute() {
  Step next = Step::k120;
  while (next != Step::k9999) {
    try {
      step_ = next;
      next = perform(next);
    } catch (const failure::Failure& failure) {
      next = dispatch(failure.code());
    } catch (const std::bad_alloc&) {
      next = dispatch(failure::kOutOfStringSpace);
    }
  }
  screen_.flush();
  return exit_status_;
}

Step Run::perform(Step step) {
  switch (step) {
    case Step::k120:
      return step_120();
    case Step::k130:  // the three colours are the fixed pairs of output/screen.h
      return Step::k140;
    case Step::k140:
      return step_140();
    case Step::k150:
      return step_150();
    case Step::k160:
      return step_160();
    case Step::k170:
      return step_170();
    case Step::k180:
      return step_180();
    case Step::k190:
      return step_190();
    case Step::k230:
      return Step::k310;
    case Step::k310:
      return step_310();
    case Step::k420:
      return step_420();
    case Step::k430:
      return step_430();
    case Step::k440:
      return step_440();
    case Step::k500:
      return step_500();
    case Step::k510:
      return step_510();
    case Step::k520:
      return step_520();
    case Step::k530:
      return step_530();
    case Step::k540:
      return step_540();
    case Step::k550:
      return step_550();
    case Step::k560:
      return step_560();
    case Step::k570:
      return step_570();
    case Step::k580:
      return step_580();
    case Step::k590:
      return step_590();
    case Step::k600:
      return step_600();
    case Step::k610:
      return step_610();
    case Step::k620:
      return separator_line(Step::k630);
    case Step::k630:
      return step_630();
    case Step::k640:  // steps 640 to 660: the area number text, part of the name
      return Step::k670;
    case Step::k670:
      return step_670();
    case Step::k680:
      return step_680();
    case Step::k690:
      return step_690();
    case Step::k700:
      return step_700();
    case Step::k710:
      return step_710();
    case Step::k740:
      return config::usable_directory(state_.directory) ? Step::k750 : Step::k960;
    case Step::k750:
      return step_750();
    case Step::k760:
      return step_760();
    case Step::k770:
      return step_770();
    case Step::k780:
      return step_780();
    case Step::k790:
      return step_790();
    case Step::k800:
      return step_800();
    case Step::k801:
      return Step::k810;
    case Step::k802:
      return step_802();
    case Step::k810:
      return step_810();
    case Step::k960:
      return step_960();
    case Step::k970:
      return step_970();
    case Step::k980:
      return step_980();
    case Step::k990:
      return step_990();
    case Step::k1000:
      return step_1000();
    case Step::k1010:
      return step_1010();
    case Step::k1020:
      return step_1020();
    case Step::k1030:
      return step_1030();
    case Step::k1040:
      return separator_line(Step::k1050);
    case Step::k1050:
      return step_1050();
    default:
      if (failure::number(step) >= 1060 && failure::number(step) <= 1155) {
        return perform_trap_row(step);
      }
      return Step::k9999;  // no other step is ever entered
  }
}

Step Run::step_120() {
  state_.command_tail = take_command_tail(raw_command_tail_);
  return Step::k130;
}

Step Run::step_140() {
  screen_.set_colour(output::kNormalColour);
  screen_.clear();
  return Step::k150;
}

Step Run::step_150() {
  state_.option_tokens.assign(1, std::string());
  return Step::k160;
}

Step Run::step_160() {
  screen_.statement({kFeedbackText, kContactText}, LineEnd::kYes);
  return Step::k170;
}

Step Run::step_170() {
  const platform::LocalTime now = platform_.clock.now();
  screen_.statement(
      {kBeginText, output::date_text(now), "  ", output::time_text(now), "   ", "Version 1.2"},
      LineEnd::kYes);
  return Step::k180;
}

Step Run::step_180() {
  state_.start_time = seconds_of_day(output::time_text(platform_.clock.now()));
  return Step::k190;
}

// Step 190: the splitting subroutine, steps 240 to 290
Step Run::step_190() {
  RunState& s = state_;
  s.option_tokens = split_option_tokens(s.command_tail);
  return Step::k230;
}

// Steps 310 to 410: the option pass
Step Run::step_310() {
  RunState& s = state_;
  s.options = option_pass(s.option_tokens, screen_, step_);
  return Step::k420;
}

Step Run::step_420() {
  screen_.statement({kLimitText, state_.options.line_limit, kLimitTail}, LineEnd::kYes);
  return Step::k430;
}

Step Run::step_430() {
  screen_.set_colour(output::kErrorColour);
  return Step::k440;
}

// Steps 440 to 490: the verdicts
Step Run::step_440() {
  RunState& s = state_;
  if (auto verdict = command_line_verdict(s.options, s.option_tokens.size())) {
    step_ = verdict->step;
    screen_.statement({verdict->message}, LineEnd::kYes);
    return end_of_run(kExitCommandLine);
  }
  return Step::k500;
}

Step Run::step_500() {
  RunState& s = state_;
  s.probe_name = config::system_bbs_probe_name(s.options.input_path);
  return Step::k510;
}

Step Run::step_510() {
  failure_.trap_armed = true;
  return Step::k520;
}

Step Run::step_520() {
  channels_.open_for_reading("i", kAreaChannel, state_.probe_name);
  return Step::k530;
}

Step Run::step_530() {
  state_.layout = config::bbs_layout();
  channels_.close(kAreaChannel);
  return Step::k570;
}

Step Run::step_540() {
  RunState& s = state_;
  s.probe_name = config::system_def_probe_name(s.options.input_path);
  return Step::k550;
}

Step Run::step_550() {
  channels_.open_for_reading("i", kAreaChannel, state_.probe_name);
  return Step::k560;
}

Step Run::step_560() {
  state_.layout = config::def_layout();
  channels_.close(kAreaChannel);
  return Step::k570;
}

Step Run::step_570() {
  if (state_.layout.layout_type == 0) {
    screen_.set_colour(output::kErrorColour);
    screen_.statement({kNoLayoutText}, LineEnd::kYes);
    screen_.bell();
    return end_of_run(kExitStopped);
  }
  return Step::k580;
}

Step Run::step_580() {
  channels_.open_for_appending("a", kReportChannel, state_.options.output_path);
  return Step::k590;
}

Step Run::step_590() {
  output::report_statement(report_, {kFeedbackText, kContactText}, LineEnd::kYes);
  return Step::k600;
}

Step Run::step_600() {
  report_begin_line();
  return Step::k610;
}

Step Run::step_610() {
  output::report_statement(report_, {kLimitText, state_.options.line_limit, kLimitTail},
                           LineEnd::kYes);
  return Step::k620;
}

Step Run::step_630() {
  state_.area_number = 1;
  return Step::k640;
}

Step Run::step_670() {
  RunState& s = state_;
  s.area_file_name = config::area_file_name(s.options.input_path, s.layout, s.area_number);
  return Step::k680;
}

Step Run::step_680() {
  channels_.open_for_reading("i", kAreaChannel, state_.area_file_name);
  return Step::k690;
}

Step Run::step_690() {
  RunState& s = state_;
  s.area_record_head =
      channels_.read_characters(config::required_head_size(s.layout), kAreaChannel);
  // The bytes beyond the required head that a long path text may reach, as far as the
  // area file has them.
  for (int extra = 0; extra < config::kPathTextExtra && !channels_.end_of_file(kAreaChannel);
       ++extra) {
    s.area_record_head += channels_.read_characters(1, kAreaChannel);
  }
  return Step::k700;
}

Step Run::step_700() {
  RunState& s = state_;
  s.path_text = config::path_text(s.area_record_head, s.layout);
  return Step::k710;
}

// Steps 710 to 733: the cut after the last backslash
Step Run::step_710() {
  RunState& s = state_;
  s.directory = config::directory_of(s.path_text);
  return Step::k740;
}

Step Run::step_750() {
  RunState& s = state_;
  s.files_list_path = config::files_list_path(s.directory);
  return Step::k760;
}

Step Run::step_760() {
  RunState& s = state_;
  screen_.set_colour(output::kNormalColour);
  screen_.statement({kProcessingText, s.area_number, s.files_list_path}, LineEnd::kYes);
  return Step::k770;
}

Step Run::step_770() {
  RunState& s = state_;
  output::report_statement(report_, {kProcessingText, s.area_number, s.files_list_path},
                           LineEnd::kYes);
  return Step::k780;
}

Step Run::step_780() {
  RunState& s = state_;
  if (config::has_drive_colon(s.files_list_path)) return Step::k800;
  screen_.set_colour(output::kErrorColour);
  screen_.statement({kInvalidPathText, s.area_number, ": ", s.files_list_path}, LineEnd::kYes);
  return Step::k790;
}

Step Run::step_790() {
  RunState& s = state_;
  output::report_statement(report_, {kInvalidPathText, s.area_number, ": ", s.files_list_path},
                           LineEnd::kYes);
  return Step::k960;
}

Step Run::step_800() {
  channels_.open_for_reading("i", kFilesListChannel, state_.files_list_path);
  return Step::k801;
}

Step Run::step_802() {
  channels_.open_for_shared_reading(state_.files_list_path, kFilesListChannel,
                                    kSharedReadingModeWord);
  return Step::k810;
}

// Steps 810 to 950: the scan, line by line
Step Run::step_810() {
  RunState& s = state_;
  scan::scan_files_list(channels_, kFilesListChannel, screen_, report_, s.options.line_limit,
                        s.counters, step_);
  return Step::k960;
}

Step Run::step_960() {
  RunState& s = state_;
  channels_.close(kFilesListChannel);
  channels_.close(kAreaChannel);
  ++s.area_number;
  return s.area_number <= s.layout.area_limit ? Step::k640 : Step::k970;
}

Step Run::step_970() {
  screen_.set_colour(output::kNormalColour);
  count_lines_to_screen();
  return Step::k980;
}

Step Run::step_980() {
  const platform::LocalTime now = platform_.clock.now();
  screen_.statement({kEndText, output::date_text(now), "  ", output::time_text(now)},
                    LineEnd::kYes);
  return Step::k990;
}

Step Run::step_990() {
  const platform::LocalTime now = platform_.clock.now();
  output::report_statement(
      report_, {kEndText, output::date_text(now), "  ", output::time_text(now)}, LineEnd::kYes);
  return Step::k1000;
}

Step Run::step_1000() {
  count_lines_to_report();
  return Step::k1010;
}

Step Run::step_1010() {
  state_.end_time = seconds_of_day(output::time_text(platform_.clock.now()));
  return Step::k1020;
}

Step Run::step_1020() {
  RunState& s = state_;
  screen_.statement({kElapsedText, elapsed_time(s.start_time, s.end_time), kSecondsText},
                    LineEnd::kYes);
  return Step::k1030;
}

Step Run::step_1030() {
  RunState& s = state_;
  output::report_statement(
      report_, {kElapsedText, elapsed_time(s.start_time, s.end_time), kSecondsText}, LineEnd::kYes);
  return Step::k1040;
}

Step Run::step_1050() {
  screen_.statement({"All done folks!"}, LineEnd::kYes);
  return end_of_run(kExitNormal);
}

Step Run::perform_trap_row(Step step) {
  RunState& s = state_;
  const auto takes = [&](Step row) { return failure::row_takes(failure::trap_row(row), failure_); };
  switch (step) {
    case Step::k1060:
      screen_.set_colour(output::kErrorColour);
      return Step::k1065;
    case Step::k1065:
      return takes(step) ? resume(Step::k802) : Step::k1070;
    case Step::k1070:
      return takes(step) ? resume(Step::k960) : Step::k1080;
    case Step::k1080:
      if (takes(step)) {
        output::report_statement(report_, {kNotFoundText, s.directory}, LineEnd::kYes);
      }
      return Step::k1090;
    case Step::k1090:
      if (!takes(step)) return Step::k1100;
      screen_.statement({kNotFoundText, s.directory}, LineEnd::kYes);
      return resume(Step::k960);
    case Step::k1100:
      if (takes(step)) screen_.statement({kDirectoryNotFoundText, s.directory}, LineEnd::kYes);
      return Step::k1110;
    case Step::k1110:
      if (!takes(step)) return Step::k1120;
      output::report_statement(report_, {kDirectoryNotFoundText, s.directory}, LineEnd::kYes);
      return resume(Step::k960);
    case Step::k1120:
      if (!takes(step)) return Step::k1130;
      screen_.statement({kOutputNotFoundText, s.options.output_path}, LineEnd::kYes);
      screen_.bell();
      return end_of_run(kExitStopped);
    case Step::k1130:
      if (!takes(step)) return Step::k1140;
      s.layout.layout_type = 0;
      return resume(Step::k540);
    case Step::k1140:
      if (!takes(step)) return Step::k1150;
      s.layout.layout_type = 0;
      return resume(Step::k570);
    case Step::k1150:
      return Step::k1155;
    case Step::k1155:
      failure::general_error_message(screen_, failure_);
      return end_of_run(kExitStopped);
    default:
      return Step::k9999;
  }
}

Step Run::dispatch(std::uint16_t code) {
  failure_.current_code = code;
  failure_.failure_step = failure::number(step_);
  if (!failure_.trapped()) {
    fatal_error_report();
    return Step::k9999;
  }
  failure_.handling = true;
  return Step::k1060;
}

Step Run::resume(Step step) {
  failure_.current_code = 0;
  failure_.handling = false;
  return step;
}

Step Run::end_of_run(int exit_status) {
  failure_.current_code = 0;
  failure_.handling = true;
  exit_status_ = exit_status;
  channels_.close_all();  // a failure here is not trapped: the fatal error report follows
  return Step::k9999;
}

Step Run::separator_line(Step return_to) {
  step_ = Step::k1160;
  output::separator_line(screen_, report_);
  return return_to;
}

void Run::fatal_error_report() {
  failure_.handling = true;
  exit_status_ = kExitStopped;
  // Every channel is closed as at the end of run; a closing that fails now is not retried.
  for (int channel = 1; channel <= files::kHighestChannel; ++channel) {
    try {
      channels_.close(channel);
    } catch (const failure::Failure&) {
    }
  }
  failure::fatal_error_report(screen_, platform_.terminal, platform_.keyboard, failure_);
}

void Run::report_begin_line() {
  const platform::LocalTime now = platform_.clock.now();
  output::report_statement(
      report_,
      {kBeginText, output::date_text(now), "  ", output::time_text(now), "   ", "Version 1.0"},
      LineEnd::kYes);
}

void Run::count_lines_to_screen() {
  screen_.statement({kLongEntriesText, state_.counters.long_entry_count}, LineEnd::kYes);
  screen_.statement({kLinesText, state_.counters.line_count}, LineEnd::kYes);
}

void Run::count_lines_to_report() {
  output::report_statement(report_, {kLongEntriesText, state_.counters.long_entry_count},
                           LineEnd::kYes);
  output::report_statement(report_, {kLinesText, state_.counters.line_count}, LineEnd::kYes);
}

}  // namespace fbwidth::run
