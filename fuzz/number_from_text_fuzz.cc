// SPDX-License-Identifier: MIT
// Number from text and integer rounding over arbitrary bytes, as the -l value is turned
// into the line limit: only the codes of that step (6 overflow, 13 type mismatch) may
// escape, a value read is a finite number, and a rounded value is the nearest whole number
// (halves to even) within -32768 to 32767.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "fuzz_input.h"
#include "run/number_from_text.h"

namespace {

using fbwidth::fuzz::check;

bool allowed(const fbwidth::failure::Failure& failure) {
  return failure.code() == fbwidth::failure::kOverflow ||
         failure.code() == fbwidth::failure::kTypeMismatch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fbwidth::fuzz::Input input(data, size);
  const std::string_view text = input.rest();
  double value = 0;
  try {
    value = fbwidth::run::number_from_text(text);
  } catch (const fbwidth::failure::Failure& failure) {
    check(allowed(failure), "number from text raised a code other than 6 or 13");
    return 0;
  }
  check(std::isfinite(value), "number from text gave a value that is not finite");

  std::int16_t rounded = 0;
  try {
    rounded = fbwidth::run::integer_rounding(value);
  } catch (const fbwidth::failure::Failure& failure) {
    check(failure.code() == fbwidth::failure::kOverflow,
          "integer rounding raised a code other than 6");
    check(std::nearbyint(value) < -32768.0 || std::nearbyint(value) > 32767.0,
          "integer rounding refused a value that rounds into range");
    return 0;
  }
  // The default rounding mode of the host is to nearest, halves to even.
  check(static_cast<double>(rounded) == std::nearbyint(value),
        "integer rounding differs from rounding to nearest, halves to even");
  return 0;
}
