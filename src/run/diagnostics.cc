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
#include "run/command_line_hints.h"
#include "run/run.h"

namespace fbwidth::run {

namespace {

using failure::Step;
using platform::HostFailure;
using Request = HostFailure::Request;

constexpr std::string_view kPrefix = "fbwidth: ";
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

// Steps 520 to 560: the configuration probe, the one reader of the input path.
bool in_probe(Step step) {
  return failure::number(step) >= 520 && failure::number(step) <= 560;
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
  if (in_probe(step)) {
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

Diagnostics::Diagnostics(platform::FileServices& files, platform::StandardError& standard_error,
                         std::string raw_command_tail)
    : files_(files),
      standard_error_(standard_error),
      raw_command_tail_(std::move(raw_command_tail)) {}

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

scan::LongEntrySink& Diagnostics::watch(scan::LongEntrySink& shown,
                                        const scan::Counters& counters) {
  line_feed_watch_.shown_ = &shown;
  line_feed_watch_.counters_ = &counters;
  line_feed_watch_.first_line_count_ = 0;
  return line_feed_watch_;
}

void Diagnostics::LineFeedWatch::long_entry(std::string_view line) {
  // The count already holds the entry's line.
  if (first_line_count_ == 0 && line.find('\n') != std::string_view::npos) {
    first_line_count_ = counters_->line_count;
  }
  shown_->long_entry(line);
}

void Diagnostics::on_failure(Step step, std::uint16_t code, const RunState& state) {
  const HostFailure& host = files_.last_failure();
  const bool reached_host = host.number > host_failures_seen_ && host.request != Request::kChoice;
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
  } else if (step == Step::k390) {
    raised.reason = limit_failure_reason(state.option_tokens, code);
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
  const HostFailure& host = files_.last_failure();
  if (host.number > host_failures_seen_ && host.request == Request::kChoice) {
    note_case_twin(step, state, host);
  }
  switch (step) {
    case Step::k800:
    case Step::k802:
      if (next != Step::k9999) lines_at_open_ = state.counters.line_count;
      break;
    case Step::k530:
    case Step::k560:
      tell_relative_landing('I', state, true);
      break;
    case Step::k580:
      if (next == Step::k590) tell_relative_landing('O', state, true);
      break;
    case Step::k310:
      for (const std::string& line : partial_limit_lines(state.option_tokens)) tell(line);
      break;
    case Step::k440:  // no verdict: the command line is taken
      if (next == Step::k500) {
        for (const std::string& line :
             ignored_option_lines(typed_command_tail(raw_command_tail_))) {
          tell(line);
        }
      }
      break;
    case Step::k810:
      if (next == Step::k960) area_scanned(state);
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
      if (next == Step::k960 && raised_) area_skipped(state);
      break;
    default:
      break;
  }
  if (next == Step::k9999) ending_step_ = step;
  host_failures_seen_ = files_.last_failure().number;
}

void Diagnostics::area_scanned(const RunState& state) {
  ++areas_scanned_;
  // Without a carriage return the whole file is one line.
  if (state.counters.line_count - lines_at_open_ != 1 ||
      !hint_line_feeds(state.area_number, state.files_list_path)) {
    hint_line_feeds_among_lines(state);
  }
}

void Diagnostics::area_skipped(const RunState& state) {
  ++areas_not_scanned_;
  // A single files list of the list form has no area number.
  tell((state.area_number > 0 ? "area " + std::to_string(state.area_number) + ": " : "") +
       told(*raised_));
  hint_drive(*raised_);
  hint_drive_root(*raised_);
  if (raised_->code == failure::kIllegalFunctionCall && in_scan(raised_->step)) {
    hint_line_feeds(state.area_number, state.files_list_path);
  }
  if (drives_hinted_.count(raised_->drive != 0 ? raised_->drive : drive_of(raised_->name)) > 0) {
    ++areas_on_hinted_drives_;
  }
}

void Diagnostics::on_end(int exit_status, const RunState& state) {
  if (exit_status == kExitCommandLine) {
    tell_refusal();
  } else if (exit_status == kExitStopped && raised_) {
    if (ending_step_ == Step::k570) {
      tell("no SYSTEM.BBS or SYSTEM.DEF in " +
           (board_.empty() ? "the input path " + state.options.input_path : board_) + ": " +
           told(*raised_));
    } else {
      tell(told(*raised_));
    }
    hint_drive(*raised_);
    hint_drive_root(*raised_);
    hint_host_path_inside_drive(state);
    hint_unexpanded_home();
    if (in_probe(raised_->step)) tell_relative_landing('I', state, false);
    if (raised_->step == Step::k580) tell_relative_landing('O', state, false);
    if (raised_->code == failure::kIllegalFunctionCall && in_scan(raised_->step)) {
      hint_line_feeds(state.area_number, state.files_list_path);
    }
  }
  const bool run_ended_by_itself = exit_status == kExitNormal || exit_status == kExitStopped;
  // Areas whose drive has had its own hint are explained already.
  if (run_ended_by_itself && files_list_.empty() && areas_not_scanned_ > areas_on_hinted_drives_ &&
      areas_scanned_ == 0) {
    const std::string root = files_.drive_directory('C');
    tell(
        "hint: no area could be scanned. The area files name their directories on the "
        "board's drives (C:\\FILES\\...), and drive C: is the host directory " +
        (root.empty() ? std::string("(none)") : root) +
        ". For a board copied to /srv/bbs: cd /srv/bbs; FBWIDTH_DRIVE_C=$PWD fbwidth " +
        (board_.empty() ? std::string("-iBBS -oreport.txt") : std::string("--list BBS")));
  }
}

void Diagnostics::tell_refusal() {
  for (const std::string& line : refusal_lines(typed_command_tail(raw_command_tail_))) tell(line);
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

void Diagnostics::hint_host_path_inside_drive(const RunState& state) {
  // The probe reads the input path; step 580 opens the report file.
  const bool input = in_probe(raised_->step);
  if ((!input && raised_->step != Step::k580) || raised_->drive != 0 || list_form()) return;
  const char letter = input ? 'I' : 'O';
  const std::string& value = input ? state.options.input_path : state.options.output_path;
  if (value.empty() || (value.front() != '/' && value.front() != '\\')) return;
  const std::string root = files_.drive_directory('C');
  if (root.empty() || root == "/") return;
  const std::string what = input ? "the input path " : "the report file ";
  // A host path typed in full while drive C is a directory of its own: its root's part is
  // read again below that root.
  std::string upper_root = root;
  std::transform(upper_root.begin(), upper_root.end(), upper_root.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  std::string typed = value;
  std::replace(typed.begin(), typed.end(), '\\', '/');
  const std::string head = what + value + " is a path on drive C:, whose root is " + root +
                           " (FBWIDTH_DRIVE_C): it was looked for in " + root + typed + ". ";
  const std::string option = input ? "-i" : "-o";
  if (typed.compare(0, upper_root.size(), upper_root) == 0 &&
      (typed.size() == upper_root.size() || typed[upper_root.size()] == '/')) {
    std::string inside = typed.substr(upper_root.size());
    std::replace(inside.begin(), inside.end(), '/', '\\');
    if (inside.empty()) inside = "\\";
    tell("hint: " + head + "Give it from the drive's root (" + option + "C:" + inside +
         ") or relative to the working directory");
    return;
  }
  // Outside drive C, a host directory is reached through a drive of its own.
  char spare = 0;
  for (char drive = 'D'; drive <= 'Z' && spare == 0; ++drive) {
    if (files_.drive_directory(drive).empty()) spare = drive;
  }
  if (spare == 0) return;
  std::string host = typed_value(letter);
  std::replace(host.begin(), host.end(), '\\', '/');
  std::string directory = host;
  std::string name;
  if (!input) {
    const std::size_t slash = host.rfind('/');
    directory = slash == 0 ? "/" : host.substr(0, slash);
    name = host.substr(slash + 1);
  }
  tell("hint: " + head + "A host directory outside drive C: is reached through a drive of its " +
       "own, such as FBWIDTH_DRIVE_" + spare + "=" + directory + " and " + option + spare + ":\\" +
       name);
}

char Diagnostics::drive_of(const std::string& dos_name) const {
  return dos_name.size() > 1 && dos_name[1] == ':'
             ? static_cast<char>(std::toupper(static_cast<unsigned char>(dos_name[0])))
             : files_.current_drive();
}

void Diagnostics::hint_drive_root(const Raised& raised) {
  if (raised.code != failure::kPathNotFound || raised.path.empty()) return;
  const char drive = drive_of(raised.name);
  // The listing of the root itself failed: every name on the drive fails alike.
  if (raised.path != files_.drive_directory(drive) || !drives_hinted_.insert(drive).second) return;
  const std::string variable = std::string("FBWIDTH_DRIVE_") + drive;
  tell("hint: the root of drive " + drive_text(drive) + ", " + raised.path + " (" + variable +
       "), does not exist (" + raised.reason + "): set " + variable +
       " to the directory that stands for drive " + drive_text(drive));
}

void Diagnostics::hint_unexpanded_home() {
  const bool input = in_probe(raised_->step);
  if ((!input && raised_->step != Step::k580) || list_form()) return;
  const char letter = input ? 'I' : 'O';
  const std::string value = typed_value(letter);
  if (value != "~" && value.rfind("~/", 0) != 0) return;
  const std::string option = input ? "-i" : "-o";
  tell("hint: the shell does not expand a ~ glued to an option, so " + option + value +
       " looks for a directory named ~; write " + option + "$HOME" + value.substr(1) + " instead");
}

void Diagnostics::tell_relative_landing(char letter, const RunState& state, bool found) {
  if (list_form()) return;
  const std::string value = typed_value(letter);
  const bool has_drive = value.size() > 1 && value[1] == ':';
  const std::string_view path = has_drive ? std::string_view(value).substr(2) : value;
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return;
  const char drive = drive_of(value);
  const std::string root = files_.drive_directory(drive);
  std::string current;
  if (root.empty() || root == "/" || !files_.current_directory(drive, current).ok() ||
      current != "\\") {
    return;
  }
  const std::string working = files_.working_directory();
  if (working == root || working.rfind(root + "/", 0) == 0) return;  // at the drive's root
  const std::string why = "the working directory " + working + " is not on drive " +
                          drive_text(drive) + " (FBWIDTH_DRIVE_" + drive + "=" + root +
                          "), so a relative path starts at the drive's root";
  if (!found) {
    tell("hint: " + why);
    return;
  }
  // The file found: the configuration file in the input path, or the report file.
  const std::string& dos_name = letter == 'I' ? state.probe_name : state.options.output_path;
  platform::Handle handle = -1;
  if (!open_again(dos_name, handle)) return;
  std::string host = files_.host_path_of(handle);
  files_.close(handle);
  if (host.empty()) return;
  if (letter == 'I') {
    host.resize(std::max<std::size_t>(host.rfind('/'), 1));
    tell("the input path " + state.options.input_path + " is read from " + host + ": " + why);
  } else {
    tell("the report file " + state.options.output_path + " went to " + host + ": " + why);
  }
}

void Diagnostics::note_case_twin(Step step, const RunState& state,
                                 const platform::HostFailure& host) {
  const int at = failure::number(step);
  std::string what;
  if (in_probe(step)) {
    what = "the configuration file " + state.probe_name;
  } else if (at == 580) {
    what = "the report file " + state.options.output_path;
  } else if (at == 680) {
    what = "area " + std::to_string(state.area_number) + ": the area file " + state.area_file_name;
  } else if (at == 800 || at == 802) {
    what =
        "area " + std::to_string(state.area_number) + ": the files list " + state.files_list_path;
  } else {
    return;
  }
  const bool written = at == 580;
  tell("note: " + what + (written ? " is written to " : " is read from ") + host.path + ", not " +
       host.reason + " beside it: the two names differ only in letter case, and the first in " +
       "byte order is taken");
}

std::string Diagnostics::typed_value(char letter) const {
  std::string value;
  for (const std::string& token : split_option_tokens(typed_command_tail(raw_command_tail_))) {
    if (token.size() > 1 && std::toupper(static_cast<unsigned char>(token[1])) == letter) {
      value = token.substr(std::min<std::size_t>(token.size(), 2));
    }
  }
  return value;
}

bool Diagnostics::open_again(const std::string& dos_name, platform::Handle& handle) {
  try {
    const files::CompletedName completed = files::complete_name(dos_name, files_);
    return files_
        .open(completed.name, platform::Access::kRead, platform::Sharing::kDenyNone, handle)
        .ok();
  } catch (const failure::Failure&) {
    return false;
  }
}

void Diagnostics::hint_drive(const Raised& raised) {
  if (raised.drive == 0 || !drives_hinted_.insert(raised.drive).second) return;
  const std::string variable = std::string("FBWIDTH_DRIVE_") + raised.drive;
  tell("hint: drive " + drive_text(raised.drive) + " has no host directory: set " + variable +
       " to the directory that stands for it, such as " + variable + "=/srv/bbs/" +
       static_cast<char>(raised.drive - 'A' + 'a'));
}

void Diagnostics::hint_line_feeds_among_lines(const RunState& state) {
  if (line_feed_watch_.first_line_count_ == 0) return;
  const std::int64_t line = line_feed_watch_.first_line_count_ - lines_at_open_;
  line_feed_watch_.first_line_count_ = 0;
  tell("hint: " +
       (state.area_number > 0 ? "area " + std::to_string(state.area_number) + ": " : "") + "line " +
       std::to_string(line) + " of " + (files_list_.empty() ? state.files_list_path : files_list_) +
       " holds line feeds without carriage returns among lines that end with one: lines added by "
       "a Linux tool read as one long line there; convert the file with unix2dos");
}

bool Diagnostics::hint_line_feeds(int area_number, const std::string& files_list_path) {
  if (!line_feeds_only(files_list_path)) return false;
  tell("hint: " + (area_number > 0 ? "area " + std::to_string(area_number) + ": " : "") +
       (files_list_.empty() ? files_list_path : files_list_) +
       " holds line feeds without carriage returns: it was saved by a Linux editor and reads "
       "as one long line; convert it with unix2dos");
  return true;
}

bool Diagnostics::line_feeds_only(const std::string& files_list_path) {
  std::string head(kLookAhead, '\0');
  platform::Handle handle = -1;
  if (!open_again(files_list_path, handle)) return false;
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
