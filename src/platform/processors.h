// SPDX-License-Identifier: MIT
// How many threads a run may scan FILES.BBS files with.
#pragma once

#include <optional>
#include <string_view>

namespace fbwidth::platform {

// The threads by default: the processors the process may use, at most this many.
inline constexpr int kDefaultThreadLimit = 8;
// The most threads FBWIDTH_THREADS may ask for.
inline constexpr int kThreadLimit = 64;

// The number of threads a value of FBWIDTH_THREADS asks for: a whole number from 1 up
// (at most kThreadLimit); none for an empty or any other value.
std::optional<int> threads_asked_for(std::string_view value);

// The threads of a run: FBWIDTH_THREADS when it asks for a number, else the processors
// this process may run on (its CPU affinity), at most kDefaultThreadLimit. 1 reads one
// file at a time, on the run's own thread.
int scan_threads();

}  // namespace fbwidth::platform
