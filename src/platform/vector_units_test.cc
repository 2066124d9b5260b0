// SPDX-License-Identifier: MIT
#include "platform/vector_units.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace fbwidth::platform {
namespace {

// The binary is built for a baseline that has these, so the CPU running it has them too:
// a check of the CPU that misses them reads the wrong bits.
TEST(VectorUnits, TheBaselineOfTheBuildIsThere) {
  const VectorUnits units = vector_units();
#if defined(__x86_64__)
  EXPECT_TRUE(units.sse2);
  EXPECT_FALSE(units.advanced_simd);
#elif defined(__aarch64__)
  EXPECT_TRUE(units.advanced_simd);
  EXPECT_FALSE(units.sse2 || units.avx2 || units.avx512bw);
#else
  EXPECT_FALSE(units.sse2 || units.avx2 || units.avx512bw || units.advanced_simd);
#endif
  // AVX-512 BW implies AVX2 on every CPU made.
  if (units.avx512bw) {
    EXPECT_TRUE(units.avx2);
  }
}

TEST(VectorUnits, BlockPathAskedIsTheVariable) {
  const char* const before = std::getenv("FBWIDTH_BLOCK_PATH");
  const std::string kept = before == nullptr ? "" : before;
  ASSERT_EQ(setenv("FBWIDTH_BLOCK_PATH", "portable", 1), 0);
  ASSERT_NE(block_path_asked(), nullptr);
  EXPECT_STREQ(block_path_asked(), "portable");
  ASSERT_EQ(unsetenv("FBWIDTH_BLOCK_PATH"), 0);
  EXPECT_EQ(block_path_asked(), nullptr);
  if (before != nullptr) setenv("FBWIDTH_BLOCK_PATH", kept.c_str(), 1);
}

}  // namespace
}  // namespace fbwidth::platform
