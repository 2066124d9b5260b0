// SPDX-License-Identifier: MIT
// The report statements' way into the report file's channel.
#pragma once

#include <string_view>

#include "files/channels.h"
#include "output/report.h"

namespace fbwidth::command_run {

// A report sink writing through one channel (channel 3 for the report file).
class ChannelReport : public output::ReportSink {
 public:
  ChannelReport(files::Channels& channels, int channel) : channels_(channels), channel_(channel) {}

  void write(std::string_view bytes) override { channels_.write(channel_, bytes); }
  void write_line_end() override { channels_.write_line_end(channel_); }
  void write_line(std::string_view bytes) override { channels_.write_line(channel_, bytes); }

 private:
  files::Channels& channels_;
  int channel_;
};

}  // namespace fbwidth::command_run
