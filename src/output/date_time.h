// SPDX-License-Identifier: MIT
// The date text and the time text of the banner, the report and the totals.
#pragma once

#include <string>

#include "platform/platform.h"

namespace fbwidth::output {

// MM-DD-YYYY: month and day in two digits, the year in four (years from 2100 on too).
std::string date_text(const platform::LocalTime& time);

// HH:MM:SS rounded to the nearest second (hundredths of 50 or more add one); the hours are
// not wrapped, so 23:59:59.50 gives 24:00:00 and the date is not advanced.
std::string time_text(const platform::LocalTime& time);

}  // namespace fbwidth::output
