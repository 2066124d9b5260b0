// SPDX-License-Identifier: MIT
// What standard error says about a command line, beside the verdict on the screen: each
// argument that was refused and the rule it broke, with the corrected form where there is
// one, an argument that the run ignores, and how a line limit was read when only its start
// is a number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fbwidth::run {

// The lines for a refused command line, the tail as typed (letters in their own case): one
// for each fault found in its arguments, then the synopsis. For a tail that gives nothing
// (no argument, or blanks only): the synopsis and where the usage is.
std::vector<std::string> refusal_lines(std::string_view typed_tail);

// For a command line that was taken, one line for each argument the run ignores: '-' and a
// letter that is none of the options ("-quiet", "--input=BBS"), the tail as typed.
std::vector<std::string> ignored_option_lines(std::string_view typed_tail);

// One line for each -l option of the tail whose value is read only in part ("the line
// limit 'SIXTY' is read as 0: ..."); none when every value is a number to its end.
std::vector<std::string> partial_limit_lines(const std::vector<std::string>& option_tokens);

// Why the -l value could not be taken (overflow, type mismatch): the value and the range a
// line limit lies in.
std::string limit_failure_reason(const std::vector<std::string>& option_tokens, std::uint16_t code);

}  // namespace fbwidth::run
