// SPDX-License-Identifier: MIT
// The Linux conventions that no valid command line meets: `fbwidth --help` (or `-h`) and
// `fbwidth --version` (or `-V`), each as the only argument, and the list form's usage.
#pragma once

#include <optional>
#include <string_view>

namespace fbwidth::run {

// The usage: synopsis, options, drives, exit status and where the manual is.
extern const std::string_view kUsageText;
// The usage of the list form, `fbwidth --list --help`.
extern const std::string_view kListUsageText;
// The usage of `fbwidth --fix`.
extern const std::string_view kFixUsageText;
// The version line.
extern const std::string_view kVersionText;

// The text for the standard output when the one argument after the program name is
// `--help` or `-h`, `--version` or `-V`; none for every other command line, which is
// examined as the system examines it (an option is at least 4 characters, so the system
// refuses -h and -V alone all the same).
std::optional<std::string_view> convention_answer(int argc, const char* const* argv);

}  // namespace fbwidth::run
