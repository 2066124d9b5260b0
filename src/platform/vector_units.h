// SPDX-License-Identifier: MIT
// What the processor offers the block scanner (files/line_blocks.h): its vector instruction
// sets, as the CPU and the kernel tell them, and the scanner's path that the environment
// asks for (FBWIDTH_BLOCK_PATH), which can only narrow the scanner's choice.
#pragma once

namespace fbwidth::platform {

// The vector instruction sets the block scanner has a path for.
struct VectorUnits {
  bool sse2 = false;           // x86-64: part of every such CPU
  bool avx2 = false;           // x86-64, with BMI1 and POPCNT
  bool avx512bw = false;       // x86-64: AVX-512 F and BW, with BMI1 and POPCNT
  bool advanced_simd = false;  // aarch64: NEON, as the kernel reports it
};

// This processor's vector instruction sets.
VectorUnits vector_units();

// The value of FBWIDTH_BLOCK_PATH, or nullptr when it is not set.
const char* block_path_asked();

}  // namespace fbwidth::platform
