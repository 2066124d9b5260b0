// SPDX-License-Identifier: MIT
#include "files/channels.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "files/appending.h"
#include "files/reading.h"
#include "support/code_of.h"
#include "support/fake_file_services.h"
#include "support/shown_bytes.h"

namespace fbwidth::files {
namespace {

using failure::code_of;
using namespace std::literals;
using platform::DosStatus;

// Serves both as a host read piece that cuts nothing short and as disk space that does not run
// out.
constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();
constexpr std::string_view kFile = "C:\\FILES\\FILES.BBS";
constexpr std::string_view kReport = "C:\\REPORT.TXT";

using test_support::shown;

// Channels runs here over a fake host whose files, failures and free space the test sets and whose
// requests it can count. files_ stands before channels_ because channels_ holds a reference to it
// and members are destroyed in reverse order, so the channels go while their host still exists.
class ChannelsTest : public ::testing::Test {
 protected:
  // Every line of a file as read one line delivers them, up to the end-of-file test.
  std::vector<std::string> lines_of(std::string_view contents) {
    files_.add_file(kFile, contents);
    channels_.open("i", 2, kFile);
    std::vector<std::string> lines;
    while (!channels_.end_of_file(2)) lines.emplace_back(channels_.read_line(2));
    // At the end a further read has to fail. An empty string would look the same as an empty line,
    // which a file may well hold.
    EXPECT_EQ(code_of([&] { channels_.read_line(2); }), failure::kInputPastEndOfFile);
    channels_.close(2);
    return lines;
  }

  platform::FakeFileServices files_;
  Channels channels_{files_};
};

// ---------------------------------------------------------------------------------------
// Reading

TEST_F(ChannelsTest, ReadsLines) {
  // A carriage return ends a line and takes one line feed after it along. Directly after a line
  // feed it ends nothing: "A\n\rB\r\n" is the single line "A\n\rB". NULs are dropped, but one
  // between the two still parts them, so "A\n\0\rB" gives "A\n" and "B". A file of one NUL is not
  // at its end and reads as an empty line. Texts with a NUL need the sv suffix, or their length
  // would stop at it.
  static const struct {
    std::string_view contents;
    std::vector<std::string> lines;
  } kCases[] = {
      {"", {}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\nB", {"A", "B"}},
      {"A\r\nB\x1a"
       "C\r\n",
       {"A", "B"}},
      {"\x1a"
       "A\r\n",
       {}},
      {"A\nB\r\n", {"A\nB"}},
      {"A\n\rB\r\n", {"A\n\rB"}},
      {"A\n\n\rB\rC", {"A\n\n\rB", "C"}},
      {"A\n\r\n\rB\r", {"A\n\r\n\rB"}},
      {"A\r\r\n", {"A", ""}},
      {"A\r\n\r\n", {"A", ""}},
      {"A\rB", {"A", "B"}},
      {"A\r\n\nB\r\n", {"A", "\nB"}},
      {"\r", {""}},
      {"\n", {"\n"}},
      {"A\0B\r\n\0\r\n"sv, {"AB", ""}},
      {"\0"sv, {""}},
      {"A\n\0\rB"sv, {"A\n", "B"}},
      {"A\r\nB\r\nC\0D\r\nE\r\n"sv, {"A", "B", "CD", "E"}},
      {"\0A\r\nB\0\r\nC\r\n\0\0D\r\n"sv, {"A", "B", "C", "D"}},
      {"\tA \xff\r\n", {"\tA \xff"}},
  };
  // Each file is read whole and in pieces as small as one byte, so that every line end,
  // line feed run and byte 26 also falls on the border of two host reads.
  for (std::size_t piece : {kWhole, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    files_.set_read_piece(piece);
    for (const auto& c : kCases) {
      SCOPED_TRACE("contents \"" + shown(c.contents) + "\", read piece " + std::to_string(piece));
      EXPECT_EQ(lines_of(c.contents), c.lines);
    }
  }
}

// A reading opened after another was closed is its own: its lines, its start, its name for the
// same-file check and for what its failures are about.
TEST_F(ChannelsTest, AReadingAfterAClosedOneIsItsOwn) {
  constexpr std::string_view kFirst = "C:\\FILES\\AREA1\\FILES.BBS";
  constexpr std::string_view kSecond = "C:\\FILES\\AREA2\\FILES.BBS";
  files_.add_file(kFirst, "linux\nlist\n");
  files_.add_file(kSecond, "B1\r\nB2\r\n");
  channels_.open("i", 2, kFirst, "the files list");
  // Counting is a setting of the reading on channel 2. The next reading may be built in the same
  // record, as Channels keeps closed ones for reuse, so settings, findings, name and subject have
  // to be made anew and must not carry over to channel 3.
  channels_.count_line_feeds(2);
  EXPECT_EQ(channels_.read_line(2), "linux\nlist\n");
  EXPECT_TRUE(channels_.line_feeds_only(2));
  channels_.close(2);

  channels_.open("i", 3, kSecond);
  EXPECT_FALSE(channels_.line_feeds_only(3));
  EXPECT_EQ(channels_.read_line(3), "B1");
  EXPECT_EQ(code_of([&] { channels_.open("a", 4, kSecond); }), failure::kFileAlreadyOpen);
  // The first file's name left the same-file check with its close, so appending to it is allowed,
  // while kSecond, still open on channel 3, was refused.
  channels_.open("a", 4, kFirst);
  channels_.close(4);
  try {
    // B2 and its line end are 4 bytes, so 10 cannot be had. The failure names the second file and
    // the default subject, not "the files list" of the first open.
    channels_.read_characters(3, 10);
    ADD_FAILURE() << "read past the end";
  } catch (const failure::Failure& failure) {
    ASSERT_NE(failure.about(), nullptr);
    EXPECT_EQ(failure.about()->name, kSecond);
    EXPECT_EQ(failure.about()->subject, "the file");
  }
}

TEST_F(ChannelsTest, ReadsLinesUpTo32766Bytes) {
  const std::string longest(32766, 'X');
  EXPECT_EQ(lines_of(longest + "\r\nB\r\n"), (std::vector<std::string>{longest, "B"}));
  // NULs are dropped before the bytes are counted.
  EXPECT_EQ(lines_of(longest + "\0\0\r\n"s), std::vector<std::string>{longest});

  // One byte over the limit with a line end, one over without, and a third where a line feed
  // stands before the carriage return: it keeps that from ending the line, so 32766 + 3 bytes
  // belong together.
  for (const std::string& too_long : {longest + "X\r\n", longest + "X", longest + "\n\r\n"}) {
    SCOPED_TRACE("a line of " + std::to_string(too_long.size()) + " bytes");
    files_.add_file(kFile, too_long);
    channels_.open("i", 2, kFile);
    EXPECT_EQ(code_of([&] { channels_.read_line(2); }), failure::kIllegalFunctionCall);
    // The failed read leaves the channel open, so it is closed here; the next pass could not open
    // it otherwise.
    channels_.close(2);
  }
}

TEST_F(ChannelsTest, StopsGatheringALineWithoutEndAtTheLimit) {
  // A large file without a carriage return: the failure comes within the first host read,
  // not after the whole file has been gathered.
  files_.add_file(kFile, std::string(4 << 20, '\n'));
  channels_.open("i", 2, kFile);
  EXPECT_EQ(code_of([&] { channels_.read_line(2); }), failure::kIllegalFunctionCall);
  EXPECT_EQ(files_.read_requests(kFile), 1);
}

TEST_F(ChannelsTest, ReadsLinesAcrossHostReads) {
  // Lines laid so that one straddles the border of the first host read (a read piece), a
  // carriage return is the last byte of the second and its line feed the first of the third.
  const std::size_t piece = kReadPieceSize;
  std::vector<std::string> lines;
  std::string contents;
  // Each line takes its length plus 2 bytes. Lengths of at most 30002 stay under the 32766 limit,
  // and a new letter for each line lets a lost, joined or swapped line show.
  auto add = [&](std::size_t length, char fill) {
    lines.push_back(std::string(length, fill));
    contents += lines.back() + "\r\n";
  };
  char fill = 'A';
  while (contents.size() + 30002 <= piece) add(30000, fill++);
  add(30000, fill++);
  ASSERT_GT(contents.size(), piece);  // the line just added straddles the border
  while (2 * piece - 1 - contents.size() > 30002) add(30000, fill++);
  // The length is chosen to put the carriage return at offset 2 * piece - 1 and its line feed at
  // the start of the third piece. With a piece of 65536, for example, the lines before end at
  // 120008, and 131071 - 120008 gives a line of 11063 characters. The loop above leaves at least 1
  // and at most 30002.
  add(2 * piece - 1 - contents.size(), fill++);
  ASSERT_EQ(contents[2 * piece - 1], '\r');
  lines.push_back("E\nF");
  contents += "E\nF\r\n";
  EXPECT_EQ(lines_of(contents), lines);
}

TEST_F(ChannelsTest, EndOfFileTestConsumesNothing) {
  files_.add_file(kFile, "ABC\r\n");
  channels_.open("i", 2, kFile);
  EXPECT_FALSE(channels_.end_of_file(2));
  EXPECT_FALSE(channels_.end_of_file(2));
  EXPECT_EQ(channels_.read_line(2), "ABC");
  EXPECT_TRUE(channels_.end_of_file(2));
}

TEST_F(ChannelsTest, ReadsNothingAfterAByte26) {
  files_.set_read_piece(4);
  // In pieces of 4, the first host read ends with the line feed and the second begins with the
  // byte 26. The literal is split there because C to F are hex digits and would be read into the
  // escape.
  files_.add_file(kFile,
                  "AB\r\n\x1a"
                  "CDEFGHIJ");
  channels_.open("i", 2, kFile);
  EXPECT_EQ(channels_.read_line(2), "AB");
  EXPECT_TRUE(channels_.end_of_file(2));
  // The requests are counted once the end has been met. Two more reads and another end test leave
  // the number as it is, though the file goes on after the mark: the end is remembered, not looked
  // for again.
  const int requests = files_.read_requests(kFile);
  EXPECT_TRUE(channels_.end_of_file(2));
  EXPECT_EQ(code_of([&] { channels_.read_line(2); }), failure::kInputPastEndOfFile);
  EXPECT_EQ(code_of([&] { channels_.read_characters(2, 1); }), failure::kInputPastEndOfFile);
  EXPECT_EQ(files_.read_requests(kFile), requests);
}

// Exactly n bytes, or a failure; and at most n, as many as there are before the data ends
// (the physical end or a byte 26): what reading one byte at a time while the file is not
// at its end gives.
TEST_F(ChannelsTest, ReadsCharactersExactlyOrUpToTheEndOfTheData) {
  // An empty `expected` goes with two results: n of 0, which succeeds with no bytes (code 0), and
  // a failed exact read. For "ABC" and n of 4 the exact read fails, while reading up to 4 gives
  // the 3 bytes there are.
  static const struct {
    std::string_view contents;
    int n;
    std::string_view expected;  // the bytes, or empty when the read fails
    std::uint16_t code;
    std::string_view up_to;  // what reading at most n bytes gives
  } kCases[] = {
      {"A\r\n\0B\nC"sv, 7, "A\r\n\0B\nC"sv, 0, "A\r\n\0B\nC"sv},
      {"ABCDEF", 3, "ABC", 0, "ABC"},
      {"ABC", 0, "", 0, ""},
      {"", 0, "", 0, ""},
      {"ABC", 4, "", failure::kInputPastEndOfFile, "ABC"},
      {"", 1, "", failure::kInputPastEndOfFile, ""},
      {"AB\x1a"
       "CDEF",
       4, "", failure::kInputPastEndOfFile, "AB"},
      {"\x1a"
       "AB",
       2, "", failure::kInputPastEndOfFile, ""},
  };
  for (std::size_t piece : {kWhole, std::size_t{1}, std::size_t{2}}) {
    files_.set_read_piece(piece);
    for (const auto& c : kCases) {
      SCOPED_TRACE("contents \"" + shown(c.contents) + "\", n " + std::to_string(c.n) +
                   ", read piece " + std::to_string(piece));
      files_.add_file(kFile, c.contents);
      channels_.open("i", 1, kFile);
      std::string got;
      EXPECT_EQ(code_of([&] { got = channels_.read_characters(1, c.n); }), c.code);
      EXPECT_EQ(got, c.expected);
      channels_.close(1);

      channels_.open("i", 1, kFile);
      std::string one_at_a_time;
      // This loop is the model for read_up_to: it takes single bytes until it has n or the file
      // ends. The file is then opened afresh for one read_up_to call, which must give the same
      // bytes and the same answer to the end-of-file test.
      for (int i = 0; i < c.n && !channels_.end_of_file(1); ++i) {
        one_at_a_time += channels_.read_characters(1, 1);
      }
      EXPECT_EQ(one_at_a_time, c.up_to);
      const bool ended = channels_.end_of_file(1);
      channels_.close(1);
      channels_.open("i", 1, kFile);
      EXPECT_EQ(channels_.read_up_to(1, c.n), c.up_to);
      EXPECT_EQ(channels_.end_of_file(1), ended);
      channels_.close(1);
    }
  }
  files_.add_file(kFile, "ABC");
  channels_.open("i", 1, kFile);
  EXPECT_EQ(code_of([&] { channels_.read_characters(1, -1); }), failure::kIllegalFunctionCall);
  EXPECT_EQ(code_of([&] { channels_.read_up_to(1, -1); }), failure::kIllegalFunctionCall);
}

TEST_F(ChannelsTest, ReadsCharactersThenLines) {
  files_.add_file(kFile, "HEAD\r\nLINE\r\n");
  channels_.open("I", 1, kFile);
  EXPECT_EQ(channels_.read_characters(1, 5), "HEAD\r");
  // The line feed no longer follows a carriage return: it starts the next line.
  EXPECT_EQ(channels_.read_line(1), "\nLINE");
}

TEST_F(ChannelsTest, MapsFailedOpensForReading) {
  // A status is the DOS error and its extended code. Error 5 is split by the extended code: 32 and
  // 33, a sharing or lock violation, become permission denied, 0 an access error. With 31 the 32
  // makes no difference here, and an invalid drive (15) counts as a missing file, unlike in an
  // open for appending.
  static const struct {
    DosStatus status;
    std::uint16_t code;
  } kCases[] = {
      {{2, 0}, failure::kFileNotFound},        {{3, 0}, failure::kPathNotFound},
      {{5, 32}, failure::kPermissionDenied},   {{5, 33}, failure::kPermissionDenied},
      {{5, 0}, failure::kPathFileAccessError}, {{4, 0}, failure::kTooManyFiles},
      {{15, 0}, failure::kFileNotFound},       {{31, 32}, failure::kFileNotFound},
      {{8, 0}, failure::kOutOfMemory},
  };
  files_.add_file(kFile, "A\r\n");
  for (const auto& c : kCases) {
    SCOPED_TRACE("DOS status " + std::to_string(c.status.error) + "/" +
                 std::to_string(c.status.extended));
    files_.fail_open(kFile, c.status);
    EXPECT_EQ(code_of([&] { channels_.open("i", 2, kFile); }), c.code);
    EXPECT_FALSE(channels_.is_open(2));
    // The fake answers one open with a queued failure, so it is queued anew for the shared open.
    files_.fail_open(kFile, c.status);
    EXPECT_EQ(code_of([&] { channels_.open_for_shared_reading(2, kFile, 0x4101); }), c.code);
    EXPECT_FALSE(channels_.is_open(2));
  }
  EXPECT_EQ(files_.open_handles(), 0u);
}

TEST_F(ChannelsTest, MapsMissingFilesAndDirectoriesForReading) {
  // With the directory present a missing file is "file not found"; a missing directory on the way
  // is "path not found"; and a directory named as the file itself is an access error.
  files_.add_directory("C:\\FILES");
  EXPECT_EQ(code_of([&] { channels_.open("i", 2, kFile); }), failure::kFileNotFound);
  EXPECT_EQ(code_of([&] { channels_.open("i", 2, "C:\\NOWHERE\\FILES.BBS"); }),
            failure::kPathNotFound);
  EXPECT_EQ(code_of([&] { channels_.open("i", 2, "C:\\FILES"); }), failure::kPathFileAccessError);
}

TEST_F(ChannelsTest, SharedReadingGetsPastAHolder) {
  files_.add_file(kFile, "A\r\n");
  files_.set_held(kFile);
  EXPECT_EQ(code_of([&] { channels_.open("i", 2, kFile); }), failure::kPermissionDenied);
  channels_.open_for_shared_reading(2, kFile, 0x4101);
  EXPECT_EQ(channels_.read_line(2), "A");
  // The log holds refused opens too. Only the sharing differs between the two: compatibility is
  // turned away by the holder, deny none is let in.
  EXPECT_EQ(files_.opens(kFile), (std::vector<platform::OpenRequest>{
                                     {platform::Access::kRead, platform::Sharing::kCompatibility},
                                     {platform::Access::kRead, platform::Sharing::kDenyNone}}));
}

TEST_F(ChannelsTest, RefusesModeWordsThatNameNoReading) {
  files_.add_file(kFile, "A\r\n");
  // Each word differs from the accepted 0x4101 in a bit or two. The empty log below shows that the
  // word is checked before the host is asked to open anything.
  for (std::uint16_t mode_word :
       std::initializer_list<std::uint16_t>{0x4102, 0x4100, 0x4401, 0x5101}) {
    SCOPED_TRACE("mode word " + std::to_string(mode_word));
    EXPECT_EQ(code_of([&] { channels_.open_for_shared_reading(2, kFile, mode_word); }),
              failure::kBadFileMode);
  }
  EXPECT_TRUE(files_.opens(kFile).empty());
}

TEST_F(ChannelsTest, DeviceReadFailuresAreDeviceErrors) {
  files_.add_device("C:\\DEV\\SERIAL");
  // On a disk file the status 5/32 becomes permission denied (MapsFailedRequests); from a device
  // the same status is a device error.
  files_.fail_reads("C:\\DEV\\SERIAL", {5, 32});
  channels_.open("i", 1, "C:\\DEV\\SERIAL");
  EXPECT_EQ(code_of([&] { channels_.read_line(1); }), failure::kDeviceIoError);
}

TEST_F(ChannelsTest, ChecksEveryOpen) {
  files_.add_file(kFile, "A\r\n");
  // The mode text comes first, then the name, then the channel.
  EXPECT_EQ(code_of([&] { channels_.open("", 0, ""); }), failure::kBadFileMode);
  EXPECT_EQ(code_of([&] { channels_.open("o", 1, kFile); }), failure::kBadFileMode);
  EXPECT_EQ(code_of([&] { channels_.open("", 3, kReport); }), failure::kBadFileMode);
  EXPECT_EQ(code_of([&] { channels_.open("i", 0, ""); }), failure::kBadFileNameOrNumber);
  EXPECT_EQ(code_of([&] { channels_.open("i", 0, kFile); }), failure::kBadFileNameOrNumber);
  EXPECT_EQ(code_of([&] { channels_.open("i", 256, kFile); }), failure::kBadFileNameOrNumber);
  EXPECT_EQ(code_of([&] { channels_.open("a", 256, kReport); }), failure::kBadFileNameOrNumber);
  channels_.open("i", 255, kFile);
  EXPECT_EQ(code_of([&] { channels_.open("i", 255, kFile); }), failure::kFileAlreadyOpen);
  // Channel 255 is in use and the name is bad as well: the name's failure is the one raised, so
  // the name is checked before the channel's being open.
  EXPECT_EQ(code_of([&] { channels_.open("i", 255, "C:\\A|B"); }), failure::kBadFileName);
  EXPECT_EQ(code_of([&] { channels_.open_for_shared_reading(255, kFile, 0x4101); }),
            failure::kFileAlreadyOpen);
  EXPECT_EQ(code_of([&] { channels_.open("A", 255, kReport); }), failure::kFileAlreadyOpen);
  EXPECT_FALSE(files_.exists(kReport));
}

TEST_F(ChannelsTest, OpensAsTheModeTextsFirstCharacterSays) {
  enum class Opened { kReading, kAppending, kNothing };
  static const struct {
    std::string_view mode;
    Opened opened;
  } kCases[] = {
      {"i", Opened::kReading},     {"I", Opened::kReading},   {"input", Opened::kReading},
      {"a", Opened::kAppending},   {"A", Opened::kAppending}, {"Append", Opened::kAppending},
      {"o", Opened::kNothing},     {"r", Opened::kNothing},   {" i", Opened::kNothing},
      {"\0a"sv, Opened::kNothing}, {"", Opened::kNothing},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("mode text \"" + shown(c.mode) + "\"");
    files_.add_file(kFile, "A\r\n");
    const std::uint16_t code = code_of([&] { channels_.open(c.mode, 1, kFile); });
    switch (c.opened) {
      case Opened::kReading:
        EXPECT_EQ(code, 0);
        EXPECT_EQ(channels_.read_line(1), "A");
        break;
      case Opened::kAppending:
        EXPECT_EQ(code, 0);
        channels_.write(1, "B");
        channels_.close(1);
        EXPECT_EQ(files_.contents(kFile), "A\r\nB");
        break;
      case Opened::kNothing:
        EXPECT_EQ(code, failure::kBadFileMode);
        EXPECT_FALSE(channels_.is_open(1));
        EXPECT_TRUE(files_.opens(kFile).empty());
        break;
    }
    // Closing a channel that is not open does nothing, so this serves all three outcomes. Removing
    // the file and adding it again starts its log of opens afresh, which the check for kNothing
    // relies on.
    channels_.close(1);
    files_.remove(kFile);
  }
}

TEST_F(ChannelsTest, UsesChannelsAgainstTheirMode) {
  files_.add_file(kFile, "A\r\n");
  channels_.open("i", 2, kFile);
  channels_.open("a", 3, kReport);
  EXPECT_EQ(code_of([&] { channels_.write(2, "X"); }), failure::kBadFileMode);
  EXPECT_EQ(code_of([&] { channels_.write_line_end(2); }), failure::kBadFileMode);
  // The answers differ on an appending channel: the end-of-file test is a wrong mode, but a read
  // finds its input past the end. Writing to a reading channel is a wrong mode too.
  EXPECT_EQ(code_of([&] { channels_.end_of_file(3); }), failure::kBadFileMode);
  EXPECT_EQ(code_of([&] { channels_.read_line(3); }), failure::kInputPastEndOfFile);
  EXPECT_EQ(code_of([&] { channels_.read_characters(3, 1); }), failure::kInputPastEndOfFile);
  for (int channel : {0, 1, 256}) {
    SCOPED_TRACE("channel " + std::to_string(channel));
    EXPECT_EQ(code_of([&] { channels_.write(channel, "X"); }), failure::kBadFileNameOrNumber);
    EXPECT_EQ(code_of([&] { channels_.end_of_file(channel); }), failure::kBadFileNameOrNumber);
    EXPECT_EQ(code_of([&] { channels_.read_line(channel); }), failure::kBadFileNameOrNumber);
    EXPECT_EQ(code_of([&] { channels_.read_characters(channel, 1); }),
              failure::kBadFileNameOrNumber);
    EXPECT_EQ(code_of([&] { channels_.close(channel); }), 0);
  }
}

// ---------------------------------------------------------------------------------------
// Appending and writing

TEST_F(ChannelsTest, AppendsFromAByte26InTheLast128Bytes) {
  const std::string head(200, 'H');
  // Writing starts at the first byte 26 within the last 128 bytes, else at the end. The bytes are
  // overwritten, not cut off: with "ABC", byte 26, "DEF", XY replaces the mark and the D, and EF
  // remains. With 127 bytes after it the mark is just inside the 128; with 128 it is just outside
  // and is kept.
  const struct {
    std::string_view description;
    std::string before;
    std::string after;  // after writing "XY"
  } kCases[] = {
      {"an empty file", "", "XY"},
      {"no byte 26", "ABC", "ABCXY"},
      {"a byte 26 overwritten, the bytes after it kept",
       "ABC\x1a"
       "DEF",
       "ABCXYEF"},
      {"the first of two", "A\x1a\x1a\x1a", "AXY\x1a"},
      {"a byte 26 first of the last 128", "\x1a" + std::string(127, 'T'),
       "XY" + std::string(126, 'T')},
      {"a byte 26 before the last 128", "\x1a" + std::string(128, 'T'),
       "\x1a" + std::string(128, 'T') + "XY"},
      {"a long file",
       head + "\x1a"
              "END",
       head + "XYND"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.description));
    files_.add_file(kReport, c.before);
    channels_.open("a", 3, kReport);
    channels_.write(3, "XY");
    channels_.close(3);
    EXPECT_EQ(shown(files_.contents(kReport)), shown(c.after));
  }
}

TEST_F(ChannelsTest, LeavesAFileAsItWasWhenNothingIsWritten) {
  files_.add_file(kReport,
                  "OLD\x1a"
                  "REST");
  // Opening for appending moves the position to the byte 26 without changing anything; the mark
  // and the bytes after it go only when something is written over them.
  channels_.open("a", 3, kReport);
  channels_.close(3);
  EXPECT_EQ(files_.contents(kReport),
            "OLD\x1a"
            "REST");
  EXPECT_TRUE(files_.write_requests(kReport).empty());
}

TEST_F(ChannelsTest, CreatesAMissingFileAndWritesFromItsStart) {
  channels_.open("a", 3, "report.txt");
  channels_.write(3, "LINE");
  channels_.write_line_end(3);
  channels_.close(3);
  EXPECT_EQ(files_.contents(kReport), "LINE\r\n");
}

TEST_F(ChannelsTest, WritesThroughThe512ByteBuffer) {
  channels_.open("a", 3, kReport);
  // The buffer is sent as soon as it holds 512 bytes. 78 + 2 + 431 makes 511 and no request; of
  // "BC" the B fills it and the C stays. 1 + 1100 is 1101, two more requests and 77 bytes that
  // wait for the close.
  for (int i = 0; i < 78; ++i) channels_.write(3, "-");
  channels_.write_line_end(3);
  EXPECT_TRUE(files_.write_requests(kReport).empty());
  channels_.write(3, std::string(512 - 80 - 1, 'A'));
  EXPECT_TRUE(files_.write_requests(kReport).empty());
  channels_.write(3, "BC");
  EXPECT_EQ(files_.write_requests(kReport), std::vector<std::size_t>{512});
  channels_.write(3, std::string(1100, 'D'));
  EXPECT_EQ(files_.write_requests(kReport), (std::vector<std::size_t>{512, 512, 512}));
  channels_.close(3);
  EXPECT_EQ(files_.write_requests(kReport), (std::vector<std::size_t>{512, 512, 512, 77}));
  EXPECT_EQ(files_.contents(kReport).size(), 80u + 431 + 2 + 1100);
  EXPECT_FALSE(channels_.is_open(3));
}

TEST_F(ChannelsTest, RefusesAFileAnotherChannelHolds) {
  files_.add_file(kFile, "A\r\n");
  channels_.open("a", 3, kReport);
  EXPECT_EQ(code_of([&] { channels_.open("a", 4, "\\report.txt"); }), failure::kFileAlreadyOpen);
  channels_.open("i", 2, kFile);
  // A file open for reading cannot be opened for appending on another channel, though the other
  // order is allowed (AFileBeingAppendedToIsReadUpToItsSizeAtTheOpen). Once channel 2 is closed
  // the same open succeeds.
  EXPECT_EQ(code_of([&] { channels_.open("a", 4, "C:/FILES/files.bbs"); }),
            failure::kFileAlreadyOpen);
  EXPECT_FALSE(channels_.is_open(4));
  channels_.close(2);
  channels_.open("a", 4, kFile);
}

TEST_F(ChannelsTest, MapsFailedOpensForAppending) {
  // The open goes by steps: read-write; after an error 5 once more for writing only; after an
  // error 2 a creation and then a second open, with the same retry. A write-only retry that
  // succeeds still fails the whole, and the code then follows the first refusal: 5/0 an access
  // error, 5/32 permission denied.
  static const struct {
    std::string_view description;
    std::vector<DosStatus> opens;     // the answers of the opens in turn
    std::vector<DosStatus> creation;  // the answer of the creation, when it is asked for
    std::uint16_t code;
  } kCases[] = {
      {"path not found", {{3, 0}}, {}, failure::kPathNotFound},
      {"held by another program", {{5, 32}, {5, 32}}, {}, failure::kPermissionDenied},
      {"locked by another program", {{5, 33}, {5, 33}}, {}, failure::kPermissionDenied},
      {"access denied", {{5, 0}, {5, 0}}, {}, failure::kPathFileAccessError},
      {"write access only", {{5, 0}}, {}, failure::kPathFileAccessError},
      {"held, and let go before the write-only retry", {{5, 32}}, {}, failure::kPermissionDenied},
      {"write-only retry fails otherwise", {{5, 32}, {2, 0}}, {}, failure::kPathFileAccessError},
      {"no free handle", {{4, 0}}, {}, failure::kTooManyFiles},
      {"write-only retry finds no free handle", {{5, 0}, {4, 0}}, {}, failure::kTooManyFiles},
      {"invalid drive", {{15, 0}}, {}, failure::kPathFileAccessError},
      {"creation: no directory entry", {{2, 0}}, {{5, 82}}, failure::kTooManyFiles},
      {"creation: access denied", {{2, 0}}, {{5, 0}}, failure::kPathFileAccessError},
      {"creation: file not found", {{2, 0}}, {{2, 0}}, failure::kFileNotFound},
      {"creation: path not found", {{2, 0}}, {{3, 0}}, failure::kPathFileAccessError},
      {"creation: no free handle", {{2, 0}}, {{4, 0}}, failure::kTooManyFiles},
      {"creation: other", {{2, 0}}, {{31, 0}}, failure::kPathFileAccessError},
      {"second open: file not found", {{2, 0}, {2, 0}}, {}, failure::kFileNotFound},
      {"second open: path not found", {{2, 0}, {3, 0}}, {}, failure::kPathFileAccessError},
      {"second open: held", {{2, 0}, {5, 32}, {5, 32}}, {}, failure::kPermissionDenied},
      {"second open: write only", {{2, 0}, {5, 0}}, {}, failure::kPathFileAccessError},
      {"second open: held, and let go before the retry",
       {{2, 0}, {5, 32}},
       {},
       failure::kPermissionDenied},
      {"second open: no free handle", {{2, 0}, {4, 0}}, {}, failure::kTooManyFiles},
      {"second open: other", {{2, 0}, {31, 0}}, {}, failure::kPathFileAccessError},
      {"no memory", {{8, 0}}, {}, failure::kOutOfMemory},
      {"creation: no memory", {{2, 0}}, {{8, 0}}, failure::kOutOfMemory},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.description));
    // The file exists even in the creation cases: a queued status 2 makes it seem missing to that
    // one open.
    files_.add_file(kReport, "");
    for (const DosStatus& status : c.opens) files_.fail_open(kReport, status);
    for (const DosStatus& status : c.creation) files_.fail_create(kReport, status);
    EXPECT_EQ(code_of([&] { channels_.open("a", 3, kReport); }), c.code);
    EXPECT_FALSE(channels_.is_open(3));
    EXPECT_EQ(files_.open_handles(), 0u);
    // Every queued answer was asked for: no more and no fewer opens than the case says.
    channels_.open("a", 3, kReport);
    channels_.close(3);
  }
}

// Appending holds the file's lock from the open to the close; a lock held elsewhere refuses
// the open as a sharing violation and leaves the file as it was.
TEST_F(ChannelsTest, LocksTheFileItAppendsToUntilTheClose) {
  static const struct {
    DosStatus lock;
    std::uint16_t code;
  } kCases[] = {
      {{5, 32}, failure::kPermissionDenied},
      {{5, 33}, failure::kPermissionDenied},
      {{5, 0}, failure::kPathFileAccessError},
  };
  files_.add_file(kReport, "OLD BLOCK\r\n");
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.lock.error) + "/" + std::to_string(c.lock.extended));
    files_.fail_locks(kReport, c.lock);
    EXPECT_EQ(code_of([&] { channels_.open_for_appending(3, kReport); }), c.code);
    EXPECT_FALSE(channels_.is_open(3));
    EXPECT_EQ(files_.open_handles(), 0u);
    EXPECT_EQ(files_.contents(kReport), "OLD BLOCK\r\n");
  }
  files_.fail_locks(kReport, {});
  channels_.open_for_appending(3, kReport);
  EXPECT_TRUE(files_.locked(kReport));
  channels_.write(3, "NEW");
  channels_.close(3);
  EXPECT_FALSE(files_.locked(kReport));
  EXPECT_EQ(files_.contents(kReport), "OLD BLOCK\r\nNEW");

  // A device is not locked: it is no file of the board's.
  files_.add_device("C:\\DEV\\PRN");
  channels_.open_for_appending(3, "C:\\DEV\\PRN");
  EXPECT_EQ(files_.lock_requests("C:\\DEV\\PRN"), 0);
  channels_.close(3);
}

// A file read while it is open for appending (the report read as a FILES.BBS) is read up to
// the size it had when it was opened for reading: the bytes appended since are not met.
TEST_F(ChannelsTest, AFileBeingAppendedToIsReadUpToItsSizeAtTheOpen) {
  for (const std::size_t piece : {kWhole, std::size_t{7}, std::size_t{512}}) {
    SCOPED_TRACE("host reads of " + std::to_string(piece));
    platform::FakeFileServices files;
    files.set_read_piece(piece);
    files.add_file(kFile, "A1\r\nA2\r\n");
    Channels channels(files);
    channels.open_for_appending(3, kFile);
    channels.write(3, std::string(600, 'X'));  // 512 of them reach the file
    // The file has 8 + 512 bytes at this moment, and the reading ends there, at 520. The 88 X's
    // still in the buffer and the lines written in the loop go to the file later and stay out of
    // sight, so the last line is 512 X's without a line end.
    channels.open_for_reading(2, kFile);
    std::string read;
    while (!channels.end_of_file(2)) {
      read += channels.read_line(2);
      read += '|';
      // Each pass writes 604 bytes, more than a buffer, so the file grows between the reads and a
      // limit taken anew at every read would show.
      channels.write(3, "A3\r\n" + std::string(600, 'Y'));
    }
    EXPECT_EQ(read, "A1|A2|" + std::string(512, 'X') + "|");
    channels.close(2);
    // Opened again, it is read up to its new size.
    channels.open_for_reading(2, kFile);
    EXPECT_EQ(channels.read_characters(2, 6), "A1\r\nA2");
    channels.close_all();
  }
  // Another file is read to its end as ever.
  files_.add_file("C:\\OTHER.BBS", "B1\r\n");
  channels_.open_for_appending(3, kReport);
  channels_.open_for_reading(2, "C:\\OTHER.BBS");
  EXPECT_EQ(channels_.read_line(2), "B1");
  EXPECT_TRUE(channels_.end_of_file(2));
}

TEST_F(ChannelsTest, RetriesADeniedOpenForWritingOnly) {
  files_.add_file(kReport, "READ ONLY");
  files_.set_read_only(kReport);
  // A read-only file refuses both forms. The log shows the order: read-write first, then write
  // only with plain compatibility sharing.
  EXPECT_EQ(code_of([&] { channels_.open("a", 3, kReport); }), failure::kPathFileAccessError);
  EXPECT_EQ(files_.opens(kReport),
            (std::vector<platform::OpenRequest>{
                {platform::Access::kReadWrite, platform::Sharing::kCompatibilityThenHeld},
                {platform::Access::kWrite, platform::Sharing::kCompatibility}}));
}

TEST_F(ChannelsTest, FailedPositioningClosesTheFile) {
  files_.add_file(kReport, "OLD");
  // Appending to a disk file reads its tail to look for the byte 26, so a read fault makes the
  // open itself fail, after the file was opened: the handle has to be closed.
  files_.fail_reads(kReport, {5, 0});
  EXPECT_EQ(code_of([&] { channels_.open("a", 3, kReport); }), failure::kPathFileAccessError);
  EXPECT_FALSE(channels_.is_open(3));
  EXPECT_EQ(files_.open_handles(), 0u);
}

// Read, write and close requests on a disk file answer a failure by the same table: another
// program's hold on the file, or no access.
TEST_F(ChannelsTest, MapsFailedRequests) {
  static const struct {
    DosStatus status;
    std::uint16_t code;
  } kCases[] = {
      {{5, 32}, failure::kPermissionDenied},
      {{5, 33}, failure::kPermissionDenied},
      {{platform::kDosGeneralFailure, 32}, failure::kPermissionDenied},
      {{5, 0}, failure::kPathFileAccessError},
      {{platform::kDosReadFault, 0}, failure::kPathFileAccessError},
      {{platform::kDosWriteFault, 0}, failure::kPathFileAccessError},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("DOS status " + std::to_string(c.status.error) + "/" +
                 std::to_string(c.status.extended));
    {
      SCOPED_TRACE("read");
      files_.add_file(kFile, "FIRST\r\nSECOND\r\n");
      // A piece of 7 holds just "FIRST" and its line end, and reads fail from offset 7 on. The
      // first line is thus delivered, and the failure is met by the next host read.
      files_.set_read_piece(7);
      files_.fail_reads(kFile, c.status, 7);
      channels_.open("i", 2, kFile);
      EXPECT_EQ(channels_.read_line(2), "FIRST");
      // The next host read fails, whichever operation asks for it.
      EXPECT_EQ(code_of([&] { channels_.end_of_file(2); }), c.code);
      EXPECT_EQ(code_of([&] { channels_.read_line(2); }), c.code);
      EXPECT_EQ(code_of([&] { channels_.read_characters(2, 3); }), c.code);
      EXPECT_TRUE(channels_.is_open(2));
      channels_.close(2);
      files_.fail_reads(kFile, {});
    }
    {
      SCOPED_TRACE("write");
      files_.remove(kReport);
      channels_.open("a", 3, kReport);
      files_.fail_writes(kReport, c.status);
      channels_.write(3, std::string(500, 'A'));
      // The write that fills the buffer fails; the bytes buffered before it stay buffered,
      // so the close tries them once more and fails too, and frees the channel.
      EXPECT_EQ(code_of([&] { channels_.write(3, std::string(20, 'B')); }), c.code);
      EXPECT_TRUE(channels_.is_open(3));
      EXPECT_EQ(code_of([&] { channels_.close(3); }), c.code);
      EXPECT_FALSE(channels_.is_open(3));
      // 500 + 12 bytes made the request of 512 that failed. The 20 B's are not kept, so the close
      // asks for the 500 A's alone.
      EXPECT_EQ(files_.write_requests(kReport), (std::vector<std::size_t>{512, 500}));
      EXPECT_EQ(files_.open_handles(), 0u);
      files_.fail_writes(kReport, {});
    }
    {
      SCOPED_TRACE("close");
      files_.add_file(kFile, "A\r\n");
      files_.fail_closes(kFile, c.status);
      channels_.open("i", 2, kFile);
      EXPECT_EQ(code_of([&] { channels_.close(2); }), c.code);
      EXPECT_FALSE(channels_.is_open(2));
      channels_.open("i", 2, kFile);  // the channel is free again
      EXPECT_EQ(code_of([&] { channels_.close(2); }), c.code);
      files_.fail_closes(kFile, {});
    }
  }
}

TEST_F(ChannelsTest, DiskFullClosesTheChannelAndLosesItsBuffer) {
  files_.add_file(kReport, "");
  channels_.open("a", 3, kReport);
  files_.set_space_left(700);
  channels_.write(3, std::string(512, 'A'));
  channels_.write(3, std::string(300, 'B'));
  // 512 A's leave 188 bytes of space. 212 of the C's fill the buffer behind the 300 B's, and of
  // that request 188 bytes fit, all of them B's. Unlike the other write failures tested here, a
  // full disk closes the channel and drops what is left in the buffer.
  EXPECT_EQ(code_of([&] { channels_.write(3, std::string(300, 'C')); }), failure::kDiskFull);
  EXPECT_FALSE(channels_.is_open(3));
  EXPECT_EQ(files_.open_handles(), 0u);
  EXPECT_EQ(files_.contents(kReport), std::string(512, 'A') + std::string(188, 'B'));
  EXPECT_EQ(code_of([&] { channels_.write(3, "X"); }), failure::kBadFileNameOrNumber);
}

TEST_F(ChannelsTest, DiskFullAtTheClose) {
  files_.add_file(kReport, "");
  channels_.open("a", 3, kReport);
  channels_.write(3, "REPORT LINE");
  // The 11 bytes are still in the buffer, so the shortage shows when close_all sends them: 6 fit,
  // and the channel is freed all the same.
  files_.set_space_left(6);
  EXPECT_EQ(code_of([&] { channels_.close_all(); }), failure::kDiskFull);
  EXPECT_FALSE(channels_.is_open(3));
  EXPECT_EQ(files_.contents(kReport), "REPORT");
}

TEST_F(ChannelsTest, WritesToDevicesAtOnce) {
  const std::string device = "C:\\DEV\\PRINTER";
  files_.add_device(device);
  files_.fail_reads(device, {5, 0});  // appending to a device reads nothing
  channels_.open("a", 3, device);
  channels_.write(3, "AB");
  channels_.write_line_end(3);
  EXPECT_EQ(files_.write_requests(device), (std::vector<std::size_t>{2, 2}));
  EXPECT_EQ(files_.contents(device), "AB\r\n");
  files_.fail_writes(device, {5, 32});
  EXPECT_EQ(code_of([&] { channels_.write(3, "C"); }), failure::kDeviceIoError);
  EXPECT_TRUE(channels_.is_open(3));
  // Writes to the device still fail, yet the close succeeds: a device's bytes go out at once, so
  // none wait in a buffer to be tried again.
  channels_.close(3);
}

TEST_F(ChannelsTest, ClosesAllInAscendingOrderUpToTheFirstFailure) {
  files_.add_file("C:\\ONE", "");
  files_.add_file("C:\\TWO", "");
  files_.add_file("C:\\THREE", "");
  channels_.open("a", 1, "C:\\ONE");
  channels_.open("i", 2, "C:\\TWO");
  channels_.open("a", 3, "C:\\THREE");
  channels_.write(1, "1");
  channels_.write(3, "3");
  files_.fail_closes("C:\\TWO", {5, 0});
  // Channel 1 is flushed and closed, channel 2 fails but is freed, channel 3 is not reached. A
  // second close_all therefore goes on with channel 3 and writes its "3".
  EXPECT_EQ(code_of([&] { channels_.close_all(); }), failure::kPathFileAccessError);
  EXPECT_FALSE(channels_.is_open(1));
  EXPECT_FALSE(channels_.is_open(2));
  EXPECT_TRUE(channels_.is_open(3));
  EXPECT_EQ(files_.contents("C:\\ONE"), "1");
  channels_.close_all();
  EXPECT_EQ(files_.contents("C:\\THREE"), "3");
  EXPECT_EQ(files_.open_handles(), 0u);
}

// ---------------------------------------------------------------------------------------
// Large writes into reserved space

// What a series of writes to the report file left: the failure code of each write (0 when
// it completed), the close's, and the bytes in the file.
struct WriteOutcome {
  std::vector<std::uint16_t> codes;
  std::uint16_t close_code = 0;
  std::string contents;
  std::vector<std::size_t> requests;
  std::size_t reserved_after_close = 0;

  bool operator==(const WriteOutcome& other) const {
    return codes == other.codes && close_code == other.close_code && contents == other.contents;
  }
};

// How the writes of write_report are made: each as one write, or as a line written with its
// line end at once (a long entry's way).
enum class Writes { kOneEach, kLines };

// Appends the writes (each `count` writes of `size` bytes "A".."Z", the last two a line end)
// to a report file that holds `before`, on a disk with `space` bytes left, with reservations
// granted or not.
WriteOutcome write_report(bool reservations, std::size_t space, std::string_view before,
                          std::initializer_list<std::pair<std::size_t, int>> writes,
                          Writes made = Writes::kOneEach) {
  platform::FakeFileServices files;
  files.add_file(kReport, before);
  files.set_reservations(reservations);
  files.set_space_left(space);
  WriteOutcome outcome;
  {
    Channels channels(files);
    channels.open("a", 3, kReport);
    char letter = 'A';
    for (const auto& [size, count] : writes) {
      for (int i = 0; i < count; ++i) {
        // A write of 100 is 98 letters and a line end; one of size 1 is the carriage return alone,
        // as substr cuts the line end to the size. The letter moves on with each write, so bytes
        // put in the wrong place change the contents.
        const std::string bytes = std::string(size - std::min<std::size_t>(size, 2), letter) +
                                  std::string("\r\n").substr(0, std::min<std::size_t>(size, 2));
        letter = letter == 'Z' ? 'A' : static_cast<char>(letter + 1);
        outcome.codes.push_back(code_of([&] {
          // write_line adds the line end itself, so it gets the bytes without their last two. Size
          // 1 has no whole line end and goes through write in both ways.
          if (made == Writes::kLines && size >= 2) {
            channels.write_line(3, std::string_view(bytes).substr(0, size - 2));
          } else {
            channels.write(3, bytes);
          }
        }));
        // The full disk has closed the channel; further writes would fail for that reason and blur
        // the comparison. The close below then finds nothing open and answers 0.
        if (outcome.codes.back() == failure::kDiskFull) break;
      }
      if (!outcome.codes.empty() && outcome.codes.back() == failure::kDiskFull) break;
    }
    outcome.close_code = code_of([&] { channels.close(3); });
    EXPECT_EQ(files.open_handles(), 0u);
  }
  outcome.contents = files.contents(kReport);
  outcome.requests = files.write_requests(kReport);
  outcome.reserved_after_close = files.reserved_beyond_end(kReport);
  return outcome;
}

TEST(ChannelsLargeWrites, EndExactlyAsRequestsOf512Bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  const std::string head(1000, 'h');
  // The space decides which write fails. With 700 bytes and writes of 61, the first 512 go out
  // during the 9th write (549 bytes), and the 17th (1037) fills a second buffer, of which 188
  // bytes fit. With 100 bytes and ten writes of 30 the buffer never fills, so it is the close that
  // fails.
  static const struct {
    std::string_view description;
    std::size_t space;
    std::string before;
    std::initializer_list<std::pair<std::size_t, int>> writes;
  } kCases[] = {
      {"room for all", kWhole, "", {{100, 40000}}},
      {"no room at all", 0, "", {{100, 10}}},
      {"full in the first buffer", 100, "", {{30, 10}}},
      {"full within the first reservation", 700, "", {{61, 30}}},
      {"full past the first reservation", kMiB + 3000, "", {{100, 11000}}},
      {"full past several reservations", 3 * kMiB + 777, "", {{4001, 1000}}},
      {"full at a buffer's edge", 2 * kMiB + 512, "", {{512, 5000}}},
      {"full from a byte 26 near the end",
       1500 * 1024,
       head + "\x1a"
              "TAIL",
       {{97, 20000}}},
      {"overwriting a tail first", 5000, head + "\x1a" + std::string(120, 't'), {{7, 2000}}},
      {"room for all, odd sizes", kWhole, "OLD", {{1, 3}, {511, 2}, {513, 700}, {70000, 40}}},
      {"full with odd sizes", 2 * kMiB + 100, "", {{1, 3}, {511, 2}, {513, 700}, {70000, 40}}},
      {"full at the close", 1000, "", {{100, 9}, {50, 1}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.description));
    // The run without reservations, one request of at most 512 bytes after another, sets the
    // outcome; the run with them may differ in its requests but not in the codes or the bytes.
    const WriteOutcome exact = write_report(false, c.space, c.before, c.writes);
    const WriteOutcome large = write_report(true, c.space, c.before, c.writes);
    EXPECT_EQ(large.codes, exact.codes);
    EXPECT_EQ(large.close_code, exact.close_code);
    EXPECT_EQ(large.contents.size(), exact.contents.size());
    // Compared as a truth value, since EXPECT_EQ would print both strings, some of them megabytes
    // long, on a difference.
    EXPECT_TRUE(large.contents == exact.contents);
    EXPECT_EQ(large.reserved_after_close, 0u) << "unused reserved space is given back";
    for (std::size_t request : exact.requests) EXPECT_LE(request, 512u);
    // Lines written with their line ends at once make the very same requests.
    for (const bool reservations : {false, true}) {
      SCOPED_TRACE(reservations ? "lines, space reserved" : "lines, 512-byte requests");
      const WriteOutcome& whole = reservations ? large : exact;
      const WriteOutcome lines =
          write_report(reservations, c.space, c.before, c.writes, Writes::kLines);
      EXPECT_EQ(lines.codes, whole.codes);
      EXPECT_EQ(lines.close_code, whole.close_code);
      EXPECT_TRUE(lines.contents == whole.contents);
      EXPECT_EQ(lines.requests, whole.requests);
      EXPECT_EQ(lines.reserved_after_close, 0u);
    }
  }
}

TEST(ChannelsLargeWrites, GoOutInLargeRequestsWhileSpaceIsReserved) {
  const WriteOutcome outcome = write_report(true, kWhole, "", {{100, 40000}});
  EXPECT_EQ(outcome.codes, std::vector<std::uint16_t>(40000, 0));
  EXPECT_EQ(outcome.contents.size(), 4000000u);
  // The block's first bytes go out in 512-byte requests, the rest in large ones.
  constexpr std::size_t kLeadRequests = kExactLead / kWriteBufferSize;
  ASSERT_GT(outcome.requests.size(), kLeadRequests);
  EXPECT_LE(outcome.requests.size(), kLeadRequests + 20);
  // The last request is left out: 4000000 is 7812 buffers and 256 bytes, so the close sends an
  // amount that is no multiple of 512. Writing i + 1 < size keeps the unsigned count from
  // wrapping.
  for (std::size_t i = 0; i + 1 < outcome.requests.size(); ++i) {
    EXPECT_EQ(outcome.requests[i] % 512, 0u) << "request " << i;
    if (i < kLeadRequests) {
      EXPECT_EQ(outcome.requests[i], 512u) << "request " << i;
    } else {
      EXPECT_GT(outcome.requests[i], 512u) << "request " << i;
    }
  }
}

TEST_F(ChannelsTest, FromTheFirstRefusedReservationEveryBufferGoesOutAlone) {
  files_.add_file(kReport, "");
  files_.set_reservations(true);
  // The first bytes in 512-byte requests, then one reservation, not two.
  constexpr std::size_t kLead = kExactLead;
  // Room for the lead, one reservation of 1 MiB and 2048 bytes more, too few for a second
  // reservation.
  files_.set_space_left(kLead + 1024 * 1024 + 2048);
  channels_.open("a", 3, kReport);
  channels_.write(3, std::string(kLead + 1024 * 1024, 'A'));  // fills the first reservation
  EXPECT_EQ(files_.reserve_requests(kReport), 1);
  channels_.write(3, std::string(1024, 'B'));
  EXPECT_EQ(files_.reserve_requests(kReport), 2);
  const std::size_t requests_before = files_.write_requests(kReport).size();
  channels_.write(3, std::string(600, 'C'));
  std::vector<std::size_t> requests = files_.write_requests(kReport);
  ASSERT_GT(requests.size(), requests_before);
  // Drops the requests made before, leaving those of the 600 C's: one of 512, with 88 bytes
  // waiting in the buffer.
  requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(requests_before));
  EXPECT_EQ(requests, std::vector<std::size_t>{512});
  // The B's and the first 512 C's have used 1536 of the 2048, so 512 are left. 88 + 1000 bytes
  // make two buffers: the first takes the rest of the disk, the second finds it full.
  EXPECT_EQ(code_of([&] { channels_.write(3, std::string(1000, 'D')); }), failure::kDiskFull);
  EXPECT_EQ(files_.reserve_requests(kReport), 2) << "no reservation asked for once one failed";
  EXPECT_EQ(files_.contents(kReport).size(), kLead + 1024u * 1024 + 2048);
}
}  // namespace
}  // namespace fbwidth::files
