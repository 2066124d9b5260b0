// SPDX-License-Identifier: MIT
#include "output/date_time.h"

namespace fbwidth::output {

namespace {

// A number with leading zeros up to the given width; wider numbers keep all their digits.
std::string padded(int number, std::size_t width) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return number < 0 ? "-" + digits : digits;
}

}  // namespace

std::string date_text(const platform::LocalTime& time) {
  // The century digits and the last two digits of the year are the year's four digits for
  // every year from 1900 to 2099; from 2100 on the four digits are kept as well.
  return padded(time.month, 2) + "-" + padded(time.day, 2) + "-" + padded(time.year, 4);
}

std::string time_text(const platform::LocalTime& time) {
  int second = time.second;
  int minute = time.minute;
  int hour = time.hour;
  if (time.hundredths >= 50) ++second;
  if (second >= 60) {
    second -= 60;
    ++minute;
  }
  if (minute >= 60) {
    minute -= 60;
    ++hour;
  }
  return padded(hour, 2) + ":" + padded(minute, 2) + ":" + padded(second, 2);
}

}  // namespace fbwidth::output
