// Building the real host services of the process.
#include "platform/real_platform.h"

#include <utility>

namespace fbwidth::platform {

RealPlatform::RealPlatform() : RealPlatform(DriveTable::from_environment()) {}

RealPlatform::RealPlatform(DriveTable drives) : files_(std::move(drives)) {}

}  // namespace fbwidth::platform
