// SPDX-License-Identifier: MIT
// The channels over real files in a temporary directory that stands for drive D.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "files/channels.h"
#include "platform/real_file_services.h"
#include "support/code_of.h"

namespace fbwidth::files {
namespace {

using failure::code_of;
namespace fs = std::filesystem;

// Every test gets a directory of its own, created in the constructor and removed with its contents
// in the destructor. The drive table maps D to it and makes D current, so "REPORT.TXT" and
// "D:\\REPORT.TXT" reach the same host file. A test that needs another drive adds it to drives_
// before it builds its file services.
class ChannelsHostTest : public ::testing::Test {
 protected:
  ChannelsHostTest() {
    // mkdtemp writes the directory's name over the six X's, so the pattern has to be a writable
    // array. A constructor cannot use the ASSERT macros, which return from the function; abort
    // stops the run before a test could work on an empty root.
    char pattern[] = "/tmp/fbwidth-channels-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    root_ = pattern;
    drives_.roots['D' - 'A'] = root_;
    drives_.current_drive = 'D';
    drives_.working_directory = root_;
  }
  ~ChannelsHostTest() override {
    // With an error code given, remove_all reports a failure there instead of throwing; an
    // exception leaving a destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string host(const std::string& relative) const { return root_ + "/" + relative; }
  void write_file(const std::string& relative, const std::string& contents) const {
    fs::create_directories(fs::path(host(relative)).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a channel opens it.
    std::ofstream(host(relative), std::ios::binary) << contents;
  }
  std::string contents(const std::string& relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::string root_;
  platform::DriveTable drives_;
};

// An open channel tells the host path its name was found at, in the host's own case; a
// closed one tells none.
TEST_F(ChannelsHostTest, TellsTheHostPathItReaches) {
  write_file("Files/Area7/files.bbs", "A\r\n");
  platform::RealFileServices files(drives_);
  Channels channels(files);
  channels.open("i", 2, "D:\\FILES\\AREA7\\FILES.BBS");
  EXPECT_EQ(channels.host_path(2), host("Files/Area7/files.bbs"));
  channels.close(2);
  EXPECT_EQ(channels.host_path(2), "");
}

TEST_F(ChannelsHostTest, CreatesANewReportFileInLowerCase) {
  platform::RealFileServices files(drives_);
  Channels channels(files);
  channels.open("a", 3, "D:\\REPORT.TXT");
  channels.write(3, "LINE");
  channels.write_line_end(3);
  channels.close(3);
  EXPECT_EQ(contents("report.txt"), "LINE\r\n");
  EXPECT_FALSE(fs::exists(host("REPORT.TXT")));

  // The next run finds it again and appends.
  channels.open("a", 3, "report.txt");
  channels.write(3, "MORE");
  channels.close(3);
  EXPECT_EQ(contents("report.txt"), "LINE\r\nMORE");
}

TEST_F(ChannelsHostTest, AppendsFromAByte26) {
  // The byte 26 is the first of 201 bytes, outside the last 128 that are searched, so writing
  // starts at the file's end. In near.txt it stands at offset 3: NEW replaces it and the R and E
  // after it, and ST stays.
  const std::string far_mark = "\x1a" + std::string(200, 'T');
  write_file("near.txt",
             "OLD\x1a"
             "REST");
  write_file("Far.Txt", far_mark);
  platform::RealFileServices files(drives_);
  Channels channels(files);
  channels.open("a", 3, "D:\\NEAR.TXT");
  channels.write(3, "NEW");
  channels.open("a", 4, "D:\\FAR.TXT");
  channels.write(4, "NEW");
  channels.close_all();
  EXPECT_EQ(contents("near.txt"), "OLDNEWST");
  EXPECT_EQ(contents("Far.Txt"), far_mark + "NEW");
}

TEST_F(ChannelsHostTest, RefusesMissingDirectoriesDirectoriesAndHeldNames) {
  fs::create_directories(host("out"));
  platform::RealFileServices files(drives_);
  Channels channels(files);
  EXPECT_EQ(code_of([&] { channels.open("a", 3, "D:\\MISSING\\REPORT.TXT"); }),
            failure::kPathNotFound);
  EXPECT_EQ(code_of([&] { channels.open("a", 3, "D:\\OUT"); }), failure::kPathFileAccessError);
  EXPECT_EQ(code_of([&] { channels.open("i", 2, "D:\\MISSING\\FILES.BBS"); }),
            failure::kPathNotFound);
  EXPECT_EQ(code_of([&] { channels.open("i", 2, "D:\\OUT\\FILES.BBS"); }), failure::kFileNotFound);
  channels.open("a", 3, "D:\\OUT\\REPORT.TXT");
  // Drive letter, slashes and letter case differ from the name open on channel 3, yet the open is
  // refused: the check compares completed names, not the text given.
  EXPECT_EQ(code_of([&] { channels.open("a", 4, "d:/out/report.txt"); }),
            failure::kFileAlreadyOpen);
  EXPECT_FALSE(channels.is_open(4));
  EXPECT_TRUE(channels.is_open(3));
}

// mkdtemp makes a directory for its owner alone, so the root is opened to 0755 before the child
// changes user; otherwise the open would fail on the directory before it came to the file's 0444.
TEST_F(ChannelsHostTest, RefusesAReadOnlyFile) {
  write_file("report.txt", "KEEP");
  ::chmod(root_.c_str(), 0755);
  ::chmod(host("report.txt").c_str(), 0444);
  // Root may write to any file: the open is tried in a child that is nobody then.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user is changed, the process may no longer change its group.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    platform::RealFileServices files(drives_);
    Channels channels(files);
    // The child answers by its exit status, as a failed expectation there would not be counted in
    // the parent. _exit also skips the fixture's destructor, which would remove the directory
    // while the parent still needs it.
    const std::uint16_t code = code_of([&] { channels.open("a", 3, "REPORT.TXT"); });
    ::_exit(code == failure::kPathFileAccessError ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 could not become nobody, 11 not code 75";
  EXPECT_EQ(contents("report.txt"), "KEEP");
}

TEST_F(ChannelsHostTest, AFileAnotherProcessHoldsIsPermissionDenied) {
  write_file("files.bbs", "HELD\r\n");
  // The first pipe tells the parent that the lock is held, so its opens cannot come too early; the
  // second keeps the child, and with it the lock, alive until the parent has tried all three
  // opens. The child holds a copy of the second pipe's writing end, so the byte written there is
  // what ends its wait, not a closed pipe.
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(host("files.bbs").c_str(), O_RDONLY);
    char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    ::_exit(::read(release[0], &byte, 1) == 1 ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');

  platform::RealFileServices files(drives_);
  Channels channels(files);
  const std::uint16_t appending = code_of([&] { channels.open("a", 3, "D:\\FILES.BBS"); });
  const std::uint16_t reading = code_of([&] { channels.open("i", 2, "FILES.BBS"); });
  const std::uint16_t shared =
      code_of([&] { channels.open_for_shared_reading(2, "FILES.BBS", 0x4101); });
  std::string line;
  if (shared == 0) line = channels.read_line(2);

  EXPECT_EQ(::write(release[1], "x", 1), 1) << "the holder could not be released";
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);

  EXPECT_EQ(appending, failure::kPermissionDenied);
  EXPECT_EQ(reading, failure::kPermissionDenied);
  EXPECT_EQ(shared, 0);
  EXPECT_EQ(line, "HELD");
}

TEST_F(ChannelsHostTest, DiskFullSurfacesAtTheWriteThatFilledTheBuffer) {
  write_file("report.txt", "");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The file may not grow beyond 1000 bytes: the second 512-byte request is cut short.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    platform::RealFileServices files(drives_);
    Channels channels(files);
    channels.open("a", 3, "REPORT.TXT");
    if (code_of([&] { channels.write(3, std::string(512, 'A')); }) != 0) ::_exit(11);
    if (code_of([&] { channels.write(3, std::string(400, 'B')); }) != 0) ::_exit(12);
    // The first 512 bytes went out with the first write and 400 wait in the buffer. 112 of these
    // 200 fill it, and that request would end at byte 1024, past the limit of 1000, so this write
    // is the one that fails.
    if (code_of([&] { channels.write(3, std::string(200, 'C')); }) != failure::kDiskFull) {
      ::_exit(13);
    }
    if (channels.is_open(3)) ::_exit(14);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setrlimit, 11 and 12 an early failure, 13 no "
                                       "disk full at the third write, 14 channel left open";
  const std::string written = contents("report.txt");
  EXPECT_EQ(written.substr(0, 912), std::string(512, 'A') + std::string(400, 'B'));
  EXPECT_LE(written.size(), 1000u);
}

TEST_F(ChannelsHostTest, DevicesAreWrittenAtOnceWithoutPositioning) {
  drives_.roots['E' - 'A'] = "/dev";
  platform::RealFileServices files(drives_);
  Channels channels(files);
  channels.open("a", 3, "E:\\NULL");
  channels.write(3, "DISCARDED");
  channels.write_line_end(3);
  channels.close(3);
  // Read, a device may never end: it is refused as a directory is.
  EXPECT_EQ(code_of([&] { channels.open("i", 1, "E:\\NULL"); }), failure::kPathFileAccessError);
  EXPECT_EQ(code_of([&] { channels.open("i", 1, "E:\\ZERO"); }), failure::kPathFileAccessError);
}

TEST_F(ChannelsHostTest, ReadsALargeFileLineByLine) {
  std::string board;
  for (int i = 0; i < 100000; ++i) board += "FILE" + std::to_string(i) + ".ZIP  A file\r\n";
  write_file("area1/files.bbs", board);
  platform::RealFileServices files(drives_);
  Channels channels(files);
  channels.open("i", 2, "D:\\AREA1\\FILES.BBS");
  int lines = 0;
  std::string last;
  while (!channels.end_of_file(2)) {
    // The view ends with the channel's next operation, here the end-of-file test, so the line is
    // copied.
    last = std::string(channels.read_line(2));
    ++lines;
  }
  EXPECT_EQ(lines, 100000);
  EXPECT_EQ(last, "FILE99999.ZIP  A file");
}

}  // namespace
}  // namespace fbwidth::files
