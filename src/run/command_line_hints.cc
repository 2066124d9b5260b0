// SPDX-License-Identifier: MIT
#include "run/command_line_hints.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "platform/dos_name.h"
#include "run/command_line.h"
#include "run/number_from_text.h"

namespace fbwidth::run {
namespace {

constexpr std::string_view kSynopsis = "fbwidth -i<input path> -o<report file> [-l<line limit>]";
constexpr std::string_view kLimitRange = "from -32768 to 32767";
// The shortest token the option pass takes whole: "-", the letter and two characters.
constexpr std::size_t kShortestOption = 4;

bool is_option_letter(char upper) {
  return upper == 'I' || upper == 'O' || upper == 'L';
}

// The option letter of a token, upper case, or 0 when its second character is none of them.
char option_letter(std::string_view token) {
  const char letter = token.size() > 1 ? platform::dos_upper(token[1]) : '\0';
  return is_option_letter(letter) ? letter : '\0';
}

bool begins_with_dash(std::string_view token) {
  return !token.empty() && token.front() == '-';
}

// What an option stands for, as the synopsis names it.
std::string_view what_option(char letter) {
  switch (letter) {
    case 'I':
      return "-i<input path>";
    case 'O':
      return "-o<report file>";
    default:
      return "-l<line limit>";
  }
}

std::string option_name(char letter) {
  return std::string{'-', platform::dos_lower(letter)};
}

// A token quoted for a message: control bytes written as escapes, so that none reaches a
// terminal as it is.
std::string quoted(std::string_view token) {
  std::string text = "'";
  for (char c : token) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '\t') {
      text += "\\t";
    } else if (code < 32 || code == 127) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", code);
      text += escape;
    } else {
      text += c;
    }
  }
  return text + "'";
}

// An argument written so that the shell hands it over as it stands.
std::string for_the_shell(std::string_view argument) {
  const bool plain = !argument.empty() && std::all_of(argument.begin(), argument.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_./:=+,@%").find(c) != std::string_view::npos;
  });
  if (plain) return std::string(argument);
  std::string text = "'";
  for (char c : argument) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// An argument as the user meant it: a value typed apart from its option letter, or a path
// split at its blanks, joined again.
struct Argument {
  enum class Joined { kNo, kValueApart, kBlankInValue };
  std::string typed;  // the token, or the tokens joined as they were meant
  Joined joined = Joined::kNo;
  std::string first;  // for a joined argument: the option token it began with
  std::string rest;   // and the tokens joined to it, with the blanks between them
};

std::vector<Argument> arguments_meant(const std::vector<std::string>& tokens, bool& empty_token) {
  std::vector<Argument> arguments;
  empty_token = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    if (token.empty()) {
      empty_token = true;
      continue;
    }
    Argument argument{token, Argument::Joined::kNo, token, ""};
    const bool is_option = begins_with_dash(token) && option_letter(token) != '\0';
    const auto stands_alone = [&](std::size_t next) {
      return next < tokens.size() && !tokens[next].empty() && !begins_with_dash(tokens[next]);
    };
    if (is_option && token.size() == 2 && stands_alone(i + 1)) {
      argument.joined = Argument::Joined::kValueApart;
      argument.rest = tokens[++i];
      argument.typed = token + argument.rest;
    } else if (is_option && token.size() > 2 && stands_alone(i + 1)) {
      argument.joined = Argument::Joined::kBlankInValue;
      while (stands_alone(i + 1)) argument.rest += " " + tokens[++i];
      argument.typed = token + argument.rest;
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

// The option a long Linux-style argument stands for ("--input=BBS" is -iBBS), if any.
std::optional<std::string> short_form(std::string_view typed) {
  const std::size_t equals = typed.find('=');
  if (typed.rfind("--", 0) != 0 || equals == std::string_view::npos || equals + 1 == typed.size()) {
    return std::nullopt;
  }
  const std::string name = platform::dos_lower(std::string(typed.substr(2, equals - 2)));
  const std::string_view value = typed.substr(equals + 1);
  if (name == "input") return "-i" + std::string(value);
  if (name == "output") return "-o" + std::string(value);
  if (name == "limit" || name == "line-limit" || name == "length") return "-l" + std::string(value);
  return std::nullopt;
}

// Why an argument that begins with '-' but names none of the option letters is no option;
// `ignored`: the command line was taken all the same, and the run ignores it.
std::string not_an_option(std::string_view typed, bool ignored) {
  const std::string shown = quoted(typed);
  if (typed == "--help" || typed == "--version" || typed == "-h" || typed == "-V") {
    return shown + " is answered only as the one argument (fbwidth " + std::string(typed) + ")" +
           (ignored ? "; beside other options the run ignores it" : "");
  }
  std::string text = shown + " is not an option" + (ignored ? " and the run ignores it" : "") +
                     ": the options are -i, -o and -l, each with its value after the letter";
  if (const auto corrected = short_form(typed)) text += " (" + for_the_shell(*corrected) + ")";
  return text;
}

// The rule a single argument breaks, empty when it breaks none of its own.
std::string fault_of(const Argument& argument) {
  const std::string& typed = argument.typed;
  const std::string shown = quoted(typed);
  if (typed.front() == '\t') {
    return shown + " begins with a tab: an option begins with '-'";
  }
  if (!begins_with_dash(typed)) {
    return shown + " does not begin with '-': an option is '-', its letter and its value (" +
           std::string(kSynopsis) + ")";
  }
  const char letter = option_letter(typed);
  if (letter == '\0') return not_an_option(typed, false);
  if (typed.size() == 2) {
    return shown + " has no value: the value follows the letter without a blank (" +
           std::string(what_option(letter)) + ")";
  }
  if (typed.size() < kShortestOption) {
    std::string fault = shown +
                        " is too short: an option is at least 4 characters with its "
                        "letter, so its value at least 2";
    const char value = typed[2];
    if (letter == 'O' && value == '-') return fault + "; the report is always a file";
    std::string corrected;
    if (letter == 'L' && value >= '0' && value <= '9') {
      corrected = typed.substr(0, 2) + "0" + value;
    } else if (letter != 'L') {
      corrected = typed.substr(0, 2) + (value == '.' ? "./" : std::string("./") + value);
    }
    if (!corrected.empty()) fault += " (" + for_the_shell(corrected) + ")";
    return fault;
  }
  return "";
}

// The option an argument was meant as, for counting: the letter after a '-' that leading tabs
// hid, or the second character, as the option pass takes it.
char meant_letter(std::string_view typed) {
  const std::size_t start = typed.find_first_not_of('\t');
  if (start != 0 && start != std::string_view::npos) typed.remove_prefix(start);
  return option_letter(typed);
}

std::string joined_list(const std::vector<std::string>& texts) {
  std::string list;
  for (const std::string& text : texts) list += (list.empty() ? "" : ", ") + text;
  return list;
}

// The values given apart from their option letter, in one line with the command line as
// meant.
void add_values_apart(const std::vector<Argument>& arguments, std::vector<std::string>& lines) {
  std::vector<std::string> apart;
  std::string corrected = "fbwidth";
  for (const Argument& argument : arguments) {
    if (argument.joined == Argument::Joined::kValueApart) {
      apart.push_back(quoted(argument.first + " " + argument.rest));
    }
    corrected += " " + for_the_shell(argument.typed);
  }
  if (apart.empty()) return;
  lines.push_back(joined_list(apart) + ": " +
                  (apart.size() == 1 ? "the value follows the option letter"
                                     : "a value follows its option letter") +
                  " without a blank: " + corrected);
}

// The fault of each argument on its own: a blank in a value, or the option itself.
void add_argument_faults(const std::vector<Argument>& arguments, std::vector<std::string>& lines) {
  for (const Argument& argument : arguments) {
    if (argument.joined == Argument::Joined::kBlankInValue) {
      lines.push_back(quoted(argument.typed) + ": " +
                      (option_letter(argument.first) == 'L' ? "a line limit" : "a path") +
                      " cannot hold a blank: the blank ends the option, and " +
                      quoted(argument.rest.substr(1)) + " stands alone");
    } else if (argument.joined == Argument::Joined::kNo) {
      if (std::string fault = fault_of(argument); !fault.empty()) lines.push_back(fault);
    }
  }
}

// Too many options, -i or -o missing, an option given more than once.
void add_count_faults(const std::vector<Argument>& arguments, std::vector<std::string>& lines) {
  if (arguments.size() > 3) {
    std::vector<std::string> shown;
    for (const Argument& argument : arguments) shown.push_back(quoted(argument.typed));
    lines.push_back(std::to_string(arguments.size()) + " options (" + joined_list(shown) +
                    "): at most three are allowed, -i, -o and -l once each");
  }
  for (const char letter : {'I', 'O', 'L'}) {
    std::vector<std::string> given;
    for (const Argument& argument : arguments) {
      if (meant_letter(argument.typed) == letter) given.push_back(quoted(argument.typed));
    }
    if (given.empty() && letter == 'I') {
      lines.emplace_back(
          "no -i option: the input path, the directory that holds SYSTEM.BBS or SYSTEM.DEF, is "
          "given as -i<input path>");
    } else if (given.empty() && letter == 'O') {
      lines.emplace_back("no -o option: the report file is given as -o<report file>");
    } else if (given.size() > 1) {
      lines.push_back(
          option_name(letter) + " is given " +
          (given.size() == 2 ? std::string("twice") : std::to_string(given.size()) + " times") +
          " (" + joined_list(given) + "): each option is given once");
    }
  }
}

// The faults of a command line, one line each, in the order of the verdicts.
std::vector<std::string> faults(const std::vector<std::string>& tokens) {
  std::vector<std::string> lines;
  bool empty_token = false;
  const std::vector<Argument> arguments = arguments_meant(tokens, empty_token);
  add_values_apart(arguments, lines);
  if (empty_token) {
    lines.emplace_back(
        "an empty argument (two blanks in a row, or a blank at the end) counts as an option too "
        "short: leave it out");
  }
  add_argument_faults(arguments, lines);
  add_count_faults(arguments, lines);
  return lines;
}

}  // namespace

std::vector<std::string> refusal_lines(std::string_view typed_tail) {
  if (typed_tail.empty()) {
    // Nothing given at all: what to type, as a Linux command says it.
    return {"usage: " + std::string(kSynopsis), "try 'fbwidth --help' for more information"};
  }
  std::vector<std::string> lines = faults(split_option_tokens(typed_tail));
  lines.push_back("the command line was refused (usage: " + std::string(kSynopsis) +
                  "; fbwidth --help tells more)");
  return lines;
}

std::vector<std::string> ignored_option_lines(std::string_view typed_tail) {
  std::vector<std::string> lines;
  for (const std::string& token : split_option_tokens(typed_tail)) {
    // What the option pass passes over without a fault: '-', a letter none of the options
    // has, and enough characters.
    if (begins_with_dash(token) && token.size() >= kShortestOption &&
        option_letter(token) == '\0') {
      lines.push_back(not_an_option(token, true));
    }
  }
  return lines;
}

std::vector<std::string> partial_limit_lines(const std::vector<std::string>& option_tokens) {
  std::vector<std::string> lines;
  for (const std::string& token : option_tokens) {
    // A token too short is refused, which says more.
    if (token.size() < kShortestOption || option_letter(token) != 'L') continue;
    const std::string_view text = std::string_view(token).substr(2);
    NumberRead read;
    std::int16_t limit = 0;
    try {
      read = read_number(text);
      limit = integer_rounding(read.value);
    } catch (const failure::Failure&) {
      continue;  // the run ends at step 390, and its line tells why
    }
    if (read.length == text.size()) continue;
    const std::string_view taken = text.substr(0, read.length);
    const bool digits =
        std::any_of(taken.begin(), taken.end(), [](char c) { return c >= '0' && c <= '9'; });
    lines.push_back("the line limit " + quoted(text) + " is read as " + std::to_string(limit) +
                    (digits ? ": the number ends before " + quoted(text.substr(read.length))
                            : std::string(": it does not begin with a number (-l60 for 60)")));
  }
  return lines;
}

std::string limit_failure_reason(const std::vector<std::string>& option_tokens,
                                 std::uint16_t code) {
  // The option pass stops at the first value that cannot be taken.
  std::string text;
  for (const std::string& token : option_tokens) {
    if (option_letter(token) != 'L') continue;
    try {
      integer_rounding(number_from_text(token.size() > 2 ? token.substr(2) : ""));
    } catch (const failure::Failure&) {
      text = token.substr(2);
      break;
    }
  }
  const std::string value = quoted(text);
  if (code == failure::kTypeMismatch) {
    return std::string(failure::code_text(code)) + ": the type mark at the end of the line limit " +
           value + " does not suit its number (% takes a whole number " + std::string(kLimitRange) +
           ", & one of 32 bits)";
  }
  return std::string(failure::code_text(code)) + ": the line limit " + value +
         " lies outside the range " + std::string(kLimitRange);
}

}  // namespace fbwidth::run
