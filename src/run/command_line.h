// SPDX-License-Identifier: MIT
// The command line: taking the command tail, splitting it into option tokens, the option
// pass with its screen lines, and the command-line verdicts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure/steps.h"
#include "output/screen.h"

namespace fbwidth::run {

// The tail as the system examines it: leading blanks removed, cut before the first carriage
// return or NUL, a to z upper-cased.
std::string take_command_tail(std::string_view raw_tail);
// The same tail with its letters as typed: what standard error quotes back to the user.
std::string_view typed_command_tail(std::string_view raw_tail);

// The option tokens: the pieces between single blanks; always at least one, maybe empty.
std::vector<std::string> split_option_tokens(std::string_view command_tail);

// What the option pass found.
struct OptionSettings {
  std::string input_path;
  std::string output_path;
  std::int16_t line_limit = 60;
  int error_score = 0;  // wider than 16 bits so that thousands of tokens cannot wrap it
  int input_option_count = 0;
  int output_option_count = 0;
  int limit_option_count = 0;
};

// Steps 310 to 410: the tests made on every token, with their screen lines. The `-l` value
// is converted at step 390, which may fail (codes 6 and 13); `step` follows the steps.
OptionSettings option_pass(const std::vector<std::string>& tokens, output::Screen& screen,
                           failure::Step& step);

// A command-line verdict: the step that gives it and its message.
struct Verdict {
  failure::Step step;
  std::string_view message;
};

// Steps 440 to 490: the first verdict that applies, or none when the run goes on.
std::optional<Verdict> command_line_verdict(const OptionSettings& settings,
                                            std::size_t token_count);

}  // namespace fbwidth::run
