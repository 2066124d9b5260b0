// SPDX-License-Identifier: MIT
#include "platform/real_standard_error.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace fbwidth::platform {
namespace {

// The read end of a pipe that a RealStandardError writes into.
class Pipe {
 public:
  Pipe() {
    // Non-blocking, because the write end stays open while drain() reads: an empty pipe then fails
    // the read instead of hanging the test.
    if (::pipe2(fds_, O_NONBLOCK) != 0) ADD_FAILURE() << "pipe2 failed";
  }
  ~Pipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int write_end() const { return fds_[1]; }
  // Everything written so far.
  std::string drain() const {
    std::string bytes;
    char buffer[4096];
    ssize_t got;
    // Reading consumes the bytes, so a later call returns only what arrived since this one.
    while ((got = ::read(fds_[0], buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }

 private:
  // Stays -1 if pipe2 fails, so later calls fail on a bad descriptor rather than touch fd 0.
  int fds_[2] = {-1, -1};
};

TEST(RealStandardError, EachLineGoesOutAtOnceWithItsLineFeed) {
  Pipe pipe;
  RealStandardError standard_error(pipe.write_end(), false);
  standard_error.line("fbwidth: one");
  EXPECT_EQ(pipe.drain(), "fbwidth: one\n");
  standard_error.line("fbwidth: two");
  EXPECT_EQ(pipe.drain(), "fbwidth: two\n");
}

TEST(RealStandardError, HeldLinesWaitForTheFlushOrTheEnd) {
  Pipe pipe;
  {
    RealStandardError standard_error(pipe.write_end(), true);
    standard_error.line("fbwidth: one");
    standard_error.line("fbwidth: two");
    EXPECT_EQ(pipe.drain(), "") << "nothing may land inside the drawn screen";
    standard_error.flush();
    EXPECT_EQ(pipe.drain(), "fbwidth: one\nfbwidth: two\n");
    standard_error.line("fbwidth: three");
    EXPECT_EQ(pipe.drain(), "fbwidth: three\n") << "after the flush lines go out at once";
  }
  {
    // Needs a new writer, since flush() ended holding for good on the first. Its scope closes
    // before the drain, so only the destructor can have sent the line, and the pipe outlives it.
    RealStandardError standard_error(pipe.write_end(), true);
    standard_error.line("fbwidth: kept");
  }
  EXPECT_EQ(pipe.drain(), "fbwidth: kept\n") << "the destructor writes out what was held";
}

}  // namespace
}  // namespace fbwidth::platform
