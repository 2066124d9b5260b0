// SPDX-License-Identifier: MIT
#include "platform/processors.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace fbwidth::platform {
namespace {

// Checks both sources of the thread count: a table feeds values to the parser of FBWIDTH_THREADS,
// and a forked child compares scan_threads with its own CPU affinity. The child tells which step
// failed by its exit code, which the parent checks. In the table 65 is cut to 64, while 10000 is
// refused for its fifth digit.
TEST(Processors, ThreadsAskedForByFbwidthThreads) {
  static const struct {
    std::string_view value;
    std::optional<int> threads;
  } kCases[] = {
      {"1", 1},
      {"8", 8},
      {"12", 12},
      {"64", 64},
      {"65", 64},
      {"9999", 64},
      {"0", std::nullopt},
      {"", std::nullopt},
      {"-2", std::nullopt},
      {"2x", std::nullopt},
      {" 2", std::nullopt},
      {"10000", std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(threads_asked_for(c.value), c.threads) << "FBWIDTH_THREADS=" << c.value;
  }
}

// The default follows the processors the process may run on, not those of the machine.
TEST(Processors, DefaultFollowsTheCpuAffinity) {
  // The pinning and the environment changes stay in the child, so other tests keep their
  // processors and variables.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::unsetenv("FBWIDTH_THREADS");
    cpu_set_t usable;
    if (::sched_getaffinity(0, sizeof usable, &usable) != 0) ::_exit(10);
    const int processors = CPU_COUNT(&usable);
    if (scan_threads() != std::min(processors, kDefaultThreadLimit)) ::_exit(11);
    // Down to one processor: one thread.
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the lowest processor already allowed, since processor 0 may lie outside the set.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &usable)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    if (::sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(12);
    if (scan_threads() != 1) ::_exit(13);
    ::setenv("FBWIDTH_THREADS", "5", 1);
    if (scan_threads() != 5) ::_exit(14);
    ::setenv("FBWIDTH_THREADS", "none", 1);
    // A value that is no number falls back to the affinity, by now one processor.
    if (scan_threads() != 1) ::_exit(15);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10 no affinity, 11 not the processors, 12 cannot pin, 13 not 1 on one processor, "
         "14 FBWIDTH_THREADS not taken, 15 a bad value not ignored";
}

}  // namespace
}  // namespace fbwidth::platform
