// SPDX-License-Identifier: MIT
// The change to a files list as a unified diff (the form of `diff -u`), which `patch -p0`
// applies: lines are what ends at a line feed, shown with every byte as it is in the file
// (a carriage return before the line feed included).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fix_form/list_rewrite.h"

namespace fbwidth::fix_form {

// A file name as a diff's header names it: as it is, or in double quotes with C escapes
// when it holds a blank, a quote, a backslash or a byte outside printable ASCII.
std::string diff_name(std::string_view name);

// The unified diff from the old list to the new one, whose replacements are given, with
// three lines of context; both headers name the list by `name`. Empty when nothing changes.
std::string unified_diff(std::string_view name, std::string_view old_bytes,
                         std::string_view new_bytes, const std::vector<Replacement>& replacements);

}  // namespace fbwidth::fix_form
