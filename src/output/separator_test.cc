// SPDX-License-Identifier: MIT
#include "output/separator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/stream_screen.h"
#include "output/terminal_screen.h"
#include "support/fake_platform.h"
#include "support/recording_output.h"

namespace fbwidth::output {
namespace {

TEST(SeparatorLine, AlternatesOneDashPerDestination) {
  CallLog log;  // one log of both destinations, to see the order of the writes
  RecordingScreen screen(log);
  RecordingSink report(log);
  separator_line(screen, report);

  CallLog expected{"colour 7/1"};
  // Writing all 78 dashes to one destination before the other would leave the same bytes in each,
  // so only the shared log can show the order.
  for (int i = 0; i < 78; ++i) {
    expected.push_back("screen -");
    expected.push_back("report -");
  }
  // The closing statement is one entry for the screen, but the report logs its empty item and its
  // line end apart.
  expected.push_back("screen  line end");
  expected.push_back("report ");
  expected.push_back("report line end");
  EXPECT_EQ(log, expected);
}

TEST(SeparatorLine, RedirectedScreenAndReportEachGetOneLine) {
  platform::FakeTerminal terminal;
  StreamScreen screen(terminal);
  RecordingSink report;
  separator_line(screen, report);
  // The colour leaves no bytes in the stream, and with 78 dashes the column only reaches 79, so
  // the line-fit rule adds no line end.
  EXPECT_EQ(terminal.output(), std::string(78, '-') + "\r\n");
  EXPECT_EQ(report.bytes(), std::string(78, '-') + "\r\n");
}

TEST(SeparatorLine, DrawnInTheNormalColourAfterAnErrorMessage) {
  platform::TerminalInfo info;
  info.output_is_terminal = true;
  platform::FakeTerminal terminal(info);
  TerminalScreen screen(terminal);
  // With the error colour in force, the dashes come out in the normal colour only if
  // separator_line sets it itself.
  screen.set_colour(kErrorColour);
  screen.clear();
  screen.statement({"Error"}, LineEnd::kYes);
  RecordingSink report;
  separator_line(screen, report);

  const ScreenModel& model = screen.model();
  EXPECT_EQ(model.row_text(2), std::string(78, '-') + "  ");
  EXPECT_EQ(model.cell(2, 1).colour, kNormalColour);
  EXPECT_EQ(model.cell(2, 78).colour, kNormalColour);
  EXPECT_EQ(model.row(), 3);
  EXPECT_EQ(model.column(), 1);
  // The colour sequence followed by 78 unbroken dashes shows that it is sent once for the run, not
  // before each dash.
  EXPECT_NE(terminal.output().find("\x1b[0;37;44m" + std::string(78, '-') + "\r\n"),
            std::string::npos);
  EXPECT_EQ(report.bytes(), std::string(78, '-') + "\r\n");
}

}  // namespace
}  // namespace fbwidth::output
