// SPDX-License-Identifier: MIT
// The error trap of the run: the failure state, the trap's rows, the general error message
// and the fatal error report.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "failure/error_codes.h"
#include "failure/steps.h"
#include "output/screen.h"
#include "platform/platform.h"

namespace fbwidth::run {

// One record for the whole run.
struct FailureState {
  std::uint16_t current_code = 0;  // code of the last failure; 0 after a resume
  std::uint16_t failure_step = 0;  // step number of the last failure; kept by a resume
  bool trap_armed = false;         // step 510 arms the trap (its rows begin at 1060)
  bool handling = false;           // the trap is running, or the run is ending

  // Whether a failure now goes to the trap (armed and not already handling one).
  bool trapped() const { return trap_armed && !handling; }
};

// A row of the error trap: its own step, the error code and the failure step it takes.
struct TrapRow {
  failure::Step row;
  std::uint16_t code;
  failure::Step at;
};

// The trap rows in the order they are tried. Rows 1080 and 1100 pass on to the row after
// them, which has the same test, so both of their lines are written.
inline constexpr std::array<TrapRow, 9> kTrapRows = {{
    // FILES.BBS held by another program: shared re-open
    {failure::Step::k1065, failure::kPermissionDenied, failure::Step::k800},
    // no area file: skip the area
    {failure::Step::k1070, failure::kFileNotFound, failure::Step::k680},
    // no FILES.BBS: report line
    {failure::Step::k1080, failure::kFileNotFound, failure::Step::k800},
    // no FILES.BBS: screen line, skip the area
    {failure::Step::k1090, failure::kFileNotFound, failure::Step::k800},
    // no directory: screen line
    {failure::Step::k1100, failure::kPathNotFound, failure::Step::k800},
    // no directory: report line, skip the area
    {failure::Step::k1110, failure::kPathNotFound, failure::Step::k800},
    // report file refused: message, bell, end
    {failure::Step::k1120, failure::kPathFileAccessError, failure::Step::k580},
    // no SYSTEM.BBS: try SYSTEM.DEF
    {failure::Step::k1130, failure::kFileNotFound, failure::Step::k520},
    // no SYSTEM.DEF either
    {failure::Step::k1140, failure::kFileNotFound, failure::Step::k550},
}};

// Whether a trap row takes the failure held in the state.
bool row_takes(const TrapRow& row, const FailureState& state);

// The row of the trap with the given step number; std::logic_error for a step that is
// not one of its rows.
const TrapRow& trap_row(failure::Step row);

// The module name shown in the fatal error report (8 characters).
inline constexpr std::string_view kModuleName = "FBWIDTH ";

// The general error message: "Error", code, "has occurred in line #", step, and the
// netmail line, on the screen in the colour in force.
void general_error_message(output::Screen& screen, const FailureState& state);

// The characters of the fatal error report, from its leading line end to its closing one.
std::string fatal_report_text(std::uint16_t code, std::uint16_t step);

// Writes the fatal error report to the standard output, outside the screen model, and the
// key prompt when the code is not 0 and both the standard input and output are terminals.
void fatal_error_report(output::Screen& screen, platform::Terminal& terminal,
                        platform::Keyboard& keyboard, const FailureState& state);

}  // namespace fbwidth::run
