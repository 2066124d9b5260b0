// SPDX-License-Identifier: MIT
#include "command_run/channel_report.h"

#include <gtest/gtest.h>

#include "failure/error_codes.h"
#include "files/channels.h"
#include "support/code_of.h"
#include "support/fake_file_services.h"

namespace fbwidth::command_run {
namespace {

using failure::code_of;

// Text and a line end written through the sink must land in the fake file as exact bytes, in
// order.
TEST(ChannelReport, ReportStatementsGoThroughTheChannel) {
  constexpr std::string_view kReport = "C:\\REPORT.TXT";
  platform::FakeFileServices files;
  files::Channels channels(files);
  channels.open("a", 3, kReport);
  ChannelReport report(channels, 3);
  report.write("Total: 5");
  report.write_line_end();
  channels.close(3);
  EXPECT_EQ(files.contents(kReport), "Total: 5\r\n");
  // The sink holds just the channels' reference and the number 3, not an open file, so closing the
  // channel elsewhere makes its next write fail.
  EXPECT_EQ(code_of([&] { report.write("X"); }), failure::kBadFileNameOrNumber);
}

}  // namespace
}  // namespace fbwidth::command_run
