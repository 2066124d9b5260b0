// SPDX-License-Identifier: MIT
// Read one line over arbitrary bytes: every FILES.BBS is read this way. The lines must be
// those of the byte-at-a-time model, never hold a NUL, hold a carriage return only right
// after a line feed, never pass the longest line, and together consume the data exactly
// up to its end (the physical end or a byte 26), however the host splits its reads. Half
// the inputs read as the scan does: the lines that lie whole in a piece many at a time,
// those of a length from the input on handed over with their unprintable counts, and read
// one line for the rest.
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

constexpr std::string_view kName = "C:\\FILES\\FILES.BBS";
constexpr int kChannel = 2;

std::int64_t unprintable_in(std::string_view line) {
  std::int64_t count = 0;
  for (char c : line) {
    const auto code = static_cast<unsigned char>(c);
    count += (code < 32 || code > 125) ? 1 : 0;
  }
  return count;
}

// The lines taken many at a time, held against the model: a line handed over is the
// model's next line of that length or more, the lines passed over before it are shorter.
class ModelCheck : public fbwidth::files::LineBlockSink {
 public:
  ModelCheck(fbwidth::fuzz::ReadingModel& model, std::size_t min_length)
      : model_(model), min_length_(min_length) {}

  void start() { lines_checked_ = 0; }

  bool line(std::string_view line, std::int64_t unprintable, std::int64_t lines_taken) override {
    pass_over(lines_taken - 1);
    const fbwidth::fuzz::ReadingModel::Result expected = model_.read_line();
    ++lines_checked_;
    check(expected.code == 0 && line == expected.text,
          "a line taken many at a time differs from the model");
    check(line.size() >= min_length_, "a line shorter than asked for handed over");
    check(unprintable == unprintable_in(line), "a wrong unprintable count");
    return true;
  }

  // The model's lines up to `lines_taken`, each shorter than asked for.
  void pass_over(std::int64_t lines_taken) {
    for (; lines_checked_ < lines_taken; ++lines_checked_) {
      const fbwidth::fuzz::ReadingModel::Result expected = model_.read_line();
      check(expected.code == 0 && expected.text.size() < min_length_,
            "a line taken many at a time and not handed over differs from the model");
    }
  }

 private:
  fbwidth::fuzz::ReadingModel& model_;
  std::size_t min_length_;
  std::int64_t lines_checked_ = 0;
};

void check_line(std::string_view line) {
  check(line.size() <= fbwidth::fuzz::kLongestLine, "a line longer than the longest line");
  check(line.find('\0') == std::string_view::npos, "a NUL in a line");
  check(line.find('\x1a') == std::string_view::npos, "a byte 26 in a line");
  for (std::size_t at = line.find('\r'); at != std::string_view::npos;
       at = line.find('\r', at + 1)) {
    check(at > 0 && line[at - 1] == '\n',
          "a carriage return in a line that does not follow a line feed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fbwidth::fuzz::Input input(data, size);
  const std::uint8_t piece = input.byte();
  const fbwidth::fuzz::Stretch stretch = fbwidth::fuzz::stretch_of(input.byte());
  const std::uint8_t extra = input.byte();
  const std::uint8_t many = input.byte();  // odd: lines many at a time, from this length on
  const std::string contents = fbwidth::fuzz::contents_of(input.rest(), stretch, extra);

  fbwidth::platform::FakeFileServices files;
  files.add_file(kName, contents);
  files.set_read_piece(fbwidth::fuzz::read_piece(piece, stretch));
  fbwidth::files::Channels channels(files);
  channels.open("I", kChannel, kName);

  fbwidth::fuzz::ReadingModel model(contents);
  ModelCheck many_at_a_time(model, many >> 1);
  for (;;) {
    const bool at_end = channels.end_of_file(kChannel);
    check(at_end == model.end_of_file(), "the end-of-file test differs from the model");
    if ((many & 1) != 0 && !at_end) {
      many_at_a_time.start();
      const std::int64_t taken = channels.read_whole_lines(kChannel, many >> 1, many_at_a_time);
      many_at_a_time.pass_over(taken);
      if (taken > 0) continue;
    }
    const fbwidth::fuzz::ReadingModel::Result expected = model.read_line();
    std::string line;
    const std::uint16_t code =
        fbwidth::failure::code_of([&] { line = std::string(channels.read_line(kChannel)); });
    check(code == expected.code, "read one line raised another code than the model");
    // After a line too long the channel stands somewhere inside it; nothing more is asked.
    if (code == fbwidth::failure::kIllegalFunctionCall) return 0;
    if (code != 0) break;
    check_line(line);
    check(line == expected.text, "read one line delivered another line than the model");
  }
  check(channels.end_of_file(kChannel) == model.end_of_file(),
        "the end-of-file test after the last line differs from the model");
  channels.close(kChannel);
  check(files.open_handles() == 0, "a handle left open after the close");
  return 0;
}
