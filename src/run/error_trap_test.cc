// SPDX-License-Identifier: MIT
#include "run/error_trap.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace fbwidth::run {
namespace {

using failure::Step;

TEST(TrapRow, FindsEachRowByItsStep) {
  for (const TrapRow& row : kTrapRows) {
    SCOPED_TRACE(number(row.row));
    const TrapRow& found = trap_row(row.row);
    EXPECT_EQ(&found, &row);
  }
}

TEST(TrapRow, AStepThatIsNoRowIsAFaultOfTheDriver) {
  // 1060 and 1150 are steps of the trap without a test of their own; 690 is none of its.
  for (const Step step : {Step::k1060, Step::k1150, Step::k1155, Step::k690}) {
    SCOPED_TRACE(number(step));
    EXPECT_THROW(trap_row(step), std::logic_error);
  }
}

TEST(FailureState, OnlyAnArmedTrapThatIsNotHandlingTakesAFailure) {
  struct Case {
    bool armed;
    bool handling;
    bool trapped;
  };
  static const Case kCases[] = {
      {false, false, false},  // before step 510: the fatal error report
      {true, false, true},
      {true, true, false},  // a failure inside the trap or while ending the run
      {false, true, false},
  };
  for (const Case& c : kCases) {
    FailureState state;
    state.trap_armed = c.armed;
    state.handling = c.handling;
    EXPECT_EQ(state.trapped(), c.trapped) << "armed " << c.armed << " handling " << c.handling;
  }
}

}  // namespace
}  // namespace fbwidth::run
