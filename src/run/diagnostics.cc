// SPDX-License-Identifier: MIT
#include "run/diagnostics.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "files/end_of_file_mark.h"
#include "files/name_completion.h"
#include "run/command_line.h"
#include "run/run.h"

namespace fbwidth::run {

namespace {

using failure::Step;
using platform::HostFailure;
using Request = HostFailure::Request;

constexpr std::string_view kPrefix = "fbwidth: ";
constexpr std::string_view kUsage = "fbwidth -i<input path> -o<report file> [-l<line limit>]";
// The longest line of a files list is 32766 bytes: a look at this many bytes from the start
// sees whether the first line ends at a carriage return.
constexpr std::size_t kLookAhead = 32768;

std::string drive_text(char drive) {
  return std::string{drive, ':'};
}

// Steps 810 to 950: the scan of the files list.
bool in_scan(Step step) {
  return failure::number(step) >= 810 && failure::number(step) <= 950;
}

// What the run was doing when a failure was raised in the step, and on which DOS name. A
// write request is always the report file's: it is the one file written.
void describe(Step step, Request request, const RunState& s, std::string& doing,
              std::string& name) {
  const int at = failure::number(step);
  const auto set = [&](std::string_view what, const std::string& dos_name) {
    doing = what;
    name = dos_name;
  };
  if (at < 500) return set("cannot take the line limit from the command line", "");
  if (at >= 520 && at <= 560) {
    if (request == Request::kClose) return set("cannot close the configuration file", s.probe_name);
    return set("cannot open the configuration file", s.probe_name);
  }
  if (at == 580) return set("cannot open the report file", s.options.output_path);
  if (request == Request::kWrite) return set("cannot write the report file", s.options.output_path);
  if (at == 680) return set("cannot open the area file", s.area_file_name);
  if (at == 690) return set("cannot read the area file", s.area_file_name);
  if (at >= 800 && at <= 802) return set("cannot open the files list", s.files_list_path);
  if (in_scan(step)) return set("cannot read the files list", s.files_list_path);
  if (at == 960) return set("cannot close the files list", s.files_list_path);
  set("cannot write the report file", s.options.output_path);
}

}  // namespace

Diagnostics::Diagnostics(platform::FileServices& files, platform::StandardError& standard_error)
    : files_(files), standard_error_(standard_error) {}

void Diagnostics::list_form(std::string board, std::string files_list) {
  board_ = std::move(board);
  files_list_ = std::move(files_list);
}

void Diagnostics::failure_raised(Step step, std::uint16_t code, const RunState& state) noexcept {
  try {
    on_failure(step, code, state);
  } catch (...) {
  }
}

void Diagnostics::step_done(Step step, Step next, const RunState& state) noexcept {
  try {
    on_step(step, next, state);
  } catch (...) {
  }
}

void Diagnostics::run_ended(int exit_status, const RunState& state) noexcept {
  try {
    on_end(exit_status, state);
  } catch (...) {
  }
}

void Diagnostics::on_failure(Step step, std::uint16_t code, const RunState& state) {
  const HostFailure& host = files_.last_failure();
  const bool reached_host = host.number > host_failures_seen_;
  host_failures_seen_ = host.number;
  // A missing area file is passed over without a word: most area numbers have none.
  if (step == Step::k680 && code == failure::kFileNotFound) return;

  Raised raised;
  raised.step = step;
  raised.code = code;
  describe(step, reached_host ? host.request : Request::kNone, state, raised.doing, raised.name);
  if (reached_host) {
    raised.path = host.path;
    raised.drive = host.drive;
    raised.reason = host.drive != 0 ? "drive " + drive_text(host.drive) + " has no host directory"
                                    : host.reason;
  } else if (code == failure::kBadFileName) {
    raised.reason = files::refusal_reason(raised.name, files_);
  } else if (code == failure::kIllegalFunctionCall && in_scan(step)) {
    raised.reason = "a line runs past 32766 bytes without a carriage return";
  }
  if (raised.reason.empty()) raised.reason = failure::code_text(code);
  // The list form reaches its board, or its single files list, through a drive of its own:
  // a name there is told by the host path given.
  const std::string on_own_drive = state.options.input_path + "\\";
  if (!files_list_.empty() && raised.name == state.files_list_path) {
    raised.name = files_list_;
    raised.path.clear();
  } else if (!board_.empty() && raised.name.rfind(on_own_drive, 0) == 0) {
    raised.name = raised.name.substr(on_own_drive.size()) + " in " + board_;
  }
  host_failures_seen_ = files_.last_failure().number;
  raised_ = std::move(raised);
}

void Diagnostics::on_step(Step step, Step next, const RunState& state) {
  switch (step) {
    case Step::k800:
    case Step::k802:
      if (next != Step::k9999) lines_at_open_ = state.counters.line_count;
      break;
    case Step::k810:
      if (next == Step::k960) {
        ++areas_scanned_;
        // Without a carriage return the whole file is one line.
        if (state.counters.line_count - lines_at_open_ == 1) {
          hint_line_feeds(state.area_number, state.files_list_path);
        }
      }
      break;
    case Step::k790:
      ++areas_not_scanned_;
      tell("area " + std::to_string(state.area_number) + ": the files list path " +
           state.files_list_path +
           " names no drive: an area's directory begins with its drive letter and a colon");
      break;
    case Step::k1090:
    case Step::k1110:
    case Step::k1155:  // the list form goes on with the next area
      if (next == Step::k960 && raised_) {
        ++areas_not_scanned_;
        // A single files list of the list form has no area number.
        tell((state.area_number > 0 ? "area " + std::to_string(state.area_number) + ": " : "") +
             told(*raised_));
        hint_drive(*raised_);
        if (raised_->code == failure::kIllegalFunctionCall && in_scan(raised_->step)) {
          hint_line_feeds(state.area_number, state.files_list_path);
        }
      }
      break;
    default:
      break;
  }
  if (next == Step::k9999) ending_step_ = step;
  host_failures_seen_ = files_.last_failure().number;
}

void Diagnostics::on_end(int exit_status, const RunState& state) {
  if (exit_status == kExitCommandLine) {
    std::string_view message = "the command line is incomplete";
    if (auto verdict = command_line_verdict(state.options, state.option_tokens.size())) {
      message = verdict->message;
      while (!message.empty() && message.front() == ' ') message.remove_prefix(1);
    }
    tell("the command line was refused: " + std::string(message) +
         " (usage: " + std::string(kUsage) + "; fbwidth --help tells more)");
  } else if (exit_status == kExitStopped && raised_) {
    if (ending_step_ == Step::k570) {
      tell("no SYSTEM.BBS or SYSTEM.DEF in " +
           (board_.empty() ? "the input path " + state.options.input_path : board_) + ": " +
           told(*raised_));
    } else {
      tell(told(*raised_));
    }
    hint_drive(*raised_);
    hint_input_path_inside_drive(state);
    if (raised_->code == failure::kIllegalFunctionCall && in_scan(raised_->step)) {
      hint_line_feeds(state.area_number, state.files_list_path);
    }
  }
  const bool run_ended_by_itself = exit_status == kExitNormal || exit_status == kExitStopped;
  if (run_ended_by_itself && files_list_.empty() && areas_not_scanned_ > 0 && areas_scanned_ == 0) {
    const std::string root = files_.drive_directory('C');
    tell(
        "hint: no area could be scanned. The area files name their directories on the "
        "board's drives (C:\\FILES\\...), and drive C: is the host directory " +
        (root.empty() ? std::string("(none)") : root) +
        ". For a board copied to /srv/bbs: cd /srv/bbs; FBWIDTH_DRIVE_C=$PWD fbwidth " +
        (board_.empty() ? std::string("-iBBS -oreport.txt") : std::string("--list BBS")));
  }
}

std::string Diagnostics::told(const Raised& raised) const {
  std::string text = raised.doing;
  if (!raised.name.empty()) text += " " + raised.name;
  if (!raised.path.empty()) text += " (" + raised.path + ")";
  return text + ": " + raised.reason;
}

void Diagnostics::tell(const std::string& text) {
  standard_error_.line(std::string(kPrefix) + text);
}

void Diagnostics::hint_input_path_inside_drive(const RunState& state) {
  // Only the configuration probe reads the input path (steps 520 to 560).
  const auto at = failure::number(raised_->step);
  if (at < 520 || at > 560 || raised_->drive != 0) return;
  const std::string& input = state.options.input_path;  // upper case, as the tail was
  if (input.empty() || (input.front() != '/' && input.front() != '\\')) return;
  const std::string root = files_.drive_directory('C');
  if (root.empty() || root == "/") return;
  // A host path typed in full while drive C is a directory of its own: its root's part is
  // read again below that root.
  std::string upper_root = root;
  std::transform(upper_root.begin(), upper_root.end(), upper_root.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  std::string typed = input;
  std::replace(typed.begin(), typed.end(), '\\', '/');
  if (typed.compare(0, upper_root.size(), upper_root) != 0 ||
      (typed.size() > upper_root.size() && typed[upper_root.size()] != '/')) {
    return;
  }
  std::string inside = typed.substr(upper_root.size());
  std::replace(inside.begin(), inside.end(), '/', '\\');
  if (inside.empty()) inside = "\\";
  tell("hint: the input path " + input + " is a path on drive C:, whose root is " + root +
       " (FBWIDTH_DRIVE_C): it was looked for in " + root + typed +
       ". Give it from the drive's root (-iC:" + inside + ") or relative to the working directory");
}

void Diagnostics::hint_drive(const Raised& raised) {
  if (raised.drive == 0 || !drives_hinted_.insert(raised.drive).second) return;
  const std::string variable = std::string("FBWIDTH_DRIVE_") + raised.drive;
  tell("hint: drive " + drive_text(raised.drive) + " has no host directory: set " + variable +
       " to the directory that stands for it, such as " + variable + "=/srv/bbs/" +
       static_cast<char>(raised.drive - 'A' + 'a'));
}

void Diagnostics::hint_line_feeds(int area_number, const std::string& files_list_path) {
  if (!line_feeds_only(files_list_path)) return;
  tell("hint: " + (area_number > 0 ? "area " + std::to_string(area_number) + ": " : "") +
       (files_list_.empty() ? files_list_path : files_list_) +
       " holds line feeds without carriage returns: it was saved by a Linux editor and reads "
       "as one long line; convert it with unix2dos");
}

bool Diagnostics::line_feeds_only(const std::string& files_list_path) {
  std::string head(kLookAhead, '\0');
  platform::Handle handle = -1;
  try {
    const files::CompletedName completed = files::complete_name(files_list_path, files_);
    if (!files_.open(completed.name, platform::Access::kRead, platform::Sharing::kDenyNone, handle)
             .ok()) {
      return false;
    }
  } catch (const failure::Failure&) {
    return false;
  }
  std::size_t have = 0;
  while (have < head.size()) {
    std::size_t got = 0;
    if (!files_.read(handle, head.data() + have, head.size() - have, got).ok() || got == 0) break;
    have += got;
  }
  files_.close(handle);
  head.resize(have);
  head.resize(std::min(head.size(), head.find(files::kEndOfFileMark)));  // a Ctrl-Z ends the text
  return head.find('\n') != std::string::npos && head.find('\r') == std::string::npos;
}

}  // namespace fbwidth::run
