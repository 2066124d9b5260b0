// SPDX-License-Identifier: MIT
#include "run/diagnostics.h"

#include <cctype>
#include <utility>

#include "failure/error_codes.h"

namespace fbwidth::run {

namespace {

using failure::Step;

// Turns what a run reports about its failures, opens and scans into prefixed lines on standard
// error. A raised failure is only stored at first; the later call, for an area passed over or for
// the end of the run, decides whether and how it is told. Hints are added from the same stored
// failure, with a set of drives that keeps a drive from being explained twice. A count of
// explained areas then decides whether the closing hint about drive C is still worth giving.
constexpr std::string_view kPrefix = "fbwidth: ";

std::string drive_text(char drive) {
  return std::string{drive, ':'};
}

char lower_case(char drive) {
  // The cast to unsigned char keeps a negative char out of std::tolower, which is undefined for
  // it.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(drive)));
}

}  // namespace

void tell_line(platform::StandardError& standard_error, const std::string& text) {
  standard_error.line(std::string(kPrefix) + text);
}

// Keeps references only, so these objects must outlive it. The area numbers and names are read
// when a line is made, so the state and the files list must describe the area at hand at each
// call.
Diagnostics::Diagnostics(platform::FileServices& files, const files::Channels& channels,
                         platform::StandardError& standard_error, const RunState& state,
                         const FilesListAtHand& files_list, Telling& telling)
    : files_(files),
      channels_(channels),
      standard_error_(standard_error),
      state_(state),
      files_list_(files_list),
      telling_(telling) {}

// Replaces the stored failure without writing anything. The copy is needed because the failure
// object may be gone by the time the line is told.
void Diagnostics::failure_raised(Step step, const failure::Failure& failure) noexcept {
  try {
    Raised raised;
    raised.step = step;
    raised.code = failure.code();
    if (failure.about() != nullptr) raised.about = *failure.about();
    // A missing area file is passed over without a word: most area numbers have none.
    if (raised.about.subject == kAreaFile && raised.about.verb == "open" &&
        raised.code == failure::kFileNotFound) {
      // Leaves the failure stored before in place, since this one will not be told.
      return;
    }
    // A failure without a reason of its own gets the text of its code, so that the line does not
    // end in a bare colon.
    if (raised.about.reason.empty()) raised.about.reason = failure::code_text(raised.code);
    raised_ = std::move(raised);
  } catch (...) {
    // Drops the older failure too; otherwise it would be told as the cause of this one.
    raised_.reset();
  }
}

void Diagnostics::area_scanned(std::int64_t lines, bool line_feeds_only,
                               std::int64_t first_stray_line,
                               const std::string& host_path) noexcept {
  try {
    // Without a carriage return the whole file is one line.
    if (lines == 1 && line_feeds_only) {
      // Returns at once so that the same file does not also get the hint about stray line feeds.
      hint_line_feeds();
      return;
    }
    if (first_stray_line > 0 && telling_.hints_stray_line_feeds()) {
      hint_line_feeds_among_lines(first_stray_line, host_path);
    }
  } catch (...) {
  }
}

void Diagnostics::area_skipped() noexcept {
  try {
    if (!raised_) return;
    // The area's line comes before its hints. hint_drive runs first and marks its drive, which
    // keeps hint_drive_root silent for that drive.
    tell(area_prefix() + told(*raised_));
    hint_drive(*raised_);
    hint_drive_root(*raised_);
    if (raised_->about.line_feeds_only) hint_line_feeds();
    const char drive =
        raised_->about.drive != 0 ? raised_->about.drive : drive_of(raised_->about.name);
    // Only a directory not found can come of a drive C that is not the board's: an area
    // passed over for anything else (no free descriptor, a read that failed, an area file too
    // short, a directory without its files list), or on a drive whose own hint was told, is
    // explained already.
    const bool not_found = raised_->code == failure::kPathNotFound;
    // For three areas passed over with "path not found", two on a drive D without a host directory
    // and one on a good drive C, this counts 2. run_ended then sees 3 > 2 and still gives the hint
    // about drive C.
    if (!not_found || drives_hinted_.count(drive) > 0) ++areas_explained_;
  } catch (...) {
  }
}

void Diagnostics::area_without_drive() noexcept {
  try {
    tell("area " + std::to_string(state_.area_number) + ": the files list path " +
         state_.files_list_path +
         " names no drive: an area's directory begins with its drive letter and a colon");
  } catch (...) {
  }
}

void Diagnostics::layout_not_found() noexcept {
  try {
    // tell_stop reads the stored failure unchecked, so it may run only when there is one.
    if (raised_) {
      tell_stop("no SYSTEM.BBS or SYSTEM.DEF in " +
                telling_.configuration_place(state_.options.input_path) + ": ");
    }
    // Forgets the failure once told, so that run_ended does not tell it a second time.
    raised_.reset();
  } catch (...) {
  }
}

// Tells the stopping failure first, then the general hint, which needs a board, no area scanned,
// an end that came from the run itself and at least one area not yet explained.
void Diagnostics::run_ended(Ending ending, int scanned, int not_scanned, bool board) noexcept {
  try {
    if (ending == Ending::kStopped && raised_) tell_stop("");
    const bool run_ended_by_itself = ending == Ending::kNormal || ending == Ending::kStopped;
    if (board && run_ended_by_itself && not_scanned > areas_explained_ && scanned == 0) {
      const std::string root = files_.drive_directory('C');
      tell(
          "hint: no area could be scanned. The area files name their directories on the "
          "board's drives (C:\\FILES\\...), and drive C: is the host directory " +
          (root.empty() ? std::string("(none)") : root) +
          ". For a board copied to /srv/bbs: cd /srv/bbs; " + telling_.drive_c_example());
    }
  } catch (...) {
  }
}

void Diagnostics::line(const std::string& text) noexcept {
  try {
    tell(text);
  } catch (...) {
  }
}

void Diagnostics::opened(int channel, std::string_view subject, std::string_view name,
                         std::string_view case_twin) {
  // The catch below matters to the caller: an open that succeeded must not fail because its note
  // could not be made.
  try {
    // The files of an area are opened hundreds of times a run: their host path is made only
    // for a note.
    if (subject != kAreaFile && subject != kFilesList) {
      telling_.opened(subject, channels_.host_path(channel));
    }
    if (!case_twin.empty()) {
      const std::string host_path = channels_.host_path(channel);
      std::string what = std::string(subject) + " " + std::string(name);
      // An area file takes its number from the run state, a files list from the list at hand,
      // where a list given by itself has none.
      if (subject == kAreaFile) what = "area " + std::to_string(state_.area_number) + ": " + what;
      if (subject == kFilesList) what = area_prefix() + what;
      tell("note: " + what + (subject == kReportFile ? " is written to " : " is read from ") +
           host_path + ", not " + std::string(case_twin) +
           " beside it: the two names differ only in letter case, and the first in byte order "
           "is taken");
    }
  } catch (...) {
  }
}

// Needs a stored failure. The head is put before the line, as for a missing configuration; a plain
// stop passes an empty one.
void Diagnostics::tell_stop(const std::string& head) {
  tell(head + told(*raised_));
  hint_drive(*raised_);
  hint_drive_root(*raised_);
  telling_.ended_by(raised_->about, raised_->step);
  if (raised_->about.line_feeds_only) hint_line_feeds();
}

std::string Diagnostics::told(const Raised& raised) const {
  const failure::About& about = raised.about;
  // Without a verb the code and step stand in for the action, as in "error 14 in line # 810: Out
  // of string space".
  std::string text = about.verb.empty() ? "error " + std::to_string(raised.code) + " in line # " +
                                              std::to_string(failure::number(raised.step))
                                        : about.doing();
  const std::string name = telling_.name_of(about.name);
  if (!name.empty()) text += " " + name;
  // A file given by its host path is named by it already.
  if (!about.path.empty() && about.path != about.name) text += " (" + about.path + ")";
  return text + ": " + about.reason;
}

void Diagnostics::tell(const std::string& text) {
  tell_line(standard_error_, text);
}

std::string Diagnostics::area_prefix() const {
  // A number of 0 or less stands for a files list outside any area and gives no prefix.
  return files_list_.area_number > 0 ? "area " + std::to_string(files_list_.area_number) + ": "
                                     : "";
}

std::string Diagnostics::files_list_name() const {
  return files_list_.dos_name.empty() ? files_list_.host_path : files_list_.dos_name;
}

char Diagnostics::drive_of(const std::string& dos_name) const {
  // Capitals make "c:\F" and "C:\F" the same drive in the set of hinted drives. A name without a
  // colon in second place, such as "FILES.BBS", falls to the current drive.
  return dos_name.size() > 1 && dos_name[1] == ':'
             ? static_cast<char>(std::toupper(static_cast<unsigned char>(dos_name[0])))
             : files_.current_drive();
}

void Diagnostics::hint_drive_root(const Raised& raised) {
  if (raised.code != failure::kPathNotFound || raised.about.path.empty()) return;
  const char drive = drive_of(raised.about.name);
  // The listing of the root itself failed: every name on the drive fails alike.
  if (raised.about.path != files_.drive_directory(drive) || !drives_hinted_.insert(drive).second) {
    return;
  }
  tell("hint: the root of drive " + drive_text(drive) + ", " + raised.about.path + " (" +
       telling_.drive_given_by(drive) + "), does not exist (" + raised.about.reason +
       "): " + telling_.drive_remedy(drive, ""));
}

void Diagnostics::hint_drive(const Raised& raised) {
  const char drive = raised.about.drive;
  // A drive of 0 means that the failure carries no drive letter. The insertion both tests and
  // marks: it reports false from the second failure on.
  if (drive == 0 || !drives_hinted_.insert(drive).second) return;
  tell("hint: drive " + drive_text(drive) + " has no host directory: " +
       telling_.drive_remedy(drive, "/srv/bbs/" + std::string{lower_case(drive)}));
}

void Diagnostics::hint_line_feeds_among_lines(std::int64_t line, const std::string& host_path) {
  const std::string name = files_list_name();
  // The host path is added in brackets only when it tells more than the name; a list without a DOS
  // name is already named by its host path.
  tell("hint: " + area_prefix() + "line " + std::to_string(line) + " of " + name +
       (host_path.empty() || host_path == name ? "" : " (" + host_path + ")") +
       " holds line feeds without carriage returns among lines that end with one: lines added "
       "by a Linux tool read as one long line there; convert the file with unix2dos");
}

void Diagnostics::hint_line_feeds() {
  tell("hint: " + area_prefix() + files_list_name() +
       " holds line feeds without carriage returns: it was saved by a Linux editor and reads "
       "as one long line; convert it with unix2dos");
}

}  // namespace fbwidth::run
