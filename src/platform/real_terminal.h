// SPDX-License-Identifier: MIT
// The standard output of the real process: what kind of terminal it is, decided once at
// start, and buffered writes to it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace fbwidth::platform {

// What the host tells about the terminal, before it is decided on.
struct TerminalFacts {
  bool output_is_terminal = false;
  bool input_is_terminal = false;
  int window_rows = 0;     // from the terminal's window size, 0 when unknown
  int window_columns = 0;  // likewise
  std::string codeset;     // the character set of the user's locale (for a terminal only)
  std::string no_color;    // the value of NO_COLOR, empty when not set
  std::string term;        // the value of TERM, empty when not set
};

// The terminal info for the given facts: 80 x 25 when the size is unknown, 80 columns when
// the standard output is not a terminal.
TerminalInfo decide_terminal_info(const TerminalFacts& facts);

// The facts of the given output and input descriptors and of the environment.
TerminalFacts read_terminal_facts(int output_fd, int input_fd);

// The standard output (fd 1), written in blocks of 64 KiB.
class RealTerminal : public Terminal {
 public:
  // The terminal of fd 1 and fd 0, as the process finds them now. A closed pipe on the
  // standard output no longer ends the process (SIGPIPE is ignored): the screen text is
  // dropped and the run goes on, so the report file is still written out.
  RealTerminal();
  // A terminal with given info writing to output_fd (for tests and redirections).
  RealTerminal(TerminalInfo info, int output_fd);
  // Writes out what is still buffered.
  ~RealTerminal() override;

  RealTerminal(const RealTerminal&) = delete;
  RealTerminal& operator=(const RealTerminal&) = delete;

  const TerminalInfo& info() const override { return info_; }
  void write(std::string_view bytes) override;
  // Both into the buffer at once where they fit without filling it.
  void write(std::string_view first, std::string_view second) override;
  // In the block itself where it fits in one, after the block is written out if the room
  // would overfill it.
  char* room_for(std::size_t size) override;
  void wrote(std::size_t count) override;
  void flush() override;
  // Keeps the bytes for an ending signal that ends the process at once (SIGQUIT, or any
  // during the key prompt); a run stopped between steps hands back through its screen.
  void set_hand_back(std::string_view bytes) override;

  // Tells the first write that fails, other than one to a closed pipe, on the standard
  // error; the screen text is lost either way.
  void tell_failures_on(StandardError& standard_error) { standard_error_ = &standard_error; }
  // Whether text written did not reach the output (a failed write, or text dropped for a
  // reader that took nothing after an ending signal).
  bool lost_text() const { return broken_; }

 private:
  void write_out(std::string_view bytes);
  void tell_failure(int error);
  // Appends bytes that fit in the block.
  void hold(std::string_view bytes) {
    if (bytes.empty()) return;
    std::memcpy(block_.get() + held_, bytes.data(), bytes.size());
    held_ += bytes.size();
  }

  TerminalInfo info_;
  int output_fd_;
  // The output is a pipe or a socket: its reader may stop taking bytes and never start again.
  bool reader_may_stall_ = false;
  StandardError* standard_error_ = nullptr;
  std::unique_ptr<char[]> block_;  // the bytes not yet written out, a block at most
  std::size_t held_ = 0;
  bool room_in_block_ = false;  // the last room given is in the block
  bool broken_ = false;         // the output cannot be written any more; later bytes are dropped
};

// Writes the text on the standard output at once, outside a run (`--help`, `--version`);
// a write that fails is told on the standard error. False when the text was not all written.
bool write_standard_output(std::string_view text, StandardError& standard_error);

}  // namespace fbwidth::platform
