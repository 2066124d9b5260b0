// SPDX-License-Identifier: MIT
#include "platform/real_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace fbwidth::platform {
namespace {

// Tests how facts about the host's terminal become the settings in use, how those facts are read
// from a pair of descriptors, and when text given to RealTerminal reaches its descriptor. The
// decision runs from a table, the reading on a pseudo-terminal and a pipe, the writing on a
// temporary file, a pipe without a reader and /dev/full. Tests that change the SIGPIPE action save
// the old one and put it back, because it belongs to the whole process.
TEST(DecideTerminalInfo, FromWhatTheHostTells) {
  struct Case {
    const char* label;
    TerminalFacts facts;
    TerminalInfo expected;
  };
  // The window size counts only as a pair and only for terminal output: 30 rows with 0 columns
  // gives 25 by 80, not 30 by 80, and a redirected output of 50 by 132 gives 25 by 80 too. A near
  // match of a name does not count: "dumber" is not dumb, and "utf8" is not UTF-8.
  static const Case kCases[] = {
      {"a UTF-8 terminal of 40 x 100",
       {true, true, 40, 100, "UTF-8", "", "xterm-256color"},
       {true, true, 40, 100, true, false, false}},
      {"a terminal of unknown size",
       {true, true, 0, 0, "UTF-8", "", "xterm"},
       {true, true, 25, 80, true, false, false}},
      {"a terminal with no columns",
       {true, false, 30, 0, "ANSI_X3.4-1968", "", "vt100"},
       {true, false, 25, 80, false, false, false}},
      {"redirected output",
       {false, true, 50, 132, "UTF-8", "", "xterm"},
       {false, true, 25, 80, true, false, false}},
      {"NO_COLOR set",
       {true, true, 25, 80, "UTF-8", "1", "xterm"},
       {true, true, 25, 80, true, true, false}},
      {"NO_COLOR empty",
       {true, true, 25, 80, "UTF-8", "", "xterm"},
       {true, true, 25, 80, true, false, false}},
      {"TERM=dumb",
       {true, true, 25, 80, "UTF-8", "", "dumb"},
       {true, true, 25, 80, true, false, true}},
      {"TERM=dumber",
       {true, true, 25, 80, "UTF-8", "", "dumber"},
       {true, true, 25, 80, true, false, false}},
      {"a Latin-1 locale",
       {true, true, 25, 80, "ISO-8859-1", "", "xterm"},
       {true, true, 25, 80, false, false, false}},
      {"utf8 written otherwise",
       {true, true, 25, 80, "utf8", "", "xterm"},
       {true, true, 25, 80, false, false, false}},
  };
  for (const Case& c : kCases) {
    // A failed expectation does not stop the loop, so the label tells which row it came from.
    SCOPED_TRACE(c.label);
    TerminalInfo info = decide_terminal_info(c.facts);
    EXPECT_EQ(info.output_is_terminal, c.expected.output_is_terminal);
    EXPECT_EQ(info.input_is_terminal, c.expected.input_is_terminal);
    EXPECT_EQ(info.rows, c.expected.rows);
    EXPECT_EQ(info.columns, c.expected.columns);
    EXPECT_EQ(info.utf8, c.expected.utf8);
    EXPECT_EQ(info.no_color, c.expected.no_color);
    EXPECT_EQ(info.dumb, c.expected.dumb);
  }
}

// A pseudo-terminal: the slave side stands for the operator's terminal.
class PseudoTerminal {
 public:
  // A failed step returns with slave_ still -1, which ok() reports, and the destructor closes what
  // was opened. The slave can be opened only after grantpt and unlockpt. O_NOCTTY keeps it from
  // becoming the controlling terminal of the test process.
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  // A copy would close the same two descriptors a second time.
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return slave_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(ReadTerminalFacts, ATerminalAndItsSize) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  struct winsize size = {};
  size.ws_row = 40;
  size.ws_col = 100;
  ASSERT_EQ(::ioctl(terminal.slave(), TIOCSWINSZ, &size), 0);
  TerminalFacts facts = read_terminal_facts(terminal.slave(), terminal.slave());
  EXPECT_TRUE(facts.output_is_terminal);
  EXPECT_TRUE(facts.input_is_terminal);
  EXPECT_EQ(facts.window_rows, 40);
  EXPECT_EQ(facts.window_columns, 100);
}

TEST(ReadTerminalFacts, RedirectedOutputIsNoTerminal) {
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  TerminalFacts facts = read_terminal_facts(channel[1], channel[0]);
  EXPECT_FALSE(facts.output_is_terminal);
  EXPECT_FALSE(facts.input_is_terminal);
  TerminalInfo info = decide_terminal_info(facts);
  EXPECT_EQ(info.columns, 80);
  EXPECT_EQ(info.rows, 25);
  ::close(channel[0]);
  ::close(channel[1]);
}

TEST(ReadTerminalFacts, LeavesTheProcessLocaleAsItWas) {
  // A null locale only asks for the current name. The answer is copied into a string because a
  // later setlocale call may overwrite the storage it points to.
  std::string before = std::setlocale(LC_CTYPE, nullptr);
  read_terminal_facts(1, 0);
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
}

// The terminal writing into a temporary file, so that what reached the descriptor shows.
class TerminalOutput : public ::testing::Test {
 protected:
  TerminalOutput() {
    // mkstemp replaces the X's in place, so the pattern must be a writable array, and the path is
    // taken from it only afterwards.
    char pattern[] = "/tmp/fbwidth-terminal-XXXXXX";
    fd_ = ::mkstemp(pattern);
    path_ = pattern;
  }
  ~TerminalOutput() override {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  // Reads the file from its start with pread and an offset of its own, because the terminal writes
  // through the same descriptor: a plain read would move the position at which its next write
  // lands.
  std::string reached() const {
    std::string bytes;
    char buffer[65536];
    ssize_t count;
    off_t offset = 0;
    while ((count = ::pread(fd_, buffer, sizeof buffer, offset)) > 0) {
      bytes.append(buffer, static_cast<std::size_t>(count));
      offset += count;
    }
    return bytes;
  }

  int fd_ = -1;
  std::string path_;
};

TEST_F(TerminalOutput, WritesAreHeldUntilFlushOrAFullBlock) {
  RealTerminal terminal(TerminalInfo{}, fd_);
  terminal.write("abc");
  EXPECT_EQ(reached(), "");
  terminal.flush();
  EXPECT_EQ(reached(), "abc");

  // This is one byte short of the 65,536-byte block, so it is held; the single byte after it
  // completes the block, which goes out without a flush.
  std::string block(64 * 1024 - 1, 'x');
  terminal.write(block);
  EXPECT_EQ(reached(), "abc");
  terminal.write("y");  // fills the block exactly
  EXPECT_EQ(reached(), "abc" + block + "y");

  std::string large(200 * 1024, 'z');
  terminal.write("head");
  terminal.write(large);  // larger than a block: goes out at once, after what was held
  EXPECT_EQ(reached(), "abc" + block + "y" + "head" + large);
  terminal.write("tail");
  terminal.flush();
  terminal.flush();
  EXPECT_EQ(reached(), "abc" + block + "y" + "head" + large + "tail");
}

// A line made in place goes out as a write of it would: held in the block, after the block
// written out where the room asked for could overfill it, the block written out once filled
// exactly; a room larger than a block is written out at once after what was held.
TEST_F(TerminalOutput, LinesMadeInPlaceGoOutAsWritesWould) {
  RealTerminal terminal(TerminalInfo{}, fd_);
  // Asks for room, fills it and then reports the length really used, which may be less than the
  // room asked for.
  const auto make = [&](std::size_t room, const std::string& line) {
    char* at = terminal.room_for(room);
    std::memcpy(at, line.data(), line.size());
    terminal.wrote(line.size());
  };
  // With 65,436 bytes held, exactly 100 are free, so a room of 100 still fits and nothing goes
  // out. Only the 10 bytes reported as written count, which leaves 90.
  const std::string held(64 * 1024 - 100, 'h');
  terminal.write(held);
  make(100, "0123456789");
  EXPECT_EQ(reached(), "");
  make(91, "abc");  // 90 bytes are left in the block
  EXPECT_EQ(reached(), held + "0123456789");
  const std::string large(100 * 1024, 'L');
  make(large.size() + 10, large);
  EXPECT_EQ(reached(), held + "0123456789abc" + large);
  // With 65,531 bytes held, the 5 of the next line fill the block and send it; the line after that
  // waits in a new block.
  const std::string rest(64 * 1024 - 5, 'r');
  terminal.write(rest);
  make(5, "full!");
  EXPECT_EQ(reached(), held + "0123456789abc" + large + rest + "full!");
  make(10, "end");
  EXPECT_EQ(reached(), held + "0123456789abc" + large + rest + "full!");
  terminal.flush();
  EXPECT_EQ(reached(), held + "0123456789abc" + large + rest + "full!end");
}

TEST_F(TerminalOutput, WhatIsHeldGoesOutAtTheEnd) {
  {
    // The inner scope destroys the terminal while fd_ is still open, so its destructor has to
    // write the held text without any flush.
    RealTerminal terminal(TerminalInfo{}, fd_);
    terminal.write("last words");
  }
  EXPECT_EQ(reached(), "last words");
}

TEST(RealTerminalOutput, AClosedPipeDropsTheTextQuietly) {
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  ::close(channel[0]);
  struct sigaction ignore = {};
  struct sigaction previous = {};
  // With SIGPIPE ignored, a write to a pipe without a reader fails with EPIPE instead of ending
  // the process. The test has no expectation on the text: it passes when the process survives,
  // also when the destructor runs with "nor this" still held.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  {
    RealTerminal terminal(TerminalInfo{}, channel[1]);
    terminal.write("nobody reads this");
    terminal.flush();
    terminal.write("nor this");
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  ::close(channel[1]);
}

// The lines told on the standard error.
class RecordedErrors : public StandardError {
 public:
  void line(std::string_view text) override { lines.emplace_back(text); }

  std::vector<std::string> lines;
};

// A failed write loses the screen text; the first one is told, unless the reader is gone.
TEST(RealTerminalOutput, TheFirstFailedWriteIsToldUnlessThePipeIsClosed) {
  struct sigaction ignore = {};
  struct sigaction previous = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  ::close(channel[0]);
  struct Case {
    const char* label;
    int fd;
    std::vector<std::string> told;
  };
  // Each write to /dev/full fails with ENOSPC, and each to the closed pipe with EPIPE, so the two
  // rows differ only in the error that the terminal sees.
  const Case kCases[] = {
      {"/dev/full",
       ::open("/dev/full", O_WRONLY),
       {"fbwidth: standard output: No space left on device"}},
      {"a closed pipe", channel[1], {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    ASSERT_GE(c.fd, 0);
    RecordedErrors errors;
    {
      // The terminal fails more than once, at the first flush and again on the 200 KiB text, yet
      // one line at most is expected. The lines are compared after this scope so that anything
      // told by the destructor counts too, and `errors` outlives the terminal that reports to it.
      RealTerminal terminal(TerminalInfo{}, c.fd);
      terminal.tell_failures_on(errors);
      terminal.write("lost");
      terminal.flush();
      terminal.write(std::string(200 * 1024, 'x'));
      terminal.flush();
      // The loss is recorded for the closed pipe as well, although nothing is told about it.
      EXPECT_TRUE(terminal.lost_text());
    }
    EXPECT_EQ(errors.lines, c.told);
    ::close(c.fd);
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
}

TEST(RealTerminalOutput, AClosedScreenPipeDoesNotEndTheProcess) {
  struct sigaction previous = {};
  ::sigaction(SIGPIPE, nullptr, &previous);
  {
    // Constructing the terminal without arguments is what sets SIGPIPE to be ignored, so the old
    // action has to be read before this line.
    RealTerminal terminal;
    struct sigaction now = {};
    ::sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
}  // namespace fbwidth::platform
