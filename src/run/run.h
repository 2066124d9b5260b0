// SPDX-License-Identifier: MIT
// The run sequence: one driver over the system's numbered steps, from the form's first step
// to the end of run, with the error trap's rows as steps of their own. The form that runs
// (run/form.h) brings its own steps and says what differs; the shared steps and the driver
// live in run.cc, their state in run/run_context.h.
#pragma once

#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "run/form.h"

namespace fbwidth::run {

// The contact text of the feedback line, on the screen and at the head of every report block.
inline constexpr std::string_view kContactText = "the fbwidth project, see Feedback in its README";

class Run {
 public:
  Run(platform::Platform& platform, Form& form);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Runs every step once, from the form's first step to the end of run, and gives the
  // form's exit status. An ending signal stops the run between two steps: the channels are
  // closed (the report's buffered bytes written), and the run ends as stopped by it.
  int execute();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace fbwidth::run
