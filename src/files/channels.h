// SPDX-License-Identifier: MIT
// The file channels 1 to 255: opening for appending, reading and shared reading, writing
// through the 512-byte buffer, reading lines and characters, and closing. Every operation
// completes or raises a failure with the system's error code.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/line_blocks.h"
#include "files/line_feed_tally.h"
#include "files/name_completion.h"
#include "platform/platform.h"

namespace fbwidth::files {

struct ChannelRecord;
class PieceBuffer;
struct Reading;

inline constexpr int kHighestChannel = 255;

// Told of every open that succeeds, so that what the run found can be told without opening
// anything a second time.
class OpenWatch {
 public:
  virtual ~OpenWatch() = default;

  // A channel was opened for `subject` (as the open named it) by the name given.
  // `case_twin` is the host path of a file beside the one opened whose name differs only in
  // letter case, empty when there is none.
  virtual void opened(int channel, std::string_view subject, std::string_view name,
                      std::string_view case_twin) = 0;
};

class Channels {
 public:
  explicit Channels(platform::FileServices& files);
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // Every failure of a channel's request carries what it was about: what was asked
  // ("cannot open" and the subject), the name given, and the host path and the host's reason
  // where the host was reached. `subject` ("the files list") names what the channel is for;
  // it is a constant that outlives the channel.

  // Opens a channel as the mode text's first character, in either case, says: "a" opens for
  // appending, "i" for reading; any other mode text is a bad file mode (54).
  // Written here, with the reading open, so that a failed open unwinds through no frame but
  // the step's and the open's own: a board has hundreds of missing area files.
  void open(std::string_view mode, int channel, std::string_view name,
            std::string_view subject = "the file") {
    switch (mode.empty() ? '\0' : mode.front()) {
      case 'i':
      case 'I':
        return open_for_reading(channel, name, subject);
      case 'a':
      case 'A':
        return open_for_appending(channel, name, subject);
      default:
        refuse_mode(name, subject);
    }
  }
  // Opens a file for appending; a missing file is created. A disk file is locked
  // exclusively until its close (a lock held elsewhere: code 70).
  void open_for_appending(int channel, std::string_view name,
                          std::string_view subject = "the file");
  // Opens an existing file for reading, with compatibility sharing. A file that is open for
  // appending on another channel is read only up to the size it has now.
  void open_for_reading(int channel, std::string_view name, std::string_view subject = "the file") {
    open_existing(channel, name, false, platform::Access::kRead, platform::Sharing::kCompatibility,
                  subject);
  }
  // Opens an existing file for reading as the mode word says (0x4101: read, deny none).
  void open_for_shared_reading(int channel, std::string_view name, std::uint16_t mode_word,
                               std::string_view subject = "the file");
  // The same for a host file given by its host path instead of a DOS name (a files list
  // given by itself): no name completion, no drive; the failures are those of an open of an
  // existing file.
  void open_host_file_for_shared_reading(int channel, const std::string& host_path,
                                         std::uint16_t mode_word, std::string_view subject);
  // Tells `watch` of every open from now on; nullptr tells no one.
  void watch_opens(OpenWatch* watch) { watch_ = watch; }

  // True when nothing is left to read; consumes nothing.
  bool end_of_file(int channel);
  // The next line, without its carriage return. The view stays valid until the next
  // operation on the channel.
  std::string_view read_line(int channel);
  // Read one line many lines at a time: takes the lines that lie whole in the piece read
  // ahead, as read one line would deliver them one by one, without asking the host for
  // more; lines of `min_length` bytes or more go to the sink with their unprintable counts.
  // Answers the number of lines taken: 0 when the next line is for read one line (it holds
  // a NUL, is too long, or goes on in the next piece).
  std::int64_t read_whole_lines(int channel, std::size_t min_length, LineBlockSink& sink);
  // Exactly n bytes as they are.
  std::string read_characters(int channel, int n);
  // The same, appended to `into`, whose room is kept from its use before.
  void append_characters(int channel, int n, std::string& into);
  // At most n bytes as they are: fewer where the data ends first, as reading one byte at a
  // time while end_of_file is false gives.
  std::string read_up_to(int channel, int n);
  // The same, appended to `into`.
  void append_up_to(int channel, int n, std::string& into);

  // Appends bytes through the channel's buffer.
  void write(int channel, std::string_view bytes);
  // Appends carriage return, line feed.
  void write_line_end(int channel);
  // Appends the bytes, then carriage return, line feed: as write and write_line_end.
  void write_line(int channel, std::string_view bytes);

  // Closes a channel; a channel that is not open is left alone. The channel is free
  // afterwards, also when the closing fails.
  void close(int channel);
  // Closes every open channel in ascending order; the first failure is raised at once and
  // leaves the channels after it open.
  void close_all();

  bool is_open(int channel) const;
  // The host file an open channel reaches; none when it is not open or the host cannot tell.
  std::optional<platform::FileIdentity> identity(int channel) const;
  // The host path of the file an open channel reaches; empty when it is not open or the
  // host cannot tell.
  std::string host_path(int channel) const;
  // Whether the start of the file read on the channel (its first 32768 bytes, up to a byte 26)
  // holds line feeds and no carriage return: a list saved by a Linux editor, which reads as one
  // long line.
  bool line_feeds_only(int channel) const;
  // From now on the channel, open for reading, counts the line feeds of what it delivers.
  void count_line_feeds(int channel);
  // Where the line the channel delivered last (read one line's, or one handed to a sink of
  // read whole lines while it is handed) begins, as an editor counts lines; the channel
  // counts line feeds.
  EditorPlace line_start(int channel, std::string_view line);
  // The NULs dropped from that line (read one line's, gathered) that stood between its
  // bytes `from` and `to`, both counted: where a byte of the line lies in the file is its
  // place in the line and these. 0 for a line that holds none, or was handed out where it
  // stands.
  std::size_t nuls_dropped(int channel, std::string_view line, std::size_t from, std::size_t to);
  // The editor's line and column of the byte `at` of that line, where the line holds no line
  // feed (no code below 32): its start and the NULs dropped before the byte found at once.
  LineAndColumn place_in_line_without_line_feed(int channel, std::string_view line, std::size_t at);
  // The line feeds of all that the channel has delivered so far.
  LineFeedTally line_feeds(int channel);

 private:
  // Opens an existing file for reading as the mode word says, by its DOS name or (`host`) by
  // its host path.
  void open_by_mode_word(int channel, std::string_view name, bool host, std::uint16_t mode_word,
                         std::string_view subject);
  // Raises the bad file mode (54) of an open.
  [[noreturn]] void refuse_mode(std::string_view name, std::string_view subject);
  // Opens an existing file for reading, by its DOS name or (`host`) by its host path.
  void open_existing(int channel, std::string_view name, bool host, platform::Access access,
                     platform::Sharing sharing, std::string_view subject);
  // Tells the watch of an open that succeeded.
  void tell_opened(int channel, std::string_view subject, std::string_view name,
                   std::uint64_t failures_before);
  // Limits a new reading to the file's present size when the file is open for appending on
  // another channel.
  void limit_to_size_if_appended(Reading& reading);

  // Takes the record of an open channel out of the table: the channel is free.
  std::unique_ptr<ChannelRecord> forget(int channel);
  // Makes the record of a channel open for reading (its completed name, the name as given
  // and what it is for), in the record of a reading closed before when there is one.
  std::unique_ptr<ChannelRecord> reading_record(std::string_view completed, platform::Handle handle,
                                                bool device, std::string_view given,
                                                std::string_view subject);

  platform::FileServices& files_;
  OpenWatch* watch_ = nullptr;
  std::array<std::unique_ptr<ChannelRecord>, kHighestChannel + 1> records_;
  // The channels open for appending to a disk file, which a new reading asks about.
  std::vector<int> appending_;
  // The records of readings closed (their pieces' buffers and names' room), for the next
  // ones: a board's areas open two files each, one after another.
  std::vector<std::unique_ptr<ChannelRecord>> spare_readings_;
  // The completed name of the file an open asks for, kept here rather than in the open's
  // frame (a failed open is raised with nothing of its own to destroy), its room kept from
  // one open to the next.
  CompletedName opening_;
};

}  // namespace fbwidth::files
