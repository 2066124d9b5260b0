// SPDX-License-Identifier: MIT
// Deciding on the terminal once and writing to it in large blocks.
#include "platform/real_terminal.h"

#include "platform/ending_signals.h"

#include <langinfo.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fbwidth::platform {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
// A pipe that takes bytes at all takes this many whole, without waiting.
constexpr std::size_t kTakenWithoutWaiting = PIPE_BUF;
// After an ending signal, a reader of the screen stream that takes nothing for this long is
// taken to read no more (`fbwidth ... | less` at a full page): the run ends without it.
constexpr int kStalledReaderMilliseconds = 1000;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// The character set of the user's locale. The process's own locale is left as it was, so
// nothing else in the product starts to depend on the user's settings.
std::string locale_codeset() {
  std::string previous;
  if (const char* current = std::setlocale(LC_CTYPE, nullptr)) previous = current;
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    if (const char* name = ::nl_langinfo(CODESET)) codeset = name;
  }
  if (!previous.empty()) std::setlocale(LC_CTYPE, previous.c_str());
  return codeset;
}

// Whether the output takes bytes before its reader has been stalled for the patience given.
bool takes_bytes_soon(int fd) {
  struct pollfd ready = {fd, POLLOUT, 0};
  int answer;
  while ((answer = ::poll(&ready, 1, kStalledReaderMilliseconds)) < 0 && errno == EINTR) {
  }
  return answer == 1 && (ready.revents & POLLOUT) != 0;
}

}  // namespace

TerminalInfo decide_terminal_info(const TerminalFacts& facts) {
  TerminalInfo info;
  info.output_is_terminal = facts.output_is_terminal;
  info.input_is_terminal = facts.input_is_terminal;
  if (facts.output_is_terminal && facts.window_rows > 0 && facts.window_columns > 0) {
    info.rows = facts.window_rows;
    info.columns = facts.window_columns;
  } else {
    info.rows = 25;
    info.columns = 80;
  }
  info.utf8 = facts.codeset == "UTF-8";
  info.no_color = !facts.no_color.empty();
  info.dumb = facts.term == "dumb";
  return info;
}

TerminalFacts read_terminal_facts(int output_fd, int input_fd) {
  TerminalFacts facts;
  facts.output_is_terminal = ::isatty(output_fd) == 1;
  facts.input_is_terminal = ::isatty(input_fd) == 1;
  struct winsize size = {};
  if (facts.output_is_terminal && ::ioctl(output_fd, TIOCGWINSZ, &size) == 0) {
    facts.window_rows = size.ws_row;
    facts.window_columns = size.ws_col;
  }
  // Glyphs are drawn only on a terminal; the byte stream has no use for the character set,
  // and loading the user's locale is a good part of the start-up time of a short run.
  if (facts.output_is_terminal) facts.codeset = locale_codeset();
  facts.no_color = environment("NO_COLOR");
  facts.term = environment("TERM");
  return facts;
}

RealTerminal::RealTerminal()
    : RealTerminal(decide_terminal_info(read_terminal_facts(STDOUT_FILENO, STDIN_FILENO)),
                   STDOUT_FILENO) {
  ::signal(SIGPIPE, SIG_IGN);
}

RealTerminal::RealTerminal(TerminalInfo info, int output_fd)
    : info_(info),
      output_fd_(output_fd),
      block_(std::make_unique_for_overwrite<char[]>(kBlockSize)) {
  struct stat status = {};
  reader_may_stall_ =
      ::fstat(output_fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

RealTerminal::~RealTerminal() {
  flush();
}

void RealTerminal::write(std::string_view bytes) {
  if (held_ + bytes.size() <= kBlockSize) {
    hold(bytes);
    if (held_ == kBlockSize) flush();
    return;
  }
  flush();
  if (bytes.size() >= kBlockSize) {
    write_out(bytes);
  } else {
    hold(bytes);
  }
}

void RealTerminal::write(std::string_view first, std::string_view second) {
  if (held_ + first.size() + second.size() < kBlockSize) {
    hold(first);
    hold(second);
    return;
  }
  write(first);
  write(second);
}

char* RealTerminal::room_for(std::size_t size) {
  room_in_block_ = size <= kBlockSize;
  if (!room_in_block_) return Terminal::room_for(size);
  if (held_ + size > kBlockSize) flush();
  return block_.get() + held_;
}

void RealTerminal::wrote(std::size_t count) {
  if (!room_in_block_) {
    Terminal::wrote(count);
    return;
  }
  held_ += count;
  if (held_ == kBlockSize) flush();
}

void RealTerminal::flush() {
  write_out(std::string_view(block_.get(), held_));
  held_ = 0;
}

void RealTerminal::write_out(std::string_view bytes) {
  while (!bytes.empty() && !broken_) {
    std::size_t size = bytes.size();
    if (reader_may_stall_ && stop_requested()) {
      // An ending signal asked the run to stop: the pipe's reader is waited for only while it
      // takes bytes. Once it has taken nothing for a while, the rest is dropped, and every
      // later byte, so the text shown stays the start of the screen stream.
      if (!takes_bytes_soon(output_fd_)) {
        broken_ = true;
        return;
      }
      size = std::min(size, kTakenWithoutWaiting);
    }
    const ssize_t count = ::write(output_fd_, bytes.data(), size);
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;  // a signal; after an ending one, a pipe is waited for as above
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A standard output left non-blocking by another program: wait until it takes more
      // (a signal ends the wait as well).
      struct pollfd ready = {output_fd_, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      broken_ = true;  // a closed pipe or a failed device: the screen text goes nowhere
      if (count < 0) tell_failure(errno);
    }
  }
}

void RealTerminal::tell_failure(int error) {
  if (standard_error_ == nullptr || error == EPIPE) return;  // a reader gone is no fault
  standard_error_->line(std::string("fbwidth: standard output: ") + std::strerror(error));
}

void RealTerminal::set_hand_back(std::string_view bytes) {
  platform::set_hand_back(output_fd_, bytes);
}

bool write_standard_output(std::string_view text, StandardError& standard_error) {
  RealTerminal output(TerminalInfo{}, STDOUT_FILENO);
  output.tell_failures_on(standard_error);
  output.write(text);
  output.flush();
  return !output.lost_text();
}

}  // namespace fbwidth::platform
