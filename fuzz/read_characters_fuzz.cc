// SPDX-License-Identifier: MIT
// Read n characters mixed with read one line and the end-of-file test over arbitrary
// bytes, as the area record head and the FILES.BBS lines are read: each result must be the
// byte-at-a-time model's, and after the script the bytes not yet delivered must be exactly
// the model's, up to the end of the data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "files/channels.h"
#include "files/reading.h"
#include "fuzz_input.h"
#include "support/code_of.h"
#include "support/fake_file_services.h"

namespace {

static_assert(fbwidth::fuzz::kReadPiece == fbwidth::files::kReadPieceSize,
              "the inputs stretched to a read piece must reach the channels' piece border");

using fbwidth::fuzz::check;
using Result = fbwidth::fuzz::ReadingModel::Result;

constexpr std::string_view kName = "C:\\BBS\\SYSTEM01.DAT";
constexpr int kChannel = 1;
constexpr std::size_t kScriptSize = 8;
constexpr int kMostOperations = 64;

template <typename Operation>
Result outcome(Operation operation) {
  Result result;
  result.code = fbwidth::failure::code_of([&] { result.text = operation(); });
  if (result.code != 0) result.text.clear();
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fbwidth::fuzz::Input input(data, size);
  const std::uint8_t piece = input.byte();
  const fbwidth::fuzz::Stretch stretch = fbwidth::fuzz::stretch_of(input.byte());
  const std::uint8_t extra = input.byte();
  const std::string_view script = input.bytes(kScriptSize);
  const std::string contents = fbwidth::fuzz::contents_of(input.rest(), stretch, extra);

  fbwidth::platform::FakeFileServices files;
  files.add_file(kName, contents);
  files.set_read_piece(fbwidth::fuzz::read_piece(piece, stretch));
  fbwidth::files::Channels channels(files);
  channels.open("i", kChannel, kName);
  fbwidth::fuzz::ReadingModel model(contents);

  for (int step = 0; !script.empty() && step < kMostOperations; ++step) {
    const auto op =
        static_cast<std::uint8_t>(script[static_cast<std::size_t>(step) % script.size()]);
    const int argument = op >> 2;
    Result expected;
    Result got;
    switch (op & 3) {
      case 0:
        expected = model.read_line();
        got = outcome([&] { return std::string(channels.read_line(kChannel)); });
        break;
      case 1:
        expected = model.read_characters(argument);
        got = outcome([&] { return channels.read_characters(kChannel, argument); });
        break;
      case 2:
        // Counts that reach across many host reads.
        expected = model.read_characters(argument * 601);
        got = outcome([&] { return channels.read_characters(kChannel, argument * 601); });
        break;
      default: {
        if (argument == 63) {
          expected = model.read_characters(-1);
          got = outcome([&] { return channels.read_characters(kChannel, -1); });
          break;
        }
        const bool at_end = channels.end_of_file(kChannel);
        check(at_end == model.end_of_file(), "the end-of-file test differs from the model");
        continue;
      }
    }
    check(got.code == expected.code, "a read raised another code than the model");
    check(got.text == expected.text, "a read delivered other bytes than the model");
    // A count below zero is refused before anything is read; after any other failure the
    // channel is not read again.
    if (got.code != 0 && got.code != fbwidth::failure::kIllegalFunctionCall) return 0;
    if (got.code == fbwidth::failure::kIllegalFunctionCall && (op & 3) != 3) return 0;
  }

  // The bytes consumed: what is left must be exactly what the model has left.
  const std::string_view left = model.left();
  const Result rest =
      outcome([&] { return channels.read_characters(kChannel, static_cast<int>(left.size())); });
  check(rest.code == 0 && rest.text == left, "the bytes left differ from the model");
  check(channels.end_of_file(kChannel), "data left after the model's end");
  return 0;
}
