// SPDX-License-Identifier: MIT
// The host's clock in local time.
#pragma once

#include "platform/platform.h"

namespace fbwidth::platform {

// The local date and time of the host, to the hundredth of a second.
class RealClock : public Clock {
 public:
  LocalTime now() override;
};

}  // namespace fbwidth::platform
