// The run sequence: one driver over the system's numbered steps, from taking the command
// tail to the end of run, with the error trap's rows as steps of their own.
#pragma once

#include <cstdint>
#include <string>

#include "failure/error_trap.h"
#include "failure/steps.h"
#include "files/channels.h"
#include "output/screen.h"
#include "platform/platform.h"
#include "run/run_state.h"

namespace fbwidth::run {

// Exit statuses: a normal end, a command-line verdict, every other stop.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitCommandLine = 2;
inline constexpr int kExitStopped = 1;

// The contact text of the feedback line, on the screen and at the head of every report block.
inline constexpr std::string_view kContactText = "the fbwidth project, see Feedback in its README";

class Run {
 public:
  Run(platform::Platform& platform, output::Screen& screen, std::string raw_command_tail);

  // Runs every step once, from step 120 to the end of run, and gives the exit status.
  int execute();

 private:
  using Step = failure::Step;

  // Does one step (or a short range of steps) and names the step that follows.
  Step perform(Step step);
  // The steps that do more than name the next one; each names the step that follows. They
  // stay out of perform() so that a failure unwinds through small frames only: a board with
  // few areas raises hundreds of file-not-found failures at step 680.
  [[gnu::noinline]] Step step_120();
  [[gnu::noinline]] Step step_140();
  [[gnu::noinline]] Step step_150();
  [[gnu::noinline]] Step step_160();
  [[gnu::noinline]] Step step_170();
  [[gnu::noinline]] Step step_180();
  [[gnu::noinline]] Step step_190();
  [[gnu::noinline]] Step step_310();
  [[gnu::noinline]] Step step_420();
  [[gnu::noinline]] Step step_430();
  [[gnu::noinline]] Step step_440();
  [[gnu::noinline]] Step step_500();
  [[gnu::noinline]] Step step_510();
  [[gnu::noinline]] Step step_520();
  [[gnu::noinline]] Step step_530();
  [[gnu::noinline]] Step step_540();
  [[gnu::noinline]] Step step_550();
  [[gnu::noinline]] Step step_560();
  [[gnu::noinline]] Step step_570();
  [[gnu::noinline]] Step step_580();
  [[gnu::noinline]] Step step_590();
  [[gnu::noinline]] Step step_600();
  [[gnu::noinline]] Step step_610();
  [[gnu::noinline]] Step step_630();
  [[gnu::noinline]] Step step_670();
  [[gnu::noinline]] Step step_680();
  [[gnu::noinline]] Step step_690();
  [[gnu::noinline]] Step step_700();
  [[gnu::noinline]] Step step_710();
  [[gnu::noinline]] Step step_750();
  [[gnu::noinline]] Step step_760();
  [[gnu::noinline]] Step step_770();
  [[gnu::noinline]] Step step_780();
  [[gnu::noinline]] Step step_790();
  [[gnu::noinline]] Step step_800();
  [[gnu::noinline]] Step step_802();
  [[gnu::noinline]] Step step_810();
  [[gnu::noinline]] Step step_960();
  [[gnu::noinline]] Step step_970();
  [[gnu::noinline]] Step step_980();
  [[gnu::noinline]] Step step_990();
  [[gnu::noinline]] Step step_1000();
  [[gnu::noinline]] Step step_1010();
  [[gnu::noinline]] Step step_1020();
  [[gnu::noinline]] Step step_1030();
  [[gnu::noinline]] Step step_1050();
  // The trap rows, steps 1060 to 1155.
  Step perform_trap_row(Step step);
  // A failure raised during the current step: to the trap, or the fatal error report.
  Step dispatch(std::uint16_t code);
  // A trap row's resume at a later step.
  Step resume(Step step);
  // Closes every channel and ends the run with the exit status.
  Step end_of_run(int exit_status);
  // The separator subroutine at step 1160; returns the step after the caller.
  Step separator_line(Step return_to);
  // Ends the run with the fatal error report.
  void fatal_error_report();

  void report_begin_line();
  void count_lines_to_screen();
  void count_lines_to_report();

  platform::Platform& platform_;
  output::Screen& screen_;
  files::Channels channels_;
  files::ChannelReport report_;
  std::string raw_command_tail_;
  RunState state_;
  failure::FailureState failure_;
  Step step_ = Step::k10;  // the step now running
  int exit_status_ = kExitNormal;
};

}  // namespace fbwidth::run
