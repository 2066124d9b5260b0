// SPDX-License-Identifier: MIT
// Deciding on the terminal once and writing to it in large blocks.
#include "platform/real_terminal.h"

#include "platform/ending_signals.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace fbwidth::platform {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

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

RealTerminal::RealTerminal(TerminalInfo info, int output_fd) : info_(info), output_fd_(output_fd) {
  buffer_.reserve(kBlockSize);
}

RealTerminal::~RealTerminal() {
  flush();
}

void RealTerminal::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() <= kBlockSize) {
    buffer_.append(bytes);
    if (buffer_.size() == kBlockSize) flush();
    return;
  }
  flush();
  if (bytes.size() >= kBlockSize) {
    write_out(bytes);
  } else {
    buffer_.append(bytes);
  }
}

void RealTerminal::flush() {
  write_out(buffer_);
  buffer_.clear();
}

void RealTerminal::write_out(std::string_view bytes) {
  while (!bytes.empty() && !broken_) {
    ssize_t count = ::write(output_fd_, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A standard output left non-blocking by another program: wait until it takes more.
      struct pollfd ready = {output_fd_, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      broken_ = true;  // a closed pipe or a failed device: the screen text goes nowhere
    }
  }
}

void RealTerminal::set_hand_back(std::string_view bytes) {
  platform::set_hand_back(output_fd_, bytes);
}

}  // namespace fbwidth::platform
