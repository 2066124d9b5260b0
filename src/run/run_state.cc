// SPDX-License-Identifier: MIT
#include "run/run_state.h"

namespace fbwidth::run {

namespace {

// A text too short for both digits at this position counts as 0; the characters are taken as
// digits without a check.
int two_digits(std::string_view text, std::size_t position) {
  if (position + 2 > text.size()) return 0;
  return (text[position] - '0') * 10 + (text[position + 1] - '0');
}

}  // namespace

float seconds_of_day(std::string_view time_text) {
  const int hours = two_digits(time_text, 0);
  const int minutes = two_digits(time_text, 3);
  // The seconds are the last two characters, so their place follows the text's length: 6 in
  // "10:15:30".
  const int seconds = time_text.size() >= 2 ? two_digits(time_text, time_text.size() - 2) : 0;
  return static_cast<float>(hours * 3600 + minutes * 60 + seconds);
}

float elapsed_time(float start_time, float end_time) {
  if (end_time < start_time) return end_time + 86400.0f - start_time;
  return end_time - start_time;
}

}  // namespace fbwidth::run
