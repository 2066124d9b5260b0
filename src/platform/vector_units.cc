// SPDX-License-Identifier: MIT
#include "platform/vector_units.h"

#include <cstdlib>

#if defined(__aarch64__)
#include <sys/auxv.h>
#endif

namespace fbwidth::platform {

VectorUnits vector_units() {
  VectorUnits units;
#if defined(__x86_64__)
  __builtin_cpu_init();
  // The AVX paths count and find bits with POPCNT and BMI1 (TZCNT).
  const bool bit_instructions = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
  units.sse2 = true;
  units.avx2 = bit_instructions && __builtin_cpu_supports("avx2");
  units.avx512bw =
      bit_instructions && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#elif defined(__aarch64__)
  units.advanced_simd = (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0;
#endif
  return units;
}

const char* block_path_asked() {
  return std::getenv("FBWIDTH_BLOCK_PATH");
}

}  // namespace fbwidth::platform
