// SPDX-License-Identifier: MIT
// What standard error tells the Linux user about a run, beside the system's own texts: the
// host path tried and the host's reason for the failure that ends the run and for each area
// that could not be scanned, and a hint for the usual mistakes of a board moved to Linux.
// Each line is made from what the failure carried and from what the run saw (the opens, the
// scan); nothing is opened again to explain it. A clean run tells nothing, and nothing here
// changes what the screen, the report or the exit status show.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "failure/failure.h"
#include "failure/steps.h"
#include "files/channels.h"
#include "platform/platform.h"
#include "run/form.h"
#include "run/run_state.h"
#include "scan/files_list_scan.h"

namespace fbwidth::run {

// One line on standard error: "fbwidth: " and the text.
void tell_line(platform::StandardError& standard_error, const std::string& text);

class Diagnostics final : public files::OpenWatch {
 public:
  Diagnostics(platform::FileServices& files, const files::Channels& channels,
              platform::StandardError& standard_error, const RunState& state,
              const FilesListAtHand& files_list, Telling& telling);

  // Each of these tells what it has to; a line that cannot be made (no memory) is left out,
  // and the run goes on as it would without standard error.

  // A failure was raised during the step, before the trap or the fatal error report takes it.
  void failure_raised(failure::Step step, const failure::Failure& failure) noexcept;
  // The files list at hand was read to its end (`lines` lines; `line_feeds_only`: its start
  // holds line feeds and no carriage return; `first_stray_line`: the editor's line that its
  // first line feed after no carriage return ends, 0 when none does; `host_path` where it
  // was read, given only with such a line).
  void area_scanned(std::int64_t lines, bool line_feeds_only, std::int64_t first_stray_line,
                    const std::string& host_path) noexcept;
  // The area at hand is passed over for the failure raised last.
  void area_skipped() noexcept;
  // The area at hand is passed over: its files list path names no drive.
  void area_without_drive() noexcept;
  // No SYSTEM.BBS or SYSTEM.DEF was found: the run ends at once.
  void layout_not_found() noexcept;
  // The run has ended; `scanned` and `not_scanned` count its areas, `board`: it read a
  // board's areas, not a files list given by itself.
  void run_ended(Ending ending, int scanned, int not_scanned, bool board) noexcept;
  // A line of the form's own.
  void line(const std::string& text) noexcept;
  void opened(int channel, std::string_view subject, std::string_view name,
              std::string_view case_twin) override;

 private:
  // A failure as raised: its step and code, and what it was about.
  struct Raised {
    failure::Step step = failure::Step::k10;
    std::uint16_t code = 0;
    failure::About about;
  };

  // "cannot open the files list C:\F\files.bbs (/srv/f/FILES.BBS): No such file or directory"
  std::string told(const Raised& raised) const;
  void tell(const std::string& text);
  // The failure that ended the run, with `head` before it, and its hints.
  void tell_stop(const std::string& head);
  // The hint for a drive without a host directory, once per drive.
  void hint_drive(const Raised& raised);
  // The hint for a drive whose root, a host directory, does not exist: once per drive.
  void hint_drive_root(const Raised& raised);
  // The drive a DOS name is on: its own letter, else the current drive.
  char drive_of(const std::string& dos_name) const;
  // "area 7: ", or nothing for a files list given by itself.
  std::string area_prefix() const;
  // The files list at hand as the user knows it.
  std::string files_list_name() const;
  // The hint for a files list that reads as one long line: it holds line feeds and no
  // carriage return.
  void hint_line_feeds();
  // The hint for a line feed after no carriage return among lines ended by one, at the
  // editor's line `line`.
  void hint_line_feeds_among_lines(std::int64_t line, const std::string& host_path);

  platform::FileServices& files_;
  const files::Channels& channels_;
  platform::StandardError& standard_error_;
  const RunState& state_;
  const FilesListAtHand& files_list_;
  Telling& telling_;
  std::optional<Raised> raised_;  // the last failure raised
  // The areas passed over for a reason of their own, or on a drive a hint was told for.
  int areas_explained_ = 0;
  std::set<char> drives_hinted_;
};

}  // namespace fbwidth::run
