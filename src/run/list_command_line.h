// SPDX-License-Identifier: MIT
// The command line of `fbwidth --list`: GNU-style options (`--opt=value` or `--opt value`,
// `--` ends the options, options and paths in any order) and host paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fbwidth::run {

// The first argument that makes a command line the list form.
inline constexpr std::string_view kListWord = "--list";

// The form whose command line is read: the fix form takes the list form's options and its
// own (--diff, --continuation, --no-backup).
enum class CommandForm { kList, kFix };

// A drive's host root given with --drive=X:DIR.
struct DriveRoot {
  char drive = 'C';       // A to Z
  std::string directory;  // as given; a relative one is taken from the working directory

  bool operator==(const DriveRoot&) const = default;
};

// How the list form writes its lines: `path:line:column:` text, or one JSON object a line.
enum class ListFormat { kText, kJson };
// When the text lines are coloured: on a terminal without NO_COLOR, always, never.
enum class ColorWhen { kAuto, kAlways, kNever };

// What the list form's command line asks for.
struct ListCommand {
  bool help = false;               // --help: print the usage, nothing else
  std::int16_t line_limit = 60;    // --limit
  std::vector<DriveRoot> drives;   // in the order given: a later one for a drive wins
  std::vector<std::string> paths;  // the host paths, in the order given; none: the working
                                   // directory
  std::string refusal;             // why the command line is refused; empty when it is accepted
  // The list form's own options.
  bool count = false;                     // --count: the totals on standard error at the end
  bool statistics = false;                // --statistics: each list's figures at the end
  ListFormat format = ListFormat::kText;  // --format=text|json
  ColorWhen color = ColorWhen::kAuto;     // --color[=auto|always|never]
  // The fix form's own options.
  bool diff = false;                        // --diff: show the change, write nothing
  std::optional<std::string> continuation;  // --continuation=TEXT
  bool no_backup = false;                   // --no-backup
};

// The command line from the arguments after `--list` (or `--fix`). The first fault met
// refuses it; a --help met before any fault answers with the usage.
ListCommand list_command_line(const std::vector<std::string_view>& arguments,
                              CommandForm form = CommandForm::kList);

// The line limit of --limit: a decimal integer from -32768 to 32767 with an optional sign,
// nothing else; false for any other text.
bool list_line_limit(std::string_view text, std::int16_t& limit);

}  // namespace fbwidth::run
