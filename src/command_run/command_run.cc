// SPDX-License-Identifier: MIT
// The command line's run: its own steps (the command line, the report's head, the totals),
// where its long entries go (the screen and the report), what its failures do and its exit
// status, and the hints standard error gives for the -i and -o options.
#include "command_run/command_run.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "command_run/channel_report.h"
#include "failure/error_codes.h"
#include "failure/failure.h"
#include "failure/steps.h"
#include "output/date_time.h"
#include "output/report.h"
#include "run/command_line.h"
#include "run/command_line_hints.h"
#include "run/diagnostics.h"
#include "run/form.h"
#include "run/run.h"
#include "run/run_context.h"
#include "scan/files_list_scan.h"

namespace fbwidth::command_run {

namespace {

using failure::Step;
using output::LineEnd;
using run::Ending;
using run::RunContext;

constexpr std::string_view kFeedbackText = "Send feedback to: ";
constexpr std::string_view kBeginText = "Begin Processing:  ";
constexpr std::string_view kEndText = "End of Processing:  ";
constexpr std::string_view kLimitText = "Find FILES.BBS lines over";
constexpr std::string_view kLimitTail = "characters long.";
constexpr std::string_view kLongEntriesText = "# of file entries too long:";
constexpr std::string_view kLinesText = "# lines in FILES.BBS......:";
constexpr std::string_view kElapsedText = "Elapsed time:";
constexpr std::string_view kSecondsText = "seconds";

std::string drive_text(char drive) {
  return std::string{drive, ':'};
}

// The hints of standard error for the -i and -o options, and the names as the system gives
// them.
class CommandTelling final : public run::Telling {
 public:
  CommandTelling(platform::FileServices& files, platform::StandardError& standard_error,
                 const std::string& raw_command_tail)
      : files_(files), standard_error_(standard_error), raw_command_tail_(raw_command_tail) {}

  void set_state(const run::RunState& state) { state_ = &state; }

  std::string configuration_place(std::string_view input_path) const override {
    return "the input path " + std::string(input_path);
  }
  std::string drive_c_example() const override {
    return "FBWIDTH_DRIVE_C=$PWD fbwidth -iBBS -oreport.txt";
  }
  void opened(std::string_view subject, const std::string& host_path) override {
    if (subject == run::kConfigurationFile) tell_relative_landing('I', host_path);
    if (subject == run::kReportFile) tell_relative_landing('O', host_path);
  }
  void ended_by(const failure::About& about, Step) override {
    // The probe reads the input path; step 580 opens the report file.
    const bool input = about.subject == run::kConfigurationFile;
    if (!input && (about.subject != run::kReportFile || about.verb != "open")) return;
    hint_host_path_inside_drive(about, input);
    hint_unexpanded_home(input);
    tell_relative_landing(input ? 'I' : 'O', std::nullopt);
  }

  // The lines for a refused command line: each fault and the synopsis.
  void tell_refusal() {
    for (const std::string& line : run::refusal_lines(run::typed_command_tail(raw_command_tail_))) {
      tell(line);
    }
  }

 private:
  void tell(const std::string& text) { run::tell_line(standard_error_, text); }
  char drive_of(const std::string& dos_name) const {
    return dos_name.size() > 1 && dos_name[1] == ':'
               ? static_cast<char>(std::toupper(static_cast<unsigned char>(dos_name[0])))
               : files_.current_drive();
  }
  // The value of the last option with this letter as typed, before upper-casing.
  std::string typed_value(char letter) const;
  // The hint for an input path or report file typed as a host path while FBWIDTH_DRIVE_C
  // names a directory: it is looked for inside that directory.
  void hint_host_path_inside_drive(const failure::About& about, bool input);
  // The hint for a ~ at the start of an option's value, which the shell leaves as it is.
  void hint_unexpanded_home(bool input);
  // Where a relative input path or report file lies when the working directory is not on
  // its drive (it starts at the drive's root): told once the probe or the open at step 580
  // found it (at `found`), else as a hint beside the failure.
  void tell_relative_landing(char letter, const std::optional<std::string>& found);

  platform::FileServices& files_;
  platform::StandardError& standard_error_;
  const std::string& raw_command_tail_;
  const run::RunState* state_ = nullptr;
};

std::string CommandTelling::typed_value(char letter) const {
  std::string value;
  for (const std::string& token :
       run::split_option_tokens(run::typed_command_tail(raw_command_tail_))) {
    if (token.size() > 1 && std::toupper(static_cast<unsigned char>(token[1])) == letter) {
      value = token.substr(std::min<std::size_t>(token.size(), 2));
    }
  }
  return value;
}

void CommandTelling::hint_host_path_inside_drive(const failure::About& about, bool input) {
  if (about.drive != 0) return;
  const char letter = input ? 'I' : 'O';
  const std::string& value = input ? state_->options.input_path : state_->options.output_path;
  if (value.empty() || (value.front() != '/' && value.front() != '\\')) return;
  const std::string root = files_.drive_directory('C');
  if (root.empty() || root == "/") return;
  const std::string what = input ? "the input path " : "the report file ";
  // A host path typed in full while drive C is a directory of its own: its root's part is
  // read again below that root.
  std::string upper_root = root;
  std::transform(upper_root.begin(), upper_root.end(), upper_root.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  std::string typed = value;
  std::replace(typed.begin(), typed.end(), '\\', '/');
  const std::string head = what + value + " is a path on drive C:, whose root is " + root +
                           " (FBWIDTH_DRIVE_C): it was looked for in " + root + typed + ". ";
  const std::string option = input ? "-i" : "-o";
  if (typed.compare(0, upper_root.size(), upper_root) == 0 &&
      (typed.size() == upper_root.size() || typed[upper_root.size()] == '/')) {
    std::string inside = typed.substr(upper_root.size());
    std::replace(inside.begin(), inside.end(), '/', '\\');
    if (inside.empty()) inside = "\\";
    tell("hint: " + head + "Give it from the drive's root (" + option + "C:" + inside +
         ") or relative to the working directory");
    return;
  }
  // Outside drive C, a host directory is reached through a drive of its own.
  char spare = 0;
  for (char drive = 'D'; drive <= 'Z' && spare == 0; ++drive) {
    if (files_.drive_directory(drive).empty()) spare = drive;
  }
  if (spare == 0) return;
  std::string host = typed_value(letter);
  std::replace(host.begin(), host.end(), '\\', '/');
  std::string directory = host;
  std::string name;
  if (!input) {
    const std::size_t slash = host.rfind('/');
    directory = slash == 0 ? "/" : host.substr(0, slash);
    name = host.substr(slash + 1);
  }
  tell("hint: " + head + "A host directory outside drive C: is reached through a drive of its " +
       "own, such as FBWIDTH_DRIVE_" + spare + "=" + directory + " and " + option + spare + ":\\" +
       name);
}

void CommandTelling::hint_unexpanded_home(bool input) {
  const char letter = input ? 'I' : 'O';
  const std::string value = typed_value(letter);
  if (value != "~" && value.rfind("~/", 0) != 0) return;
  const std::string option = input ? "-i" : "-o";
  tell("hint: the shell does not expand a ~ glued to an option, so " + option + value +
       " looks for a directory named ~; write " + option + "$HOME" + value.substr(1) + " instead");
}

void CommandTelling::tell_relative_landing(char letter, const std::optional<std::string>& found) {
  const std::string value = typed_value(letter);
  const bool has_drive = value.size() > 1 && value[1] == ':';
  const std::string_view path = has_drive ? std::string_view(value).substr(2) : value;
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return;
  const char drive = drive_of(value);
  const std::string root = files_.drive_directory(drive);
  std::string current;
  if (root.empty() || root == "/" || !files_.current_directory(drive, current).ok() ||
      current != "\\") {
    return;
  }
  const std::string working = files_.working_directory();
  if (working == root || working.rfind(root + "/", 0) == 0) return;  // at the drive's root
  const std::string why = "the working directory " + working + " is not on drive " +
                          drive_text(drive) + " (FBWIDTH_DRIVE_" + drive + "=" + root +
                          "), so a relative path starts at the drive's root";
  if (!found) {
    tell("hint: " + why);
    return;
  }
  // The file found: the configuration file in the input path, or the report file.
  std::string host = *found;
  if (host.empty()) return;
  if (letter == 'I') {
    host.resize(std::max<std::size_t>(host.rfind('/'), 1));
    tell("the input path " + state_->options.input_path + " is read from " + host + ": " + why);
  } else {
    tell("the report file " + state_->options.output_path + " went to " + host + ": " + why);
  }
}

// The command line's run as a form of the job.
class CommandRun final : public run::Form {
 public:
  CommandRun(platform::Platform& platform, output::Screen& screen, std::string raw_command_tail)
      : screen_(screen),
        raw_command_tail_(std::move(raw_command_tail)),
        telling_(platform.files, platform.standard_error, raw_command_tail_) {}

  output::Screen& screen() override { return screen_; }
  output::ReportSink& report() override { return *report_; }
  run::Telling& telling() override { return telling_; }

  run::Entry enter(RunContext& run) override {
    report_.emplace(run.channels, run::kReportChannel);
    telling_.set_state(run.state);
    return {Step::k120, false};
  }
  std::span<const run::StepEntry> own_steps() const override;
  Step after_layout(RunContext&) override { return Step::k580; }
  scan::LongEntrySink& long_entries(RunContext& run) override {
    // Steps 930 and 940: each long entry shown and appended to the report.
    shown_.emplace(run.screen, run.report(), run.state.counters, run.step);
    return *shown_;
  }
  Step after_last_area(RunContext&) override { return Step::k970; }
  Step untrapped(RunContext& run) override { return run::end_of_run(run, Ending::kStopped); }
  int exit_status(const RunContext& run) const override {
    switch (run.ending) {
      case Ending::kNormal:
        return kExitNormal;
      case Ending::kCommandLine:
        return kExitCommandLine;
      case Ending::kSignal:
        return 128 + run.stop_signal;
      case Ending::kStopped:
        break;
    }
    return kExitStopped;
  }

  const std::string& raw_command_tail() const { return raw_command_tail_; }
  void tell_refusal(RunContext&) { telling_.tell_refusal(); }

 private:
  output::Screen& screen_;
  std::string raw_command_tail_;
  CommandTelling telling_;
  std::optional<ChannelReport> report_;
  std::optional<scan::ShownLongEntries> shown_;
};

// The steps below run only in this form.
CommandRun& form_of(RunContext& run) {
  return static_cast<CommandRun&>(run.form);
}

void report_begin_line(RunContext& run) {
  const platform::LocalTime now = run.platform.clock.now();
  output::report_statement(
      run.report(),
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
  output::report_statement(run.report(), {kLongEntriesText, counters.long_entry_count},
                           LineEnd::kYes);
  output::report_statement(run.report(), {kLinesText, counters.line_count}, LineEnd::kYes);
}

Step step_120(RunContext& run) {
  run.state.command_tail = run::take_command_tail(form_of(run).raw_command_tail());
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
  run.screen.statement({kFeedbackText, run::kContactText}, LineEnd::kYes);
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
  run.state.start_time = run::seconds_of_day(output::time_text(run.platform.clock.now()));
  return Step::k190;
}

// Step 190: the splitting subroutine, steps 240 to 290
Step step_190(RunContext& run) {
  run.state.option_tokens = run::split_option_tokens(run.state.command_tail);
  return Step::k230;
}

// Steps 310 to 410: the option pass
Step step_310(RunContext& run) {
  const std::vector<std::string>& tokens = run.state.option_tokens;
  try {
    run.state.options = run::option_pass(tokens, run.screen, run.step);
  } catch (const failure::Failure& failure) {
    // Only the -l value's conversion fails here (step 390).
    failure::About about;
    about.verb = "take";
    about.subject = "the line limit from the command line";
    about.reason = run::limit_failure_reason(tokens, failure.code());
    throw failure::Failure(failure.code(), std::move(about));
  }
  for (const std::string& line : run::partial_limit_lines(tokens)) run.diagnostics.line(line);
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
  run::RunState& s = run.state;
  if (auto verdict = run::command_line_verdict(s.options, s.option_tokens.size())) {
    run.step = verdict->step;
    run.screen.statement({verdict->message}, LineEnd::kYes);
    form_of(run).tell_refusal(run);
    return end_of_run(run, Ending::kCommandLine);
  }
  // The command line is taken: the tokens it passed over are named.
  for (const std::string& line :
       run::ignored_option_lines(run::typed_command_tail(form_of(run).raw_command_tail()))) {
    run.diagnostics.line(line);
  }
  return Step::k500;
}

Step step_580(RunContext& run) {
  run.channels.open("a", run::kReportChannel, run.state.options.output_path, run::kReportFile);
  return Step::k590;
}

Step step_590(RunContext& run) {
  output::report_statement(run.report(), {kFeedbackText, run::kContactText}, LineEnd::kYes);
  return Step::k600;
}

Step step_600(RunContext& run) {
  report_begin_line(run);
  return Step::k610;
}

Step step_610(RunContext& run) {
  output::report_statement(run.report(), {kLimitText, run.state.options.line_limit, kLimitTail},
                           LineEnd::kYes);
  return Step::k620;
}

Step step_970(RunContext& run) {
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
  output::report_statement(run.report(),
                           {kEndText, output::date_text(now), "  ", output::time_text(now)},
                           LineEnd::kYes);
  return Step::k1000;
}

Step step_1000(RunContext& run) {
  count_lines_to_report(run);
  return Step::k1010;
}

Step step_1010(RunContext& run) {
  run.state.end_time = run::seconds_of_day(output::time_text(run.platform.clock.now()));
  return Step::k1020;
}

Step step_1020(RunContext& run) {
  run::RunState& s = run.state;
  run.screen.statement({kElapsedText, run::elapsed_time(s.start_time, s.end_time), kSecondsText},
                       LineEnd::kYes);
  return Step::k1030;
}

Step step_1030(RunContext& run) {
  run::RunState& s = run.state;
  output::report_statement(
      run.report(), {kElapsedText, run::elapsed_time(s.start_time, s.end_time), kSecondsText},
      LineEnd::kYes);
  return Step::k1040;
}

Step step_1050(RunContext& run) {
  run.screen.statement({"All done folks!"}, LineEnd::kYes);
  return end_of_run(run, Ending::kNormal);
}

// The steps of this form, in ascending order; a step that only names the next one is written
// in place.
constexpr run::StepEntry kSteps[] = {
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
    {Step::k580, step_580},
    {Step::k590, step_590},
    {Step::k600, step_600},
    {Step::k610, step_610},
    {Step::k620, [](RunContext& run) { return run::separator_line(run, Step::k630); }},
    {Step::k970, step_970},
    {Step::k980, step_980},
    {Step::k990, step_990},
    {Step::k1000, step_1000},
    {Step::k1010, step_1010},
    {Step::k1020, step_1020},
    {Step::k1030, step_1030},
    {Step::k1040, [](RunContext& run) { return run::separator_line(run, Step::k1050); }},
    {Step::k1050, step_1050},
};

std::span<const run::StepEntry> CommandRun::own_steps() const {
  return kSteps;
}

}  // namespace

int run_command_line(platform::Platform& platform, output::Screen& screen,
                     std::string raw_command_tail) {
  CommandRun form(platform, screen, std::move(raw_command_tail));
  run::Run run(platform, form);
  return run.execute();
}

}  // namespace fbwidth::command_run
