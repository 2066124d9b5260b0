// SPDX-License-Identifier: MIT
// Runs of the binary with the library loaded that counts its allocations or makes one of
// them fail: how many allocations a run makes, and every one of them failing in turn.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board.h"

namespace fbwidth::testing {

// The environment of a run whose allocations are counted into the board's allocations.txt.
std::map<std::string, std::string> counting_allocations(const Board& board);
// What the last such run on the board counted.
unsigned long allocations_counted(const Board& board);
// The environment of a run whose allocation numbered `failing` (from 1) fails.
std::map<std::string, std::string> failing_allocation(unsigned long failing);

// Every allocation from 1 to `allocations` failing once, one run for each, as many side by
// side as there are boards, each run on a board of its own: `start(board, failing)` makes the
// board ready and starts its run, `check(board, failing, result)` holds what it gave, with the
// allocation named in the trace.
void each_allocation_failing(
    const std::vector<std::unique_ptr<Board>>& boards, unsigned long allocations,
    const std::function<std::unique_ptr<StartedRun>(const Board&, unsigned long)>& start,
    const std::function<void(const Board&, unsigned long, const RunResult&)>& check);

}  // namespace fbwidth::testing
