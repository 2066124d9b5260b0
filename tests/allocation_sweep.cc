// SPDX-License-Identifier: MIT
#include "allocation_sweep.h"

#include <gtest/gtest.h>

namespace fbwidth::testing {

// Steers the binary through a preloaded library that takes its orders from the environment: a
// counting run leaves its number in the board's allocations.txt, which can then bound a sweep that
// starts one run for each allocation number. The sweep works in batches of at most one run per
// board, so runs that are alive together never share files.
std::map<std::string, std::string> counting_allocations(const Board& board) {
  return {{"LD_PRELOAD", FBWIDTH_FAIL_ALLOCATION_LIBRARY},
          {"FBWIDTH_ALLOCATION_COUNT", board.host_path("allocations.txt")}};
}

unsigned long allocations_counted(const Board& board) {
  return std::stoul(board.read("allocations.txt"));
}

std::map<std::string, std::string> failing_allocation(unsigned long failing) {
  return {{"LD_PRELOAD", FBWIDTH_FAIL_ALLOCATION_LIBRARY},
          {"FBWIDTH_FAIL_ALLOCATION", std::to_string(failing)}};
}

void each_allocation_failing(
    const std::vector<std::unique_ptr<Board>>& boards, unsigned long allocations,
    const std::function<std::unique_ptr<StartedRun>(const Board&, unsigned long)>& start,
    const std::function<void(const Board&, unsigned long, const RunResult&)>& check) {
  // With 3 boards and 7 allocations the batches begin at 1, 4 and 7, and the last starts a single
  // run. The list of boards must not be empty, since its size is the stride.
  for (unsigned long batch = 1; batch <= allocations; batch += boards.size()) {
    std::vector<std::unique_ptr<StartedRun>> runs;
    for (std::size_t i = 0; i < boards.size() && batch + i <= allocations; ++i) {
      runs.push_back(start(*boards[i], batch + i));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const unsigned long failing = batch + i;
      SCOPED_TRACE("allocation " + std::to_string(failing) + " of " + std::to_string(allocations));
      check(*boards[i], failing, runs[i]->finish());
    }
  }
}

}  // namespace fbwidth::testing
