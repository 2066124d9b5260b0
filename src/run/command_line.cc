// SPDX-License-Identifier: MIT
#include "run/command_line.h"

#include "platform/dos_name.h"
#include "run/number_from_text.h"

namespace fbwidth::run {

using failure::Step;

// Turns the raw command tail into settings or a refusal. The tail is trimmed and upper-cased,
// split at its blanks, and passed token by token through the option pass, which gathers values,
// counts and an error score; the verdict is then drawn from these and the number of tokens. The
// option pass compares with upper-case letters only, so its tokens must come from the upper-cased
// tail.
std::string take_command_tail(std::string_view raw_tail) {
  return platform::dos_upper(std::string(typed_command_tail(raw_tail)));
}

std::string_view typed_command_tail(std::string_view raw_tail) {
  std::size_t start = raw_tail.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  std::string_view rest = raw_tail.substr(start);
  // The length 2 is given because the NUL would otherwise end the literal after the carriage
  // return. When neither is found, substr takes npos as everything to the end.
  return rest.substr(0, rest.find_first_of(std::string_view("\r\0", 2)));
}

// Every blank starts a new token, so two blanks in a row leave an empty one between them: "-IAB
// -OCD" gives three tokens.
std::vector<std::string> split_option_tokens(std::string_view command_tail) {
  // Step 150 starts with one empty token; steps 240 to 290 walk the tail.
  std::vector<std::string> tokens(1);
  for (char c : command_tail) {
    if (c == ' ') {
      tokens.emplace_back();  // step 265
    } else {
      tokens.back() += c;  // step 260
    }
  }
  return tokens;
}

namespace {

// The token from its third character to its end.
std::string_view option_value(std::string_view token) {
  return token.size() > 2 ? token.substr(2) : std::string_view();
}

}  // namespace

OptionSettings option_pass(const std::vector<std::string>& tokens, output::Screen& screen,
                           Step& step) {
  using output::LineEnd;
  OptionSettings settings;
  step = Step::k310;
  settings.line_limit = 60;
  for (const std::string& token : tokens) {
    step = Step::k330;
    // A missing '-' adds 1 and a token under four characters adds 10, so an empty token adds 11.
    if (token.empty() || token[0] != '-') ++settings.error_score;
    const char letter = token.size() > 1 ? token[1] : '\0';
    step = Step::k350;
    if (letter == 'I') {
      ++settings.input_option_count;
      settings.input_path = option_value(token);
      screen.statement({"Input path : ", settings.input_path}, LineEnd::kYes);
    }
    step = Step::k370;
    if (letter == 'O') {
      ++settings.output_option_count;
      settings.output_path = option_value(token);
      screen.statement({"Output path: ", settings.output_path}, LineEnd::kYes);
    }
    step = Step::k390;
    if (letter == 'L') {
      ++settings.limit_option_count;
      // The step is set before the conversion, so a failure thrown here leaves `step` at 390 for
      // the caller.
      settings.line_limit = integer_rounding(number_from_text(option_value(token)));
      screen.statement({"Line Length:", settings.line_limit}, LineEnd::kYes);
    }
    step = Step::k400;
    if (token.size() < 4) {
      screen.set_colour(output::kErrorColour);
      screen.statement({"Command line incomplete, see below."}, LineEnd::kYes);
      settings.error_score += 10;
    }
    step = Step::k410;
  }
  return settings;
}

std::optional<Verdict> command_line_verdict(const OptionSettings& settings,
                                            std::size_t token_count) {
  // One short token is enough for this verdict, but so are ten tokens without '-', since their
  // points also add up to 10.
  if (settings.error_score > 9) return Verdict{Step::k440, "Please correct errors and re-try."};
  if (settings.error_score >= 1) {
    return Verdict{Step::k450, " '-' missing from command line input."};
  }
  if (token_count > 3) {
    return Verdict{Step::k460, "Too many command line options, 3 allowed."};
  }
  if (settings.input_option_count != 1) {
    return Verdict{Step::k470, "Command line for Input file not correct"};
  }
  if (settings.output_option_count != 1) {
    return Verdict{Step::k480, "Command line for Output file not correct"};
  }
  // The limit may be left out, as it then stays at 60; the two paths must each be given exactly
  // once.
  if (settings.limit_option_count > 1) {
    return Verdict{Step::k490, "Command line for Line Length not correct"};
  }
  return std::nullopt;
}

}  // namespace fbwidth::run
