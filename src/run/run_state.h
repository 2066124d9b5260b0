// SPDX-License-Identifier: MIT
// The global variables of one run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/layout.h"
#include "run/command_line.h"
#include "scan/files_list_scan.h"

namespace fbwidth::run {

struct RunState {
  std::string command_tail;
  std::vector<std::string> option_tokens;
  OptionSettings options;  // input path, output path, line limit and the fault counts
  float start_time = 0;    // seconds since midnight
  float end_time = 0;
  config::LayoutDescriptor layout;
  std::int16_t area_number = 0;
  std::string probe_name;
  std::string area_file_name;
  std::string area_record_head;
  std::string path_text;
  std::string directory;
  std::string files_list_path;
  scan::Counters counters;
};

// Seconds of day of a time text "HH:MM:SS": 0 to 86400, held exactly.
float seconds_of_day(std::string_view time_text);

// The elapsed seconds from the start to the end time; a run that passes midnight counts
// the day's turn (end + 86400 - start when the end time is the smaller).
float elapsed_time(float start_time, float end_time);

}  // namespace fbwidth::run
