// SPDX-License-Identifier: MIT
#include "run/error_trap.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "failure/error_codes.h"

namespace fbwidth::run {

bool row_takes(const TrapRow& row, const FailureState& state) {
  // Both must match, since one code has several rows: kFileNotFound at step 680 fits row 1070, at
  // step 520 row 1130.
  return state.current_code == row.code && state.failure_step == number(row.at);
}

const TrapRow& trap_row(failure::Step row) {
  for (const TrapRow& candidate : kTrapRows) {
    // Compares the row's own step, not the failure step it takes; the reference returned points
    // into kTrapRows itself.
    if (candidate.row == row) return candidate;
  }
  throw std::logic_error("step " + std::to_string(number(row)) + " is not a row of the error trap");
}

void general_error_message(output::Screen& screen, const FailureState& state) {
  screen.statement({"Error", static_cast<std::int32_t>(state.current_code),
                    "has occurred in line #", static_cast<std::int32_t>(state.failure_step)},
                   output::LineEnd::kYes);
  screen.statement({"Send netmail to the author with details."}, output::LineEnd::kYes);
}

std::string fatal_report_text(std::uint16_t code, std::uint16_t step) {
  char address[16];
  // Step first, then code, each padded to four hex digits: step 800 with code 5 gives 0320:0005.
  // Sixteen-bit values never need more, so the buffer suffices.
  std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(step),
                static_cast<unsigned>(code));
  std::string text = "\r\n";
  text += failure::code_text(code);
  text += " in line ";
  text += std::to_string(step);
  text += " of module ";
  text += kModuleName;
  text += " at address ";
  text += address;
  text += "\r\n";
  return text;
}

void fatal_error_report(output::Screen& screen, platform::Terminal& terminal,
                        platform::Keyboard& keyboard, const FailureState& state) {
  // The report bypasses the screen, so text still held there must go out first to keep the order.
  screen.flush();
  terminal.write(fatal_report_text(state.current_code, state.failure_step));
  const platform::TerminalInfo& info = terminal.info();
  // With input or output redirected there is no prompt, so an unattended run ends without waiting
  // for a key.
  if (state.current_code != 0 && info.input_is_terminal && info.output_is_terminal) {
    terminal.write("\r\nHit any key to return to system");
    terminal.flush();
    keyboard.wait_for_key();
    terminal.write("\r\n");
  }
  terminal.flush();
}

}  // namespace fbwidth::run
