// SPDX-License-Identifier: MIT
#include "fix_form/list_fix.h"

#include <algorithm>
#include <new>
#include <utility>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "fix_form/continuation.h"
#include "fix_form/entry_wrap.h"
#include "fix_form/list_rewrite.h"
#include "fix_form/unified_diff.h"
#include "platform/list_rewrite_file.h"

namespace fbwidth::fix_form {

namespace {

// Fixes one files list, or shows the change as a diff. The list is opened, its new bytes are built
// in memory, and only then is a diff made or the file replaced, so trouble in opening or reading
// ends the work before the replacement. Messages, counts and status gather in one result, which is
// also how running out of memory is told to the caller.
std::string cannot_be_rewritten(const std::string& shown_path, const std::string& why) {
  return "fbwidth: " + shown_path + ": not rewritten: " + why;
}

// Why a long entry is left as it is.
std::string why_not_wrapped(std::string_view entry, const FixRequest& request) {
  const std::string limit = std::to_string(request.line_limit);
  // These tests follow the order of those in wrap_entry, so an entry that passes both can only
  // have failed for want of room on its continuation lines.
  if (request.line_limit < 1) return "the line limit " + limit + " leaves no room for any line";
  if (printable_length(entry.substr(0, file_name_end(entry))) > request.line_limit) {
    return "its file name is longer than the line limit of " + limit;
  }
  return "its continuation lines would have no room within the line limit of " + limit;
}

// What a failure of the reading means for the list.
std::string read_failure(const failure::Failure& failure) {
  switch (failure.code()) {
    case failure::kIllegalFunctionCall:
      return "a line is longer than 32766 bytes, the longest line the lists may hold";
    case failure::kOutOfStringSpace:
    case failure::kOutOfMemory:
      return "out of memory";
    default:
      return "error " + std::to_string(failure.code()) + " reading it";
  }
}

std::string counted(std::int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

ListFixed fix(const std::string& host_path, const std::string& shown_path,
              const std::string& diff_path, const FixRequest& request) {
  ListFixed fixed;
  platform::ListFile file;
  const platform::RewriteAnswer opened = file.open(host_path, !request.diff);
  if (!opened.ok()) {
    fixed.status = kFixTrouble;
    fixed.errors.push_back(cannot_be_rewritten(shown_path, opened.reason));
    return fixed;
  }
  ListRewrite rewrite;
  try {
    // A reading failure is caught here, before anything is replaced; a bad_alloc is not, and goes
    // on to the handler in fix_list.
    rewrite = rewrite_list(file.bytes(), request.line_limit, request.continuation);
  } catch (const failure::Failure& failure) {
    fixed.status = kFixTrouble;
    fixed.errors.push_back(cannot_be_rewritten(shown_path, read_failure(failure)));
    return fixed;
  }
  // Comes before both the diff and the replacement, so a list with such line feeds gets neither,
  // even if it also has entries that could be wrapped.
  if (rewrite.stray_line_feeds) {
    fixed.status = kFixTrouble;
    fixed.errors.push_back(cannot_be_rewritten(
        shown_path, "line " + std::to_string(rewrite.first_stray_line_feed_line) +
                        " holds line feeds without carriage returns (a file saved by a Linux "
                        "editor); convert its line ends first: unix2dos " +
                        shown_path));
    return fixed;
  }
  // An entry that cannot be wrapped does not stop the others: it is told with its line number, and
  // the remaining changes still go ahead.
  for (const LeftEntry& left : rewrite.unwrappable) {
    fixed.errors.push_back("fbwidth: " + shown_path + ":" + std::to_string(left.line) +
                           ": a long entry left as it is: " + why_not_wrapped(left.entry, request));
  }
  fixed.entries_wrapped = rewrite.entries_wrapped;
  fixed.lines_added = rewrite.lines_added;
  fixed.status = rewrite.unwrappable.empty() ? kFixClean : kFixTrouble;
  if (!rewrite.changed()) return fixed;

  if (request.diff) {
    fixed.output = unified_diff(diff_path, file.bytes(), rewrite.bytes, rewrite.replacements);
    // The maximum keeps the worse status, so a list with some entries wrapped and one left as it
    // is still ends as trouble.
    fixed.status = std::max(fixed.status, kFixChanged);
    return fixed;
  }
  // Made before the rewrite: once the list is rewritten, nothing is left that could fail.
  std::string told = shown_path + ": " + counted(rewrite.entries_wrapped, "entry", "entries") +
                     " wrapped, " + counted(rewrite.lines_added, "line", "lines") + " added\n";
  const platform::RewriteAnswer replaced =
      file.replace(rewrite.bytes, {.keep_backup = request.keep_backup});
  if (!replaced.ok()) {
    fixed.status = kFixTrouble;
    fixed.errors.push_back(cannot_be_rewritten(shown_path, replaced.reason));
    // The counts were filled in before the replacement was tried; they go back to zero to agree
    // with the "not rewritten" message. The messages about entries left as they are stay.
    fixed.entries_wrapped = 0;
    fixed.lines_added = 0;
    return fixed;
  }
  fixed.output = std::move(told);
  fixed.status = std::max(fixed.status, kFixChanged);
  return fixed;
}

}  // namespace

// Without a separate name for the diff, the shown path serves there too.
ListFixed fix_list(const std::string& host_path, const std::string& shown_path,
                   const FixRequest& request) {
  return fix_list(host_path, shown_path, shown_path, request);
}

std::string path_for_patch(const std::string& host_path, const std::string& working_directory) {
  if (working_directory.empty() || host_path.empty() || host_path[0] != '/') return host_path;
  // The closing slash makes the match end at a whole directory name: "/home/a" must not match
  // "/home/ab/FILES.BBS". The root already ends in its slash and gets no second one.
  const std::string below = working_directory == "/" ? "/" : working_directory + "/";
  // A path that is only the directory and its slash stays whole, since cutting it would leave an
  // empty name.
  if (!host_path.starts_with(below) || host_path.size() == below.size()) return host_path;
  // With the working directory "/srv/bbs", "/srv/bbs/area/FILES.BBS" becomes "area/FILES.BBS".
  return host_path.substr(below.size());
}

ListFixed fix_list(const std::string& host_path, const std::string& shown_path,
                   const std::string& diff_path, const FixRequest& request) {
  try {
    return fix(host_path, shown_path, diff_path, request);
  } catch (const std::bad_alloc&) {
    // A new result is started, because the one being filled in was lost with the exception, along
    // with its counts and messages.
    ListFixed fixed;
    fixed.status = kFixTrouble;
    fixed.errors.push_back(cannot_be_rewritten(shown_path, "out of memory"));
    return fixed;
  }
}

}  // namespace fbwidth::fix_form
