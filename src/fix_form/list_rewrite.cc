// SPDX-License-Identifier: MIT
#include "fix_form/list_rewrite.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "files/reading.h"
#include "fix_form/continuation.h"
#include "fix_form/entry_wrap.h"
#include "platform/platform.h"
#include "scan/files_list_scan.h"

namespace fbwidth::fix_form {

namespace {

using platform::DosStatus;

// The list's bytes served as the one open file of a host, so that read one line reads them
// as it reads a files list; it tells where each piece it hands out begins in the list.
class ListBytes final : public platform::FileServices {
 public:
  explicit ListBytes(std::string_view bytes) : bytes_(bytes) {}

  // Where the piece read last begins in the list.
  std::size_t piece_start() const { return piece_start_; }

  DosStatus read(platform::Handle, char* buffer, std::size_t size, std::size_t& got) override {
    got = std::min(size, bytes_.size() - served_);
    if (got == 0) return {};
    std::memcpy(buffer, bytes_.data() + served_, got);
    piece_start_ = served_;
    served_ += got;
    return {};
  }

  // Nothing else is asked of it: the reading reads, and nothing more.
  char current_drive() const override { return 'C'; }
  DosStatus current_directory(char, std::string&) override { return refused(); }
  DosStatus open(const platform::DosName&, platform::Access, platform::Sharing,
                 platform::Handle&) override {
    return refused();
  }
  DosStatus open_host_file(const std::string&, platform::Access, platform::Sharing,
                           platform::Handle&) override {
    return refused();
  }
  DosStatus create(const platform::DosName&, platform::Handle&) override { return refused(); }
  DosStatus write(platform::Handle, const char*, std::size_t, std::size_t&) override {
    return refused();
  }
  DosStatus seek(platform::Handle, std::int64_t) override { return refused(); }
  DosStatus file_size(platform::Handle, std::int64_t& size) override {
    size = static_cast<std::int64_t>(bytes_.size());
    return {};
  }
  DosStatus reserve(platform::Handle, std::int64_t, std::int64_t) override { return refused(); }
  DosStatus give_back(platform::Handle) override { return refused(); }
  DosStatus close(platform::Handle) override { return {}; }
  bool is_character_device(platform::Handle) override { return false; }
  const platform::HostFailure& last_failure() const override { return no_failure_; }
  std::string drive_directory(char) const override { return {}; }
  std::string working_directory() const override { return {}; }
  DosStatus identity(platform::Handle, platform::FileIdentity&) override { return refused(); }
  std::string host_path_of(platform::Handle) const override { return {}; }
  DosStatus lock(platform::Handle) override { return {}; }

 private:
  static DosStatus refused() { return {platform::kDosAccessDenied, 0}; }

  std::string_view bytes_;
  std::size_t served_ = 0;
  std::size_t piece_start_ = 0;
  platform::HostFailure no_failure_;
};

// One line of the list as read one line delivers it, and where it stands in the list's
// bytes: [begin, content_end) is the line as stored (NULs included), [content_end, end)
// its line end (a carriage return, with a line feed after it, or nothing).
struct ListLine {
  std::string text;
  std::size_t begin = 0;
  std::size_t content_end = 0;
  std::size_t end = 0;
};

// The lines of the list, in order, and where its data ends (at its end or a byte 26).
struct ListLines {
  std::vector<ListLine> lines;
  bool stray_line_feeds = false;
  std::int64_t first_stray_line_feed_line = 0;
};

ListLines read_lines(std::string_view bytes) {
  ListLines read;
  ListBytes list(bytes);
  files::Reading reading(list, 0, false);
  const auto position = [&] { return list.piece_start() + reading.next; };
  std::size_t begin = 0;
  while (files::fill(reading)) {
    begin = position();
    ListLine line;
    try {
      line.text = std::string(files::read_line(reading));
    } catch (const std::bad_alloc&) {
      throw failure::Failure(failure::kOutOfStringSpace);
    }
    line.begin = begin;
    line.end = std::max(position(), begin);
    // The line end is the carriage return that ended the line: a line holding no line feed
    // holds no carriage return either.
    const std::string_view stored = bytes.substr(begin, line.end - begin);
    line.content_end = begin + std::min(stored.find('\r'), stored.size());
    if (!read.stray_line_feeds && line.text.find('\n') != std::string::npos) {
      read.stray_line_feeds = true;
      read.first_stray_line_feed_line = static_cast<std::int64_t>(read.lines.size()) + 1;
    }
    read.lines.push_back(std::move(line));
  }
  return read;
}

}  // namespace

ListRewrite rewrite_list(std::string_view bytes, std::int16_t line_limit,
                         const std::optional<std::string>& continuation) {
  ListRewrite rewrite;
  const ListLines read = read_lines(bytes);
  if (read.stray_line_feeds) {
    rewrite.stray_line_feeds = true;
    rewrite.first_stray_line_feed_line = read.first_stray_line_feed_line;
    rewrite.bytes = std::string(bytes);
    return rewrite;
  }

  std::string own_continuation;
  if (!continuation) {
    std::vector<std::string> texts;
    texts.reserve(read.lines.size());
    for (const ListLine& line : read.lines) texts.push_back(line.text);
    own_continuation = continuation_in_list(texts);
    if (!leaves_room(own_continuation, line_limit)) own_continuation.clear();
  }
  // The line end of a new line after an entry that has none: the list's own.
  std::string_view list_line_end = "\r\n";
  for (const ListLine& line : read.lines) {
    if (line.end > line.content_end) {
      list_line_end = bytes.substr(line.content_end, line.end - line.content_end);
      break;
    }
  }

  std::size_t copied = 0;
  for (std::size_t index = 0; index < read.lines.size(); ++index) {
    const ListLine& line = read.lines[index];
    if (!scan::is_long_entry(line.text, line_limit)) continue;
    const std::string_view stored = bytes.substr(line.begin, line.content_end - line.begin);
    const std::string_view entry = line.text;
    const std::string indent = continuation               ? *continuation
                               : own_continuation.empty() ? description_indent(entry)
                                                          : own_continuation;
    const auto wrapped = wrap_entry(stored, line_limit, indent);
    if (!wrapped) {
      rewrite.unwrappable.push_back({static_cast<std::int64_t>(index) + 1, line.text});
      continue;
    }
    const std::string_view line_end = bytes.substr(line.content_end, line.end - line.content_end);
    Replacement replacement{line.begin, line.end, {}};
    for (std::size_t at = 0; at < wrapped->size(); ++at) {
      replacement.bytes += (*wrapped)[at];
      const bool last = at + 1 == wrapped->size();
      replacement.bytes += last ? line_end : line_end.empty() ? list_line_end : line_end;
    }
    rewrite.bytes.append(bytes.substr(copied, line.begin - copied));
    rewrite.bytes += replacement.bytes;
    copied = line.end;
    ++rewrite.entries_wrapped;
    rewrite.lines_added += static_cast<std::int64_t>(wrapped->size()) - 1;
    rewrite.replacements.push_back(std::move(replacement));
  }
  rewrite.bytes.append(bytes.substr(copied));
  return rewrite;
}

}  // namespace fbwidth::fix_form
