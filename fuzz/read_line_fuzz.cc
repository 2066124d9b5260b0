// Read one line over arbitrary bytes: every FILES.BBS is read this way. The lines must be
// those of the byte-at-a-time model, never hold a NUL, hold a carriage return only right
// after a line feed, never pass the longest line, and together consume the data exactly
// up to its end (the physical end or a byte 26), however the host splits its reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "files/channels.h"
#include "fuzz_input.h"
#include "support/fake_file_services.h"

namespace {

using fbwidth::fuzz::check;

constexpr std::string_view kName = "C:\\FILES\\FILES.BBS";
constexpr int kChannel = 2;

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
  const std::string contents = fbwidth::fuzz::contents_of(input.rest(), stretch, extra);

  fbwidth::platform::FakeFileServices files;
  files.add_file(kName, contents);
  files.set_read_piece(fbwidth::fuzz::read_piece(piece, stretch));
  fbwidth::files::Channels channels(files);
  channels.open("I", kChannel, kName);

  fbwidth::fuzz::ReadingModel model(contents);
  for (;;) {
    const bool at_end = channels.end_of_file(kChannel);
    check(at_end == model.end_of_file(), "the end-of-file test differs from the model");
    const fbwidth::fuzz::ReadingModel::Result expected = model.read_line();
    std::uint16_t code = 0;
    std::string line;
    try {
      line = std::string(channels.read_line(kChannel));
    } catch (const fbwidth::failure::Failure& failure) {
      code = failure.code();
    }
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
