// SPDX-License-Identifier: MIT
// The area record path cut over arbitrary area files: the head is read from a channel as
// the run reads it, the path text taken and cut after its last backslash, and the
// files-list path completed as its open would. The path text is at most 50 bytes of the
// head from the record offset, without a NUL; the directory is the path text up to and
// including its last backslash (its first character when it has none). Only a Failure may
// escape.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/area_record.h"
#include "config/layout.h"
#include "failure/failure.h"
#include "files/channels.h"
#include "files/name_completion.h"
#include "fuzz_input.h"
#include "support/fake_file_services.h"

namespace {

using fbwidth::fuzz::check;

constexpr int kChannel = 1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fbwidth::fuzz::Input input(data, size);
  const std::uint8_t flags = input.byte();
  const auto area = static_cast<std::int16_t>(1 + input.byte() % 255);
  const fbwidth::config::LayoutDescriptor layout =
      (flags & 1) != 0 ? fbwidth::config::def_layout() : fbwidth::config::bbs_layout();
  // The record itself: either the bytes as they are, or a head whose path field holds
  // them, so that the interesting bytes land at the record offset.
  std::string record(input.rest());
  if ((flags & 2) != 0) record.insert(0, static_cast<std::size_t>(layout.record_offset - 1), 'x');

  fbwidth::platform::FakeFileServices files;
  const std::string name = fbwidth::config::area_file_name("C:\\BBS", layout, area);
  files.add_file(name, record);
  files.set_read_piece(fbwidth::fuzz::read_piece(flags >> 2));
  fbwidth::files::Channels channels(files);
  channels.open("i", kChannel, name);

  std::string head;
  try {
    head = channels.read_characters(kChannel, fbwidth::config::required_head_size(layout));
    // Up to 29 more bytes when the file has them; the end of the data ends them.
    for (int i = 0; i < fbwidth::config::kPathTextExtra && !channels.end_of_file(kChannel); ++i) {
      head += channels.read_characters(kChannel, 1);
    }
  } catch (const fbwidth::failure::Failure&) {
    return 0;
  }

  const std::string_view path = fbwidth::config::path_text(head, layout);
  const auto offset = static_cast<std::size_t>(layout.record_offset - 1);
  check(path.size() <= fbwidth::config::kPathTextLimit, "a path text longer than 50 bytes");
  check(path.find('\0') == std::string_view::npos, "a NUL in the path text");
  check(head.compare(offset, path.size(), path) == 0,
        "the path text is not the head's bytes from the record offset");
  check(path.size() == fbwidth::config::kPathTextLimit || offset + path.size() == head.size() ||
            head[offset + path.size()] == '\0',
        "the path text stops before the first NUL, the 50th byte or the head's end");

  const std::string_view directory = fbwidth::config::directory_of(path);
  check(path.substr(0, directory.size()) == directory,
        "the directory is not a prefix of the path text");
  const std::size_t last = path.rfind('\\');
  if (last == std::string_view::npos) {
    check(directory.size() == (path.empty() ? 0 : 1), "no backslash, yet more than one character");
  } else {
    check(directory.size() == last + 1, "the directory is not cut after the last backslash");
  }

  const std::string files_list = fbwidth::config::files_list_path(directory);
  check(files_list.size() == directory.size() + 9,
        "the files-list path is not directory + files.bbs");
  if (!fbwidth::config::usable_directory(directory) ||
      !fbwidth::config::has_drive_colon(files_list)) {
    return 0;
  }
  try {
    fbwidth::files::complete_name(files_list, files);
  } catch (const fbwidth::failure::Failure&) {
  }
  return 0;
}
