// SPDX-License-Identifier: MIT
// What the forms without a screen or a report (`--list`, `--fix`) run over: a terminal that
// shows nothing, a report that keeps nothing, and a standard error whose lines follow what
// the form wrote on the standard output before them.
#pragma once

#include <string_view>

#include "output/report.h"
#include "platform/platform.h"
#include "run/form.h"
#include "run/run.h"

namespace fbwidth::run {

// Where such a form's run draws its screen: nowhere.
class SilentTerminal final : public platform::Terminal {
 public:
  const platform::TerminalInfo& info() const override { return info_; }
  void write(std::string_view) override {}
  void flush() override {}

 private:
  platform::TerminalInfo info_;  // not a terminal: no key prompt, no colours
};

// The report of such a form's run: it writes none.
class NoReport final : public output::ReportSink {
 public:
  void write(std::string_view) override {}
  void write_line_end() override {}
};

// Standard error after the standard output: what the form wrote there so far goes out
// first, so that a line on standard error follows what it is about.
class OutputFirst final : public platform::StandardError {
 public:
  OutputFirst(platform::Terminal& output, platform::StandardError& standard_error)
      : output_(output), standard_error_(standard_error) {}

  void line(std::string_view text) override {
    output_.flush();
    standard_error_.line(text);
  }

 private:
  platform::Terminal& output_;
  platform::StandardError& standard_error_;
};

// Runs the form once over the platform, standard error after what it wrote to `output`;
// its exit status.
inline int run_output_first(platform::Platform& platform, platform::Terminal& output, Form& form) {
  OutputFirst standard_error(output, platform.standard_error);
  platform::Platform host{platform.terminal, platform.keyboard, platform.clock, platform.files,
                          standard_error};
  Run run(host, form);
  const int status = run.execute();
  output.flush();
  return status;
}

}  // namespace fbwidth::run
