// SPDX-License-Identifier: MIT
#include "run/list_command_line.h"

#include <cstddef>
#include <optional>

namespace fbwidth::run {

namespace {

// The options of the list form and those only the fix form takes, each taking a value or
// not.
enum class ListOption {
  kLimit,
  kDrive,
  kHelp,
  kCount,
  kStatistics,
  kFormat,
  kColor,
  kDiff,
  kContinuation,
  kNoBackup
};

// Which form takes an option.
enum class TakenBy { kBoth, kList, kFix };

// How an option takes its value: none, always (after '=' or as the next argument), or only
// after '=' (--color alone is --color=auto, as grep has it).
enum class Value { kNone, kRequired, kOptional };

// One row of the option table: known_option finds it by name and form, and list_command_line then
// reads its value kind to decide where the option's text comes from.
struct OptionName {
  std::string_view name;  // without the two dashes
  ListOption option;
  Value value;
  TakenBy taken_by;
};

// Names match whole and in this case only, so --lim and --LIMIT find no row. Two spellings may
// share one option, as color and colour do. A new option needs a case in take_option as well as a
// row here.
constexpr OptionName kOptions[] = {
    {"limit", ListOption::kLimit, Value::kRequired, TakenBy::kBoth},
    {"drive", ListOption::kDrive, Value::kRequired, TakenBy::kBoth},
    {"help", ListOption::kHelp, Value::kNone, TakenBy::kBoth},
    {"count", ListOption::kCount, Value::kNone, TakenBy::kList},
    {"statistics", ListOption::kStatistics, Value::kNone, TakenBy::kList},
    {"format", ListOption::kFormat, Value::kRequired, TakenBy::kList},
    {"color", ListOption::kColor, Value::kOptional, TakenBy::kList},
    {"colour", ListOption::kColor, Value::kOptional, TakenBy::kList},
    {"diff", ListOption::kDiff, Value::kNone, TakenBy::kFix},
    {"continuation", ListOption::kContinuation, Value::kRequired, TakenBy::kFix},
    {"no-backup", ListOption::kNoBackup, Value::kNone, TakenBy::kFix},
};

// Splits X:DIR after the colon and upper-cases the letter: c:/srv/bbs gives 'C' and /srv/bbs.
// Three characters are the least that hold a letter, a colon and a directory, so C: alone gives
// none. Whether the directory exists is not checked here.
std::optional<DriveRoot> drive_root(std::string_view text) {
  if (text.size() < 3 || text[1] != ':') return std::nullopt;
  const char letter = text[0];
  if (letter >= 'a' && letter <= 'z')
    return DriveRoot{static_cast<char>(letter - 'a' + 'A'), std::string(text.substr(2))};
  if (letter >= 'A' && letter <= 'Z') return DriveRoot{letter, std::string(text.substr(2))};
  return std::nullopt;
}

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// The option of the name (without its two dashes) that the form takes, or none.
const OptionName* known_option(std::string_view name, CommandForm form) {
  for (const OptionName& candidate : kOptions) {
    // For a row of one form only, the second test compares two truths: a kList row gives false ==
    // false for the list form and is taken, but false == true for the fix form and is passed over.
    const bool taken = candidate.taken_by == TakenBy::kBoth ||
                       (candidate.taken_by == TakenBy::kFix) == (form == CommandForm::kFix);
    if (candidate.name == name && taken) {
      return &candidate;
    }
  }
  // Null stands both for an unknown name and for an option of the other form; the caller refuses
  // the two alike.
  return nullptr;
}

// Takes an option with its value into the command; false when the command line ends there
// (--help, or a value refused).
bool take_option(ListOption option, std::string_view value, ListCommand& command) {
  switch (option) {
    case ListOption::kHelp:
      command.help = true;
      // Ends the reading with refusal still empty, so a fault further along the command line goes
      // unreported.
      return false;
    case ListOption::kCount:
      command.count = true;
      return true;
    case ListOption::kStatistics:
      command.statistics = true;
      return true;
    case ListOption::kFormat:
      if (value == "text" || value == "json") {
        command.format = value == "json" ? ListFormat::kJson : ListFormat::kText;
        return true;
      }
      command.refusal = "invalid format " + quoted(value) + " for --format: text or json";
      return false;
    case ListOption::kColor:
      // An empty value here means --color alone, because list_command_line refuses --color= before
      // calling.
      if (value.empty() || value == "auto" || value == "always" || value == "never") {
        command.color = value == "always"  ? ColorWhen::kAlways
                        : value == "never" ? ColorWhen::kNever
                                           : ColorWhen::kAuto;
        return true;
      }
      command.refusal = "invalid value " + quoted(value) + " for --color: auto, always or never";
      return false;
    case ListOption::kDiff:
      command.diff = true;
      return true;
    case ListOption::kNoBackup:
      command.no_backup = true;
      return true;
    case ListOption::kContinuation:
      // An empty text is stored too, which keeps --continuation= apart from the option not being
      // given (nullopt).
      command.continuation = std::string(value);
      return true;
    case ListOption::kLimit:
      if (!list_line_limit(value, command.line_limit)) {
        command.refusal = "invalid line limit " + quoted(value) +
                          " for --limit: a decimal integer from -32768 to 32767";
        return false;
      }
      return true;
    case ListOption::kDrive:
      if (const auto root = drive_root(value)) {
        // A repeated drive is added again rather than replaced, so the order of the entries
        // matters to whoever looks a drive up.
        command.drives.push_back(*root);
        return true;
      }
      command.refusal = "invalid drive " + quoted(value) +
                        " for --drive: a drive letter A to Z, a colon and a host directory "
                        "(--drive=C:/srv/bbs)";
      return false;
  }
  return false;
}

}  // namespace

// Writes limit only on success; a refused text leaves the caller's value as it was.
bool list_line_limit(std::string_view text, std::int16_t& limit) {
  bool negative = false;
  // Takes off one sign at most: in --5 the second dash is left to fail the digit test.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  std::int32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Tested after each digit, this keeps value at 327689 or less, far from overflowing 32 bits.
    // 32768 itself must pass here because -32768 is a valid limit; without the minus, the range
    // check after the loop refuses it.
    if (value > 32768) return false;  // no wider than the limit's range, whatever the digits
  }
  if (negative) value = -value;
  if (value < -32768 || value > 32767) return false;
  limit = static_cast<std::int16_t>(value);
  return true;
}

ListCommand list_command_line(const std::vector<std::string_view>& arguments, CommandForm form) {
  ListCommand command;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // The empty test has to come before front(), which needs a character to read. Once
    // options_ended is set everything is a path, even a second "--".
    if (options_ended || argument == "-" || argument.empty() || argument.front() != '-') {
      command.paths.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // Catches the single-dash forms, -l by its length and -l70 by its second character. The length
    // test comes first so that argument[1] exists.
    if (argument.size() < 3 || argument[1] != '-') {
      command.refusal = "unrecognized option " + quoted(argument);
      return command;
    }
    const std::string_view spelled = argument.substr(2);
    // Only the first '=' splits, so --drive=Z:a=b has the value Z:a=b. Without one, equals is npos
    // and substr takes the whole text as the name.
    const std::size_t equals = spelled.find('=');
    const std::string_view name = spelled.substr(0, equals);
    const OptionName* known = known_option(name, form);
    if (known == nullptr) {
      command.refusal = "unrecognized option " + quoted(argument);
      return command;
    }
    const std::string option_text = "--" + std::string(name);
    std::string_view value;
    if (known->value == Value::kNone) {
      if (equals != std::string_view::npos) {
        command.refusal = "option " + quoted(option_text) + " doesn't allow an argument";
        return command;
      }
    } else if (equals != std::string_view::npos) {
      value = spelled.substr(equals + 1);
      // The empty value must be refused here, since take_option would read it as --color alone. A
      // required option's empty value goes on: --limit= is refused there, --continuation= is
      // accepted.
      if (known->value == Value::kOptional && value.empty()) {
        command.refusal = "option " + quoted(option_text) + " requires a value after '='";
        return command;
      }
    } else if (known->value == Value::kOptional) {
      // Without '=' the option stands alone.
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken whatever it looks like, which lets --limit -5 work; equally,
      // --limit --help takes "--help" as the limit and is refused. Advancing i keeps the value
      // from being read again as an option or path.
      value = arguments[++i];
    } else {
      command.refusal = "option " + quoted(option_text) + " requires an argument";
      return command;
    }
    // On false the command already says why: either help or refusal is set. What was taken from
    // earlier arguments stays in it.
    if (!take_option(known->option, value, command)) return command;
  }
  return command;
}

}  // namespace fbwidth::run
