// SPDX-License-Identifier: MIT
// The command tail of the process, rebuilt from its arguments.
#include <string>

#include "platform/platform.h"

namespace fbwidth::platform {

std::string command_tail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace fbwidth::platform
