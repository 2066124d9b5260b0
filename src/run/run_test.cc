// SPDX-License-Identifier: MIT
#include "run/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure/error_codes.h"
#include "run/run_context.h"
#include "support/fake_board.h"
#include "support/recording_output.h"

namespace fbwidth::run {
namespace {

using failure::Step;

// A form made for this test only: it counts the areas whose files list was read and the
// long entries met, and gives the count of areas as its exit status. It is added beside the
// others without a change to the shared steps.
class CountingForm final : public Form, public Telling {
 public:
  output::Screen& screen() override { return screen_; }
  output::ReportSink& report() override { return report_; }
  Telling& telling() override { return *this; }
  std::string configuration_place(std::string_view input_path) const override {
    return std::string(input_path);
  }
  std::string drive_c_example() const override { return "counting"; }

  Entry enter(RunContext& run) override {
    run.state.options.input_path = "C:\\BBS";
    run.state.options.line_limit = 10;
    return {Step::k500, false};
  }
  Step after_layout(RunContext&) override { return Step::k630; }
  scan::LongEntrySink& long_entries(RunContext&) override {
    ++lists_;
    return entries_;
  }
  Step after_last_area(RunContext& run) override { return end_of_run(run, Ending::kNormal); }
  Step untrapped(RunContext& run) override { return end_of_run(run, Ending::kStopped); }
  int exit_status(const RunContext& run) const override {
    return run.ending == Ending::kNormal ? lists_ : -1;
  }

  int long_entries_met() const { return entries_.count; }

 private:
  struct Counting final : scan::LongEntrySink {
    void long_entry(std::string_view) override { ++count; }
    int count = 0;
  };

  output::RecordingScreen screen_;
  output::RecordingSink report_;
  Counting entries_;
  int lists_ = 0;
};

TEST(Forms, AFormOfItsOwnRunsTheSharedSteps) {
  platform::FakeBoardHost board;
  board.long_entry_areas(3, 4);
  board.area(5, "C:\\NOLIST\\");  // its files list is missing: the trap passes over it
  board.files.add_directory("C:\\NOLIST");
  platform::Platform host = board.platform();
  CountingForm form;
  run::Run run(host, form);
  EXPECT_EQ(run.execute(), 3);
  EXPECT_EQ(form.long_entries_met(), 12);
  EXPECT_EQ(board.files.open_handles(), 0u);
  EXPECT_FALSE(board.files.exists("C:\\REP.TXT"));
}

}  // namespace
}  // namespace fbwidth::run
