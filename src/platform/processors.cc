// SPDX-License-Identifier: MIT
// The threads of a run, from FBWIDTH_THREADS or the processors the process may use.
#include "platform/processors.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>

namespace fbwidth::platform {

std::optional<int> threads_asked_for(std::string_view value) {
  if (value.empty() || value.size() > 4) return std::nullopt;
  int threads = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    threads = threads * 10 + (c - '0');
  }
  if (threads < 1) return std::nullopt;
  return std::min(threads, kThreadLimit);
}

int scan_threads() {
  if (const char* value = std::getenv("FBWIDTH_THREADS")) {
    if (const std::optional<int> asked = threads_asked_for(value)) return *asked;
  }
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (::sched_getaffinity(0, sizeof usable, &usable) != 0) return 1;
  return std::clamp(CPU_COUNT(&usable), 1, kDefaultThreadLimit);
}

}  // namespace fbwidth::platform
