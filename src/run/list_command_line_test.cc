// SPDX-License-Identifier: MIT
#include "run/list_command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace fbwidth::run {
namespace {

// Joins the arguments for the failure messages. The brackets show where each one starts and ends,
// so an empty argument still appears, as " []".
std::string shown(const std::vector<std::string_view>& arguments) {
  std::string text;
  for (const std::string_view argument : arguments) text += " [" + std::string(argument) + "]";
  return text;
}

// Accepted command lines with the limit, drives and paths they must give. A row without --limit
// expects 60, the default in ListCommand, which shows that other options and paths leave it alone.
TEST(ListCommandLine, TakesOptionsAndPathsInAnyOrder) {
  const struct {
    std::vector<std::string_view> arguments;  // after --list
    std::int16_t limit;
    std::vector<DriveRoot> drives;
    std::vector<std::string> paths;
  } cases[] = {
      {{}, 60, {}, {}},
      {{"BBS"}, 60, {}, {"BBS"}},
      {{"--limit=70", "BBS"}, 70, {}, {"BBS"}},
      {{"--limit", "70", "BBS"}, 70, {}, {"BBS"}},
      {{"BBS", "--limit", "-5"}, -5, {}, {"BBS"}},  // options after the paths, a negative value
      {{"--limit=1", "--limit=2"}, 2, {}, {}},      // the last one holds
      {{"--drive=c:/srv/bbs", "--drive", "D:rel"}, 60, {{'C', "/srv/bbs"}, {'D', "rel"}}, {}},
      {{"--", "--limit=70", "-x"}, 60, {}, {"--limit=70", "-x"}},  // -- ends the options
      {{"a", "--", "--"}, 60, {}, {"a", "--"}},
      {{"-"}, 60, {}, {"-"}},  // a lone dash is a path
      {{""}, 60, {}, {""}},
      {{"--limit=+32767"}, 32767, {}, {}},
      {{"--limit=-32768"}, -32768, {}, {}},
      {{"--limit=0007"}, 7, {}, {}},
      {{"--drive=Z:a=b"}, 60, {{'Z', "a=b"}}, {}},
  };
  for (const auto& c : cases) {
    // No form is passed, so the default, the list form, is the one tested.
    const ListCommand command = list_command_line(c.arguments);
    // Compared with the empty text rather than tested for emptiness, so a failure prints the
    // refusal that was given.
    EXPECT_EQ(command.refusal, "") << shown(c.arguments);
    EXPECT_FALSE(command.help) << shown(c.arguments);
    EXPECT_EQ(command.line_limit, c.limit) << shown(c.arguments);
    EXPECT_EQ(command.drives, c.drives) << shown(c.arguments);
    EXPECT_EQ(command.paths, c.paths) << shown(c.arguments);
  }
}

// Each row expects the exact message. An unrecognized option is quoted with its value, as in
// '--limits=3', while a known option used wrongly is named alone, as in '--help' for --help=yes.
// In the last row --bad ends the reading before --help is reached.
TEST(ListCommandLine, RefusesTheFirstFaultNamingIt) {
  const struct {
    std::vector<std::string_view> arguments;
    std::string refusal;
  } cases[] = {
      {{"--limits=3"}, "unrecognized option '--limits=3'"},
      {{"--lim"}, "unrecognized option '--lim'"},
      {{"BBS", "-l70"}, "unrecognized option '-l70'"},
      {{"-iC:\\BBS"}, "unrecognized option '-iC:\\BBS'"},
      {{"--LIMIT=70"}, "unrecognized option '--LIMIT=70'"},
      {{"--list"}, "unrecognized option '--list'"},
      {{"--limit"}, "option '--limit' requires an argument"},
      {{"--drive"}, "option '--drive' requires an argument"},
      {{"--help=yes"}, "option '--help' doesn't allow an argument"},
      {{"--bad", "--help"}, "unrecognized option '--bad'"},
  };
  for (const auto& c : cases) {
    const ListCommand command = list_command_line(c.arguments);
    EXPECT_EQ(command.refusal, c.refusal) << shown(c.arguments);
  }
}

// The values fail at different steps of list_line_limit. The empty text and lone signs have no
// digits; 32768 passes the digit loop and falls to the final range check; -32769 already exceeds
// the bound inside the loop; the row of twenty nines stops at its fifth digit, before the number
// could overflow. The others hold a character that is not a digit, and a blank at either end
// counts as one.
TEST(ListCommandLine, RefusesALimitThatIsNotADecimalInRange) {
  for (const std::string_view value :
       {"", "-", "+", "32768", "-32769", "99999999999999999999", "7.5", "70 ", " 70", "0x10", "1e2",
        "70L", "--5", "seventy"}) {
    // The argument passed below is a view into this string, so the string has to outlive the call.
    const std::string limit = "--limit=" + std::string(value);
    const ListCommand command = list_command_line({limit});
    EXPECT_EQ(command.refusal, "invalid line limit '" + std::string(value) +
                                   "' for --limit: a decimal integer from -32768 to 32767")
        << value;
  }
}

TEST(ListCommandLine, RefusesADriveWithoutLetterColonAndDirectory) {
  // "C" and "C:" are too short, "C/srv", "CC:/srv" and ":/srv" lack a colon in second place, and
  // "1:/srv" has the colon but no letter before it.
  for (const std::string_view value : {"", "C", "C:", "C/srv", "1:/srv", "CC:/srv", ":/srv"}) {
    // The value goes as a separate argument, so the empty one also shows that an empty argument
    // counts as a value: it is refused as an invalid drive, not as a missing argument.
    const ListCommand command = list_command_line({"--drive", value});
    // Looks only for the part that names the value, leaving the wording of the hint after it free
    // to change.
    EXPECT_NE(command.refusal.find("invalid drive '" + std::string(value) + "' for --drive"),
              std::string::npos)
        << value << ": " << command.refusal;
  }
}

// The opposite order, a fault before --help, is covered by the last row of
// RefusesTheFirstFaultNamingIt.
TEST(ListCommandLine, HelpAnswersWhenMetBeforeAFault) {
  for (const std::vector<std::string_view>& arguments : std::vector<std::vector<std::string_view>>{
           {"--help"}, {"BBS", "--help"}, {"--limit=70", "--help", "--bad"}}) {
    const ListCommand command = list_command_line(arguments);
    EXPECT_TRUE(command.help) << shown(arguments);
    // In the third command line --bad follows --help; the empty refusal shows that it was never
    // read.
    EXPECT_EQ(command.refusal, "") << shown(arguments);
  }
  // After "--" the word --help is a path, so no help is asked for.
  EXPECT_FALSE(list_command_line({"--", "--help"}).help);
}

// Covers the three options of the fix form, then checks that the list form refuses them and that
// the rules on values hold for them too.
TEST(ListCommandLine, TheFixFormsOwnOptions) {
  const struct {
    std::vector<std::string_view> arguments;  // after --fix
    bool diff;
    std::optional<std::string> continuation;
    bool no_backup;
    std::vector<std::string> paths;
  } cases[] = {
      {{"BBS"}, false, std::nullopt, false, {"BBS"}},
      {{"--diff", "BBS"}, true, std::nullopt, false, {"BBS"}},
      {{"--continuation=  | ", "--no-backup"}, false, "  | ", true, {}},
      {{"--continuation", "-", "F.BBS"}, false, "-", false, {"F.BBS"}},
      {{"--continuation="}, false, "", false, {}},  // refused by the fix form, not here
      {{"--", "--diff"}, false, std::nullopt, false, {"--diff"}},
  };
  for (const auto& c : cases) {
    // The form must be given here: with the default one, --diff and the others would be refused.
    const ListCommand command = list_command_line(c.arguments, CommandForm::kFix);
    EXPECT_EQ(command.refusal, "") << shown(c.arguments);
    EXPECT_EQ(command.diff, c.diff) << shown(c.arguments);
    // Compares the optionals themselves, so nullopt and an empty text count as different; the row
    // with --continuation= depends on that.
    EXPECT_EQ(command.continuation, c.continuation) << shown(c.arguments);
    EXPECT_EQ(command.no_backup, c.no_backup) << shown(c.arguments);
    EXPECT_EQ(command.paths, c.paths) << shown(c.arguments);
  }
  // The list form takes none of them.
  for (const std::string_view option : {"--diff", "--continuation=x", "--no-backup"}) {
    // An option of the other form gets the same message as a misspelled one, quoted with its
    // value, as in '--continuation=x'.
    EXPECT_EQ(list_command_line({option}).refusal,
              "unrecognized option '" + std::string(option) + "'");
  }
  // With the right form the name is found, so the fault reported is the value and not the option.
  EXPECT_EQ(list_command_line({"--diff=yes"}, CommandForm::kFix).refusal,
            "option '--diff' doesn't allow an argument");
  EXPECT_EQ(list_command_line({"--continuation"}, CommandForm::kFix).refusal,
            "option '--continuation' requires an argument");
}

// Accepted lines come first, then refused ones, then the same options given to the fix form. Rows
// that leave out --format or --color expect kText and kAuto, the defaults.
TEST(ListCommandLine, TheListFormsOwnOptions) {
  const struct {
    std::vector<std::string_view> arguments;  // after --list
    bool count;
    bool statistics;
    ListFormat format;
    ColorWhen color;
    std::vector<std::string> paths;
  } cases[] = {
      {{"BBS"}, false, false, ListFormat::kText, ColorWhen::kAuto, {"BBS"}},
      {{"--count", "--statistics"}, true, true, ListFormat::kText, ColorWhen::kAuto, {}},
      {{"--format=json"}, false, false, ListFormat::kJson, ColorWhen::kAuto, {}},
      {{"--format", "text", "BBS"}, false, false, ListFormat::kText, ColorWhen::kAuto, {"BBS"}},
      {{"--color=always"}, false, false, ListFormat::kText, ColorWhen::kAlways, {}},
      {{"--colour=never"}, false, false, ListFormat::kText, ColorWhen::kNever, {}},
      // --color takes its value only after '=', as grep's: alone it is auto
      {{"--color=never", "--color", "BBS"},
       false,
       false,
       ListFormat::kText,
       ColorWhen::kAuto,
       {"BBS"}},
  };
  for (const auto& c : cases) {
    const ListCommand command = list_command_line(c.arguments);
    EXPECT_EQ(command.refusal, "") << shown(c.arguments);
    EXPECT_EQ(command.count, c.count) << shown(c.arguments);
    EXPECT_EQ(command.statistics, c.statistics) << shown(c.arguments);
    EXPECT_EQ(command.format, c.format) << shown(c.arguments);
    EXPECT_EQ(command.color, c.color) << shown(c.arguments);
    // For the row with --color alone this proves that BBS stayed a path and was not taken as the
    // colour's value.
    EXPECT_EQ(command.paths, c.paths) << shown(c.arguments);
  }
  // The messages come from two places: take_option refuses the unknown words xml and sometimes,
  // while list_command_line refuses a value that is missing, empty after '=' or not allowed,
  // before take_option is called.
  const struct {
    std::vector<std::string_view> arguments;
    std::string refusal;
  } refused[] = {
      {{"--format=xml"}, "invalid format 'xml' for --format: text or json"},
      {{"--format"}, "option '--format' requires an argument"},
      {{"--color=sometimes"}, "invalid value 'sometimes' for --color: auto, always or never"},
      {{"--color="}, "option '--color' requires a value after '='"},
      {{"--count=3"}, "option '--count' doesn't allow an argument"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(list_command_line(c.arguments).refusal, c.refusal) << shown(c.arguments);
  }
  // The fix form takes none of them.
  for (const std::string_view option : {"--count", "--statistics", "--format=json", "--color"}) {
    // --color needs no value, so the refusal here can only come from the form.
    EXPECT_EQ(list_command_line({option}, CommandForm::kFix).refusal,
              "unrecognized option '" + std::string(option) + "'");
  }
}

}  // namespace
}  // namespace fbwidth::run
