// SPDX-License-Identifier: MIT
#include "output/screen.h"

#include <gtest/gtest.h>

#include "output/stream_screen.h"
#include "output/terminal_screen.h"
#include "support/fake_platform.h"

namespace fbwidth::output {
namespace {

TEST(MakeScreen, DrawsOnATerminalAndStreamsOtherwise) {
  platform::TerminalInfo info;
  info.output_is_terminal = true;
  platform::FakeTerminal terminal(info);
  auto screen = make_screen(terminal);
  EXPECT_NE(dynamic_cast<TerminalScreen*>(screen.get()), nullptr);

  platform::FakeTerminal redirected;  // the standard output is not a terminal
  redirected.mutable_info().columns = 132;
  auto stream = make_screen(redirected);
  ASSERT_NE(dynamic_cast<StreamScreen*>(stream.get()), nullptr);
  // The stream's width is 80 whatever the terminal reported.
  stream->statement({std::string(70, 'x'), std::string(11, 'y')}, LineEnd::kYes);
  EXPECT_EQ(redirected.output(), std::string(70, 'x') + "\r\n" + std::string(11, 'y') + "\r\n");
}

}  // namespace
}  // namespace fbwidth::output
