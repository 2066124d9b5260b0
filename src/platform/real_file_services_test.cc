// SPDX-License-Identifier: MIT
#include "platform/real_file_services.h"

#include "platform/dos_name.h"
#include "platform/foreign_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/lock_holder.h"
#include "support/wait_until.h"

namespace fbwidth::platform {
namespace {

namespace fs = std::filesystem;
using test_support::LockHolder;

// A directory under /tmp for one test, removed with everything in it afterwards.
class TempDirectory {
 public:
  TempDirectory() {
    char pattern[] = "/tmp/fbwidth-platform-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDirectory() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
      if (entry.is_directory(ignored)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(path_, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& contents) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

std::string file_contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The completed DOS name of a text such as "BOARD\\FILES.BBS": parts upper-cased and
// shortened towards 8.3 as name completion does.
DosName dos_name(const std::string& text, char drive = 'C') {
  DosName name;
  name.drive = drive;
  std::stringstream parts(text);
  std::string part;
  while (std::getline(parts, part, '\\')) {
    if (part.empty()) continue;
    for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::size_t dot = part.find('.');
    std::string shortened = part.substr(0, std::min<std::size_t>(dot, 8));
    if (dot != std::string::npos) shortened += "." + part.substr(dot + 1, 3);
    name.parts.push_back({part, shortened});
  }
  return name;
}

std::string describe(DosStatus status) {
  return "error " + std::to_string(status.error) + "." + std::to_string(status.extended);
}

// Runs body in a forked child and answers its message: empty when every check passed.
// With unprivileged set, a child running as root first becomes the user nobody, so that
// permissions are enforced; "skip: ..." when it cannot.
std::string in_child(const std::function<std::string()>& body, bool unprivileged = false) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string message;
    if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      message = "skip: cannot drop root privileges";
    } else {
      message = body();
    }
    if (!message.empty() && ::write(channel[1], message.data(), message.size()) < 0) _exit(2);
    _exit(0);
  }
  ::close(channel[1]);
  std::string message;
  char buffer[256];
  ssize_t count;
  while ((count = ::read(channel[0], buffer, sizeof buffer)) > 0) {
    message.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) message += " (child ended abnormally)";
  return message;
}

class RealFileServicesTest : public ::testing::Test {
 protected:
  RealFileServicesTest() { drives_.roots['C' - 'A'] = board_.path(); }

  // The services over the drives as set up so far (directory listings are cached from the
  // first lookup on, so the host files are made before).
  RealFileServices& files() {
    if (!files_) files_ = std::make_unique<RealFileServices>(drives_);
    return *files_;
  }

  // The contents of the file a DOS name finds, or the DOS status of the failure.
  std::string open_and_read(const DosName& name, Sharing sharing = Sharing::kCompatibility) {
    Handle handle = -1;
    DosStatus status = files().open(name, Access::kRead, sharing, handle);
    if (!status.ok()) return describe(status);
    std::string contents;
    char buffer[4096];
    std::size_t got = 0;
    while (files().read(handle, buffer, sizeof buffer, got).ok() && got > 0) {
      contents.append(buffer, got);
    }
    EXPECT_TRUE(files().close(handle).ok());
    return contents;
  }
  std::string open_and_read(const std::string& text) { return open_and_read(dos_name(text)); }

  TempDirectory board_;
  DriveTable drives_;
  std::unique_ptr<RealFileServices> files_;
};

TEST_F(RealFileServicesTest, FindsNamesIgnoringCaseAndByTheirShortenedForm) {
  // Each file holds its own host name, so the test sees which entry a name found.
  for (const char* host :
       {"files.bbs", "System.Bbs", "system100.bbs", "readme.text", "LongBoardDir/area1.txt",
        "AREADIRE/list.txt", "orig/files.bbs.orig", "both/boardfiles.txt", "both/BOARDFIL.TXT",
        "mixed/mixed.txt", "mixed/Mixed.txt", "mixed/MIXED.TXT", "plain.txt", "a/b/c/deep.txt",
        "DOSBOARD/BBSFILES.LON"}) {
    write_file(board_ / host, host);
  }
  struct Case {
    const char* name;
    const char* expected;  // contents (the host name) or the DOS status
  };
  static const Case kCases[] = {
      {"FILES.BBS", "files.bbs"},
      {"SYSTEM.BBS", "System.Bbs"},
      {"system.bbs", "System.Bbs"},
      {"README.TEXT", "readme.text"},                         // a long name typed in full
      {"LONGBOARDDIR\\AREA1.TXT", "LongBoardDir/area1.txt"},  // likewise for a directory
      {"AREADIRECTORY\\LIST.TXT", "AREADIRE/list.txt"},       // a directory copied from DOS
      {"DOSBOARD\\BBSFILES.LONG", "DOSBOARD/BBSFILES.LON"},   // a file copied from DOS
      {"BOTH\\BOARDFILES.TXT", "both/boardfiles.txt"},        // as written beats shortened
      {"BOTH\\BOARDFIL.TXT", "both/BOARDFIL.TXT"},
      {"MIXED\\MIXED.TXT", "mixed/MIXED.TXT"},  // the first in byte order of the host names
      {"A\\B\\C\\DEEP.TXT", "a/b/c/deep.txt"},
      {"README.TEX", "error 2.0"},  // host names are never shortened
      {"SYSTEM10.BBS", "error 2.0"},
      {"ORIG\\FILES.BBS", "error 2.0"},
      {"NOSUCH.TXT", "error 2.0"},
      {"A\\B\\NOSUCH.TXT", "error 2.0"},
      {"NOWHERE\\FILES.BBS", "error 3.0"},
      {"A\\NOWHERE\\FILES.BBS", "error 3.0"},
      {"PLAIN.TXT\\FILES.BBS", "error 3.0"},  // a file is not a directory
      {"LONGBOARDDIR", "error 5.0"},          // a directory is not a file
      {"", "error 5.0"},                      // nor is the root
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(open_and_read(c.name), c.expected) << "name " << c.name;
  }
}

// A file found beside another whose name differs from it only in letter case (what an editor
// leaves) is noted for the last failure record, the file taken and the other: when the
// directory is listed, and when the name as written is opened before any listing. A second
// name of the same file is no other file.
TEST_F(RealFileServicesTest, ANameBesideItsCaseTwinIsNoted) {
  for (const char* host :
       {"exact/FILES.BBS", "exact/files.bbs", "listed/FILES.BBS", "listed/files.bbs",
        "mixed/Files.bbs", "mixed/files.bbs", "alone/FILES.BBS", "linked/FILES.BBS"}) {
    write_file(board_ / host, host);
  }
  ASSERT_EQ(::link((board_ / "linked/FILES.BBS").c_str(), (board_ / "linked/files.bbs").c_str()),
            0);
  ASSERT_EQ(open_and_read("LISTED\\NOSUCH.TXT"), "error 2.0");  // the directory is listed
  struct Case {
    const char* name;
    const char* read;  // the host file read, below the board
    bool noted;        // whether the other name is noted beside it
    const char* other;
  };
  static const Case kCases[] = {
      {"EXACT\\FILES.BBS", "exact/FILES.BBS", true, "exact/files.bbs"},
      {"LISTED\\FILES.BBS", "listed/FILES.BBS", true, "listed/files.bbs"},
      {"MIXED\\FILES.BBS", "mixed/Files.bbs", true, "mixed/files.bbs"},
      {"ALONE\\FILES.BBS", "alone/FILES.BBS", false, ""},
      {"LINKED\\FILES.BBS", "linked/FILES.BBS", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t before = files().last_failure().number;
    EXPECT_EQ(open_and_read(c.name), c.read);
    const HostFailure& noted = files().last_failure();
    if (!c.noted) {
      EXPECT_EQ(noted.number, before);
      continue;
    }
    EXPECT_EQ(noted.number, before + 1);
    EXPECT_EQ(noted.request, HostFailure::Request::kChoice);
    EXPECT_EQ(noted.path, board_ / c.read);
    EXPECT_EQ(noted.reason, board_ / c.other);
  }
}

// A directory found once is found again by the same parts without matching them, and only
// by them: each name below finds what it finds the first time, however the names before it
// went, and the host changed during the run is met as the listings made before it say.
TEST_F(RealFileServicesTest, ADirectoryFoundOnceIsFoundAgainByTheSamePartsOnly) {
  TempDirectory other;
  drives_.roots['D' - 'A'] = other.path();
  for (const char* host :
       {"LongBoardDir/area/list.txt", "LONGBOAR/area/list.txt", "sub/one.txt", "sub/two.txt",
        "gone/one.txt", "gone/two.txt", "Twin/files.bbs", "Twin/FILES.BBS"}) {
    write_file(board_ / host, host);
  }
  write_file(other / "sub/one.txt", "D: sub/one.txt");
  // More directories than are kept at once, below one parent and deeper.
  std::vector<std::string> many;
  for (int area = 1; area <= 20; ++area) {
    const std::string host = "files/area" + std::to_string(area) + "/deep/files.bbs";
    write_file(board_ / host, host);
    many.push_back(host);
  }
  // Parts as a caller other than name completion may give them: in small letters, and one
  // longer than any 8.3 part.
  DosName small = dos_name("LONGBOARDDIR\\AREA\\LIST.TXT");
  for (NamePart& part : small.parts) {
    for (std::string* text : {&part.written, &part.shortened}) {
      for (char& c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  DosName long_written = dos_name("LONGBOARDDIRECTORYOFTHEBOARD\\AREA\\LIST.TXT");
  long_written.parts[0].shortened = "LONGBOAR";

  struct Case {
    DosName name;
    const char* expected;  // contents (the host name) or the DOS status
  };
  const Case kCases[] = {
      {dos_name("LONGBOARDDIR\\AREA\\LIST.TXT"), "LongBoardDir/area/list.txt"},
      {dos_name("LONGBOAR\\AREA\\LIST.TXT"), "LONGBOAR/area/list.txt"},  // as written wins
      {small, "LongBoardDir/area/list.txt"},
      {long_written, "LONGBOAR/area/list.txt"},  // its shortened form is a directory
      {dos_name("SUB\\ONE.TXT"), "sub/one.txt"},
      {dos_name("SUB\\ONE.TXT", 'D'), "D: sub/one.txt"},  // the same parts on another drive
      {dos_name("SUB\\TWO.TXT"), "sub/two.txt"},
      {dos_name("SUB\\NOSUCH\\ONE.TXT"), "error 3.0"},
      {dos_name("TWIN\\FILES.BBS"), "Twin/FILES.BBS"},
  };
  // Twice through, each name after every other one.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(dos_name_text(c.name) + " in round " + std::to_string(round));
      const std::uint64_t before = files().last_failure().number;
      EXPECT_EQ(open_and_read(c.name), c.expected);
      // The case twin beside the file is noted at every open.
      if (std::string(c.expected) == "Twin/FILES.BBS") {
        EXPECT_EQ(files().last_failure().number, before + 1);
        EXPECT_EQ(files().last_failure().reason, board_ / "Twin/files.bbs");
      }
    }
  }

  // Each list of many areas, in turn and back again, beside a name in another directory.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < many.size(); ++i) {
      const std::string& host = round == 0 ? many[i] : many[many.size() - 1 - i];
      std::string dos = host.substr(0, host.size() - std::string("/files.bbs").size());
      std::replace(dos.begin(), dos.end(), '/', '\\');
      EXPECT_EQ(open_and_read(dos + "\\FILES.BBS"), host);
      EXPECT_EQ(open_and_read("SUB\\ONE.TXT"), "sub/one.txt");
    }
  }

  // A directory found and listed is the host's as it was listed: renamed during the run, its
  // files are no longer reached by the old name, nor by the new one, which its directory's
  // listing does not hold.
  ASSERT_EQ(open_and_read("GONE\\ONE.TXT"), "gone/one.txt");
  ASSERT_EQ(open_and_read("GONE\\NOSUCH.TXT"), "error 2.0");  // now its directory is listed
  fs::rename(board_ / "gone", board_ / "moved");
  EXPECT_EQ(open_and_read("GONE\\TWO.TXT"), "error 2.0");
  EXPECT_EQ(open_and_read("MOVED\\TWO.TXT"), "error 3.0");
  // A directory made during the run in a listed directory is not there for the run.
  write_file(board_ / "new/one.txt", "new/one.txt");
  EXPECT_EQ(open_and_read("NEW\\ONE.TXT"), "error 3.0");
  // A file created in a directory found before is found by the next open.
  Handle handle = -1;
  ASSERT_TRUE(files().create(dos_name("SUB\\MADE.TXT"), handle).ok());
  ASSERT_TRUE(files().close(handle).ok());
  EXPECT_TRUE(fs::exists(board_ / "sub/made.txt"));
  EXPECT_EQ(open_and_read("SUB\\MADE.TXT"), "");
}

TEST_F(RealFileServicesTest, SymbolicLinksAreFollowedAndTheirLoopsRefused) {
  write_file(board_ / "target/files.bbs", "through the link");
  fs::create_directory_symlink(board_ / "target", board_ / "Linked");
  fs::create_symlink("loop", board_ / "loop");
  fs::create_symlink("nowhere", board_ / "dangling");
  struct Case {
    const char* name;
    const char* expected;
  };
  static const Case kCases[] = {
      {"LINKED\\FILES.BBS", "through the link"}, {"LOOP", "error 2.0"},
      {"LOOP\\FILES.BBS", "error 3.0"},          {"DANGLING", "error 2.0"},
      {"DANGLING\\FILES.BBS", "error 3.0"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(open_and_read(c.name), c.expected) << "name " << c.name;
  }
}

TEST_F(RealFileServicesTest, FifosAndSocketsAreRefusedWithoutHanging) {
  ASSERT_EQ(::mkfifo((board_ / "pipe").c_str(), 0666), 0);
  int socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket_fd, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::string socket_path = board_ / "sock";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  for (const char* name : {"PIPE", "SOCK"}) {
    for (Access access : {Access::kRead, Access::kWrite, Access::kReadWrite}) {
      Handle handle = -1;
      DosStatus status = files().open(dos_name(name), access, Sharing::kCompatibility, handle);
      EXPECT_EQ(describe(status), "error 5.0")
          << "name " << name << " access " << static_cast<int>(access);
    }
    Handle handle = -1;
    EXPECT_EQ(describe(files().create(dos_name(name), handle)), "error 5.0") << "name " << name;
  }
  ::close(socket_fd);
}

TEST_F(RealFileServicesTest, DrivesAreHostDirectories) {
  TempDirectory other;
  write_file(other / "files.bbs", "on drive D");
  write_file(board_ / "files.bbs", "on drive C");
  drives_.roots['D' - 'A'] = other.path();
  EXPECT_EQ(open_and_read(dos_name("FILES.BBS", 'D')), "on drive D");
  EXPECT_EQ(open_and_read(dos_name("FILES.BBS", 'C')), "on drive C");
  EXPECT_EQ(open_and_read(dos_name("FILES.BBS", 'E')), "error 15.0");
  Handle handle = -1;
  EXPECT_EQ(describe(files().create(dos_name("NEW.TXT", 'E'), handle)), "error 15.0");
  std::string directory;
  EXPECT_EQ(describe(files().current_directory('E', directory)), "error 15.0");
  EXPECT_EQ(files().current_drive(), 'C');
}

// A drive's root opened by itself: a directory is refused as any directory is; a root that
// is a file is that file, whatever its host name.
TEST_F(RealFileServicesTest, ADriveWhoseRootIsAFileOpensAsThatFile) {
  write_file(board_ / "files.bbs.orig", "the list");
  drives_.roots['Z' - 'A'] = board_ / "files.bbs.orig";
  EXPECT_EQ(open_and_read(dos_name("", 'Z')), "the list");
  EXPECT_EQ(open_and_read(dos_name("", 'C')), "error 5.0");
  EXPECT_EQ(files().last_failure().reason, std::strerror(EISDIR));
  EXPECT_EQ(files().last_failure().path, board_.path());
  Handle handle = -1;
  ASSERT_TRUE(files().open(dos_name("", 'Z'), Access::kRead, Sharing::kCompatibility, handle).ok());
  EXPECT_EQ(files().host_path_of(handle), board_ / "files.bbs.orig");
  EXPECT_TRUE(files().close(handle).ok());
}

TEST(RealFileServicesCurrentDirectory, IsTheWorkingDirectoryBelowTheRoot) {
  struct Case {
    const char* root;
    const char* working;
    const char* expected;
  };
  static const Case kCases[] = {
      {"/", "/tmp/board", "\\tmp\\board"},
      {"/", "/", "\\"},
      {"/fbwidth-none/srv", "/fbwidth-none/srv", "\\"},
      {"/fbwidth-none/srv", "/fbwidth-none/srv/bbs/Files", "\\bbs\\Files"},
      {"/fbwidth-none/srv", "/fbwidth-none/srvx/bbs", "\\"},  // outside, though it starts alike
      {"/fbwidth-none/srv", "/home", "\\"},
      {"/fbwidth-none/srv", "", "\\"},  // the working directory could not be had
  };
  for (const Case& c : kCases) {
    DriveTable drives;
    drives.roots['D' - 'A'] = c.root;
    drives.working_directory = c.working;
    RealFileServices files(drives);
    std::string directory = "untouched";
    DosStatus status = files.current_directory('D', directory);
    EXPECT_TRUE(status.ok()) << "root " << c.root << " working " << c.working;
    EXPECT_EQ(directory, c.expected) << "root " << c.root << " working " << c.working;
  }
}

TEST(RealFileServicesCurrentDirectory, ServesTheDrivesItWasGiven) {
  DriveTable drives;
  drives.roots['E' - 'A'] = "/";
  drives.current_drive = 'E';
  drives.working_directory = "/tmp";
  RealFileServices files(drives);
  EXPECT_EQ(files.current_drive(), 'E');
  std::string directory;
  ASSERT_TRUE(files.current_directory('E', directory).ok());
  EXPECT_EQ(directory, "\\tmp");
  EXPECT_EQ(files.current_directory('C', directory).error, kDosInvalidDrive);
}

TEST(RealFileServicesCurrentDirectory, ARootThroughASymbolicLinkHoldsTheWorkingDirectory) {
  TempDirectory host;
  fs::create_directories(host / "real/Board/Sub");
  fs::create_directory_symlink(host / "real", host / "link");
  DriveTable drives;
  drives.roots['C' - 'A'] = host / "link";
  drives.working_directory = fs::canonical(host / "real/Board/Sub").string();
  RealFileServices files(drives);
  std::string directory;
  ASSERT_TRUE(files.current_directory('C', directory).ok());
  EXPECT_EQ(directory, "\\Board\\Sub");
}

TEST_F(RealFileServicesTest, CreateNamesANewFileInLowerCase) {
  write_file(board_ / "Reports/other.txt", "");
  // List the directory first: the new entry must then be found from the cached listing.
  EXPECT_EQ(open_and_read("REPORTS\\REPORT.TXT"), "error 2.0");
  Handle handle = -1;
  ASSERT_TRUE(files().create(dos_name("REPORTS\\REPORT.TXT"), handle).ok());
  std::size_t written = 0;
  ASSERT_TRUE(files().write(handle, "block", 5, written).ok());
  EXPECT_EQ(written, 5u);
  ASSERT_TRUE(files().close(handle).ok());

  EXPECT_EQ(file_contents(board_ / "Reports/report.txt"), "block");
  EXPECT_EQ(open_and_read("REPORTS\\REPORT.TXT"), "block");
  EXPECT_EQ(open_and_read("reports\\Report.Txt"), "block");

  struct stat status;
  ASSERT_EQ(::stat((board_ / "Reports/report.txt").c_str(), &status), 0);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST_F(RealFileServicesTest, CreateNeverEmptiesAFileThatIsThere) {
  write_file(board_ / "Report.TXT", "earlier runs");
  Handle handle = -1;
  ASSERT_TRUE(files().create(dos_name("REPORT.TXT"), handle).ok());
  std::int64_t size = -1;
  ASSERT_TRUE(files().file_size(handle, size).ok());
  EXPECT_EQ(size, 12);
  ASSERT_TRUE(files().close(handle).ok());
  EXPECT_EQ(file_contents(board_ / "Report.TXT"), "earlier runs");
  EXPECT_FALSE(fs::exists(board_ / "report.txt"));
}

TEST_F(RealFileServicesTest, CreateNeedsItsDirectory) {
  write_file(board_ / "plain.txt", "");
  fs::create_directories(board_ / "Taken.txt");
  struct Case {
    const char* name;
    const char* expected;
  };
  static const Case kCases[] = {
      {"NOWHERE\\REPORT.TXT", "error 3.0"},
      {"PLAIN.TXT\\REPORT.TXT", "error 3.0"},
      {"TAKEN.TXT", "error 5.0"},  // a directory of that name
      {"", "error 5.0"},
  };
  for (const Case& c : kCases) {
    Handle handle = -1;
    EXPECT_EQ(describe(files().create(dos_name(c.name), handle)), c.expected) << "name " << c.name;
  }
}

TEST_F(RealFileServicesTest, PartsThatWouldLeaveTheirDirectoryFindNothing) {
  write_file(board_ / "Board/files.bbs", "");
  write_file(board_ / "outside.txt", "outside");
  struct Case {
    NamePart bad;
    const char* open;
    const char* create;
  };
  static const Case kCases[] = {
      {{"..", ".."}, "error 3.0", "error 5.0"},
      {{".", "."}, "error 3.0", "error 5.0"},
      {{"A/B", "A/B"}, "error 3.0", "error 5.0"},
      {{std::string("A\0B", 3), std::string("A\0B", 3)}, "error 3.0", "error 5.0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("part " + c.bad.written);
    DosName through = dos_name("BOARD\\X\\OUTSIDE.TXT");
    through.parts[1] = c.bad;
    EXPECT_EQ(open_and_read(through), c.open);
    DosName last = dos_name("BOARD\\X");
    last.parts[1] = c.bad;
    Handle handle = -1;
    EXPECT_EQ(describe(files().create(last, handle)), c.create);
  }
  EXPECT_FALSE(fs::exists(board_ / "Board/a"));
}

TEST_F(RealFileServicesTest, ReadsWritesSeeksAndSizes) {
  Handle handle = -1;
  ASSERT_TRUE(files().create(dos_name("DATA.BIN"), handle).ok());
  std::size_t done = 0;
  ASSERT_TRUE(files().write(handle, "hello\0world", 11, done).ok());
  EXPECT_EQ(done, 11u);
  std::int64_t size = 0;
  ASSERT_TRUE(files().file_size(handle, size).ok());
  EXPECT_EQ(size, 11);
  ASSERT_TRUE(files().seek(handle, 5).ok());
  char buffer[64];
  ASSERT_TRUE(files().read(handle, buffer, sizeof buffer, done).ok());
  EXPECT_EQ(std::string(buffer, done), std::string("\0world", 6));
  ASSERT_TRUE(files().read(handle, buffer, sizeof buffer, done).ok());
  EXPECT_EQ(done, 0u);  // the physical end
  ASSERT_TRUE(files().seek(handle, 0).ok());
  ASSERT_TRUE(files().read(handle, buffer, 3, done).ok());
  EXPECT_EQ(std::string(buffer, done), "hel");
  EXPECT_FALSE(files().seek(handle, -1).ok());
  EXPECT_FALSE(files().is_character_device(handle));
  ASSERT_TRUE(files().close(handle).ok());
  EXPECT_FALSE(files().read(handle, buffer, 3, done).ok());
}

// A file is read until a read answers 0, whatever its size at the open: the bytes added
// after the open are read, also those added after a short read that passed that size.
TEST_F(RealFileServicesTest, AFileIsReadUntilAReadAnswersNothing) {
  write_file(board_ / "list.bbs", std::string(10000, 'x'));
  Handle handle = -1;
  ASSERT_TRUE(
      files().open(dos_name("LIST.BBS"), Access::kRead, Sharing::kCompatibility, handle).ok());
  std::ofstream(board_ / "list.bbs", std::ios::app) << "added";
  std::vector<std::size_t> pieces;
  char buffer[4096];
  std::size_t got = 0;
  for (int piece = 0; piece < 3; ++piece) {
    ASSERT_TRUE(files().read(handle, buffer, sizeof buffer, got).ok());
    pieces.push_back(got);
  }
  EXPECT_EQ(pieces, (std::vector<std::size_t>{4096, 4096, 1813}));
  std::ofstream(board_ / "list.bbs", std::ios::app) << "more";
  ASSERT_TRUE(files().read(handle, buffer, sizeof buffer, got).ok());
  EXPECT_EQ(std::string(buffer, got), "more");
  ASSERT_TRUE(files().read(handle, buffer, sizeof buffer, got).ok());
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(files().seek(handle, 9998).ok());
  ASSERT_TRUE(files().read(handle, buffer, sizeof buffer, got).ok());
  EXPECT_EQ(std::string(buffer, got), "xxaddedmore");
  ASSERT_TRUE(files().close(handle).ok());
}

// A file of /proc says its size is 0 and answers a page or so a read: it is read whole.
TEST_F(RealFileServicesTest, AFileOfProcIsReadWhole) {
  const std::string host = "/proc/kallsyms";
  std::ifstream direct(host, std::ios::binary);
  std::ostringstream expected;
  expected << direct.rdbuf();
  if (!direct || expected.str().size() < 2 * 4096) {
    GTEST_SKIP() << host << " cannot be read here, or holds less than two pages";
  }
  drives_.roots['P' - 'A'] = "/proc";
  Handle handle = -1;
  ASSERT_TRUE(
      files().open(dos_name("KALLSYMS", 'P'), Access::kRead, Sharing::kCompatibility, handle).ok());
  std::string contents;
  std::vector<char> buffer(128 * 1024);
  std::size_t reads = 0;
  for (std::size_t got = 1; got > 0; ++reads) {
    ASSERT_TRUE(files().read(handle, buffer.data(), buffer.size(), got).ok());
    contents.append(buffer.data(), got);
  }
  ASSERT_TRUE(files().close(handle).ok());
  EXPECT_GT(reads, 2u) << "no short read: the case shows nothing";
  // A module loaded in between changes the table; the lines before it stay.
  EXPECT_EQ(contents.size(), expected.str().size());
  EXPECT_EQ(contents.substr(0, 4096), expected.str().substr(0, 4096));
}

TEST_F(RealFileServicesTest, OpenGrantsTheAccessAsked) {
  write_file(board_ / "data.txt", "abc");
  Handle handle = -1;
  char buffer[8];
  std::size_t done = 0;
  ASSERT_TRUE(files().open(dos_name("DATA.TXT"), Access::kRead, Sharing::kDenyNone, handle).ok());
  EXPECT_FALSE(files().write(handle, "x", 1, done).ok());
  files().close(handle);
  ASSERT_TRUE(files().open(dos_name("DATA.TXT"), Access::kWrite, Sharing::kDenyNone, handle).ok());
  EXPECT_FALSE(files().read(handle, buffer, sizeof buffer, done).ok());
  files().close(handle);
  ASSERT_TRUE(
      files().open(dos_name("DATA.TXT"), Access::kReadWrite, Sharing::kDenyNone, handle).ok());
  ASSERT_TRUE(files().write(handle, "x", 1, done).ok());
  ASSERT_TRUE(files().seek(handle, 0).ok());
  ASSERT_TRUE(files().read(handle, buffer, sizeof buffer, done).ok());
  EXPECT_EQ(std::string(buffer, done), "xbc");
  files().close(handle);
}

// Every handle that writes blocks; none is inherited by a program the process starts.
TEST_F(RealFileServicesTest, HandlesBlockAndAreNotInherited) {
  write_file(board_ / "files.bbs", "");
  Handle handle = -1;
  ASSERT_TRUE(
      files().open(dos_name("FILES.BBS"), Access::kRead, Sharing::kCompatibility, handle).ok());
  EXPECT_NE(::fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
  files().close(handle);
  ASSERT_TRUE(
      files().open(dos_name("FILES.BBS"), Access::kWrite, Sharing::kCompatibility, handle).ok());
  EXPECT_EQ(::fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
  files().close(handle);
  ASSERT_TRUE(files().create(dos_name("REPORT.TXT"), handle).ok());
  EXPECT_EQ(::fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
  files().close(handle);
}

TEST(RealFileServicesDevices, HostCharacterDevicesReachedThroughADrive) {
  DriveTable drives;
  drives.roots['D' - 'A'] = "/dev";
  RealFileServices files(drives);
  Handle handle = -1;
  ASSERT_TRUE(
      files.open(dos_name("NULL", 'D'), Access::kReadWrite, Sharing::kCompatibility, handle).ok());
  EXPECT_TRUE(files.is_character_device(handle));
  std::size_t written = 0;
  EXPECT_TRUE(files.write(handle, "discarded", 9, written).ok());
  EXPECT_EQ(written, 9u);
  EXPECT_TRUE(files.close(handle).ok());
}

// A character device read as a file may never end (/dev/zero, a terminal): reading one is
// access denied, as for a directory; writing keeps the device rules.
TEST(RealFileServicesDevices, CharacterDevicesAreRefusedForReadingOnly) {
  DriveTable drives;
  drives.roots['D' - 'A'] = "/dev";
  RealFileServices files(drives);
  struct Case {
    const char* name;
    Access access;
    const char* expected;
  };
  static const Case kCases[] = {
      {"ZERO", Access::kRead, "error 5.0"},    {"NULL", Access::kRead, "error 5.0"},
      {"URANDOM", Access::kRead, "error 5.0"}, {"NULL", Access::kWrite, "ok"},
      {"NULL", Access::kReadWrite, "ok"},      {"ZERO", Access::kReadWrite, "ok"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " access " + std::to_string(static_cast<int>(c.access)));
    for (Sharing sharing : {Sharing::kCompatibility, Sharing::kDenyNone}) {
      Handle handle = -1;
      const DosStatus status = files.open(dos_name(c.name, 'D'), c.access, sharing, handle);
      EXPECT_EQ(status.ok() ? "ok" : describe(status), std::string(c.expected));
      if (status.ok()) files.close(handle);
    }
  }
}

// The DOS answers to the host's failures: lack of memory in the host is insufficient
// memory (8), never a missing file.
TEST(RealFileServicesFailures, HostFailuresBecomeDosErrors) {
  struct Case {
    int error;
    const char* directory;  // on a directory on the way
    const char* open;       // on opening the file found
    const char* create;     // on creating it
  };
  static const Case kCases[] = {
      {ENOMEM, "error 8.0", "error 8.0", "error 8.0"},
      {ENOBUFS, "error 8.0", "error 8.0", "error 8.0"},
      {ENOENT, "error 3.0", "error 2.0", "error 3.0"},
      {ENOTDIR, "error 3.0", "error 3.0", "error 3.0"},
      {EACCES, "error 5.0", "error 5.0", "error 5.0"},
      {EMFILE, "error 4.0", "error 4.0", "error 4.0"},
      {ENOSPC, "error 31.0", "error 5.82", "error 5.82"},
      {EIO, "error 31.0", "error 31.0", "error 31.0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::strerror(c.error));
    EXPECT_EQ(describe(directory_failure(c.error)), c.directory);
    EXPECT_EQ(describe(open_failure(c.error)), c.open);
    EXPECT_EQ(describe(create_failure(c.error)), c.create);
  }
}

// The host's reason as standard error tells it: a lack of descriptors names the limit that
// was reached, the process's own or the system's.
TEST(RealFileServicesFailures, TheReasonForTooManyOpenFilesNamesTheLimit) {
  struct rlimit limit = {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const std::string own_limit =
      limit.rlim_cur == RLIM_INFINITY
          ? "reached"
          : std::to_string(static_cast<unsigned long long>(limit.rlim_cur));
  struct Case {
    int error;
    std::string reason;
  };
  const Case kCases[] = {
      {ENOENT, std::strerror(ENOENT)},
      {EMFILE, std::string(std::strerror(EMFILE)) + " (the descriptor limit, ulimit -n, is " +
                   own_limit + ")"},
      {ENFILE, std::string(std::strerror(ENFILE)) +
                   " (the system's limit of open files, fs.file-max, is reached)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::strerror(c.error));
    EXPECT_EQ(host_reason(c.error), c.reason);
  }
}

// With every descriptor taken, the open of a file, the listing of a directory on the way and
// a creation each find no free handle (4), never a missing file, and the reason kept for
// standard error names the limit.
TEST_F(RealFileServicesTest, NoFreeDescriptorIsNoFreeHandleAndNamesTheLimit) {
  write_file(board_ / "AREA/FILES.BBS", "x");
  write_file(board_ / "OTHER/FILES.BBS", "x");
  const std::string message = in_child([this]() -> std::string {
    // AREA is listed while descriptors are free; OTHER is not.
    if (open_and_read("AREA\\FILES.BBS") != "x") return "AREA\\FILES.BBS not read";
    let_go_of_lock_questions();
    constexpr rlim_t kLimit = 32;
    const struct rlimit limit = {kLimit, kLimit};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return "setrlimit failed";
    while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
    }
    if (errno != EMFILE) return std::string("filling the descriptors: ") + std::strerror(errno);
    const std::string reason =
        std::string(std::strerror(EMFILE)) + " (the descriptor limit, ulimit -n, is 32)";
    std::string failures;
    const auto expect = [&](const std::string& what, DosStatus status) {
      const std::string told = files().last_failure().reason;
      if (describe(status) != "error 4.0" || told != reason) {
        failures += what + ": " + describe(status) + ", " + told + "\n";
      }
    };
    Handle handle = -1;
    expect("the file's open", files().open(dos_name("AREA\\FILES.BBS"), Access::kRead,
                                           Sharing::kCompatibility, handle));
    expect("the directory's listing", files().open(dos_name("OTHER\\FILES.BBS"), Access::kRead,
                                                   Sharing::kCompatibility, handle));
    expect("a creation", files().create(dos_name("AREA\\NEW.TXT"), handle));
    return failures;
  });
  EXPECT_EQ(message, "");
}

TEST_F(RealFileServicesTest, AFullDiskIsAShortWrite) {
  files();
  std::string message = in_child([this]() -> std::string {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1000, 1000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
    Handle handle = -1;
    if (!files().create(dos_name("FULL.TXT"), handle).ok()) return "create failed";
    std::string block(4096, 'x');
    std::size_t written = 0;
    DosStatus status = files().write(handle, block.data(), block.size(), written);
    if (!status.ok()) return "first write: " + describe(status);
    if (written != 1000) return "first write stored " + std::to_string(written);
    status = files().write(handle, block.data(), 10, written);
    if (!status.ok()) return "second write: " + describe(status);
    if (written != 0) return "second write stored " + std::to_string(written);
    // The short write is kept as the host told it, for standard error.
    const HostFailure& told = files().last_failure();
    if (told.request != HostFailure::Request::kWrite || told.path != board_ / "full.txt" ||
        told.reason != std::strerror(EFBIG)) {
      return "told: " + told.path + ": " + told.reason;
    }
    files().close(handle);
    return "";
  });
  EXPECT_EQ(message, "");
  EXPECT_EQ(fs::file_size(board_ / "full.txt"), 1000u);
}

// Each failed request keeps the host path it tried and the host's reason: the host names
// found so far and the rest as written, where the lookup stopped. Requests that succeed
// leave the last failure as it is.
TEST_F(RealFileServicesTest, KeepsTheHostPathAndReasonOfTheLastFailure) {
  fs::create_directories(board_ / "Files/Area1");
  write_file(board_ / "Files/Area1/files.bbs", "x\r\n");
  write_file(board_ / "readme.txt", "x");
  ASSERT_EQ(::mkfifo((board_ / "Files/pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", board_ / "Files/null");
  const struct {
    DosName name;
    std::string path;  // below the board's root
    std::string reason;
  } cases[] = {
      {dos_name("FILES\\NOPE\\FILES.BBS"), "/Files/NOPE/FILES.BBS", std::strerror(ENOENT)},
      {dos_name("FILES\\AREA1\\NOPE.BBS"), "/Files/Area1/NOPE.BBS", std::strerror(ENOENT)},
      {dos_name("README.TXT\\FILES.BBS"), "/readme.txt", std::strerror(ENOTDIR)},
      {dos_name("FILES\\AREA1"), "/Files/Area1", std::strerror(EISDIR)},
      {dos_name("FILES\\PIPE"), "/Files/pipe", "a FIFO, not a file"},
      {dos_name("FILES\\NULL"), "/Files/null", "a character device, which is never read as a file"},
  };
  std::uint64_t failures = files().last_failure().number;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Handle handle = -1;
    EXPECT_FALSE(files().open(c.name, Access::kRead, Sharing::kCompatibility, handle).ok());
    const HostFailure& told = files().last_failure();
    EXPECT_EQ(told.number, ++failures);
    EXPECT_EQ(told.request, HostFailure::Request::kOpen);
    EXPECT_EQ(told.path, board_.path() + c.path);
    EXPECT_EQ(told.reason, c.reason);
    EXPECT_EQ(told.drive, 0);
  }
  EXPECT_EQ(open_and_read("FILES\\AREA1\\FILES.BBS"), "x\r\n");
  EXPECT_EQ(files().last_failure().number, failures) << "a success is no failure";
  EXPECT_EQ(files().last_failure().path, board_.path() + "/Files/null");

  Handle handle = -1;
  EXPECT_FALSE(files().create(dos_name("NOPE\\REPORT.TXT"), handle).ok());
  EXPECT_EQ(files().last_failure().request, HostFailure::Request::kCreate);
  EXPECT_EQ(files().last_failure().path, board_.path() + "/NOPE/REPORT.TXT");

  // A drive without a host directory has no host path; the drive is named instead.
  EXPECT_FALSE(
      files().open(dos_name("X.TXT", 'E'), Access::kRead, Sharing::kCompatibility, handle).ok());
  EXPECT_EQ(files().last_failure().path, "");
  EXPECT_EQ(files().last_failure().drive, 'E');
  EXPECT_EQ(files().drive_directory('E'), "");
  EXPECT_EQ(files().drive_directory('C'), board_.path());
}

// The free bytes of the file system holding the path.
std::int64_t free_bytes(const std::string& path) {
  struct statvfs status = {};
  if (::statvfs(path.c_str(), &status) != 0) return -1;
  return static_cast<std::int64_t>(status.f_bavail) * static_cast<std::int64_t>(status.f_frsize);
}

TEST(RealFileServicesReserve, SetsSpaceAsideOnASmallDiskAndGivesItBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDirectory mount_point;
  if (::mount("tmpfs", mount_point.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount_point.path()};
  const std::int64_t empty = free_bytes(mount_point.path());
  ASSERT_EQ(empty, 64 * 1024);

  DriveTable drives;
  drives.roots['R' - 'A'] = mount_point.path();
  RealFileServices files(drives);
  Handle handle = -1;
  ASSERT_TRUE(files.create(dos_name("REPORT.TXT", 'R'), handle).ok());
  std::size_t written = 0;
  ASSERT_TRUE(files.write(handle, "LINE\r\n", 6, written).ok());

  // Reserved space is taken from the disk; the file keeps its size.
  EXPECT_TRUE(files.reserve(handle, 6, 32 * 1024).ok());
  EXPECT_EQ(free_bytes(mount_point.path()), empty - 9 * 4096) << "the pages of bytes 0 to 32773";
  std::int64_t size = -1;
  ASSERT_TRUE(files.file_size(handle, size).ok());
  EXPECT_EQ(size, 6);
  // More than the disk holds is refused whole: nothing more is taken.
  const std::int64_t before_refusal = free_bytes(mount_point.path());
  EXPECT_FALSE(files.reserve(handle, 32 * 1024 + 6, 64 * 1024).ok());
  EXPECT_EQ(free_bytes(mount_point.path()), before_refusal);
  // Writes into reserved space take nothing more.
  const std::string block(8 * 1024, 'x');
  ASSERT_TRUE(files.write(handle, block.data(), block.size(), written).ok());
  EXPECT_EQ(written, block.size());
  EXPECT_EQ(free_bytes(mount_point.path()), before_refusal);
  // Giving back frees what lies beyond the end: the file's three pages stay.
  ASSERT_TRUE(files.give_back(handle).ok());
  EXPECT_EQ(free_bytes(mount_point.path()), empty - 3 * 4096);
  EXPECT_EQ(file_contents(mount_point / "report.txt"), "LINE\r\n" + block);
  EXPECT_TRUE(files.close(handle).ok());
}

TEST_F(RealFileServicesTest, NoReservationPastTheFileSizeLimit) {
  files();
  const std::string message = in_child([this]() -> std::string {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100000, 100000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
    Handle handle = -1;
    if (!files().create(dos_name("LIMITED.TXT"), handle).ok()) return "create failed";
    // Writes past the limit would be cut short in reserved space too.
    if (files().reserve(handle, 0, 200000).ok()) return "reserved past the limit";
    files().close(handle);
    return "";
  });
  EXPECT_EQ(message, "");
}

TEST_F(RealFileServicesTest, NoFreeHandleIsReportedAsSuch) {
  write_file(board_ / "files.bbs", "listed");
  write_file(board_ / "Later/files.bbs", "listed later");
  EXPECT_EQ(open_and_read("NOSUCH.TXT"), "error 2.0");  // the root directory is listed now
  std::string message = in_child([this]() -> std::string {
    int lowest_free = ::dup(0);
    if (lowest_free < 0) return "dup failed";
    ::close(lowest_free);
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return "getrlimit failed";
    struct rlimit none_left = {static_cast<rlim_t>(lowest_free), limit.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &none_left) != 0) return "setrlimit failed";
    std::string failures;
    Handle handle = -1;
    DosStatus status =
        files().open(dos_name("FILES.BBS"), Access::kRead, Sharing::kCompatibility, handle);
    if (describe(status) != "error 4.0") failures += "open: " + describe(status) + "; ";
    status = files().create(dos_name("NEW.TXT"), handle);
    if (describe(status) != "error 4.0") failures += "create: " + describe(status) + "; ";
    status = files().open(dos_name("LATER\\FILES.BBS"), Access::kRead, Sharing::kCompatibility,
                          handle);  // its directory cannot be listed
    if (describe(status) != "error 4.0") failures += "listing: " + describe(status) + "; ";
    // Once handles are free again, the directory is listed after all.
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return "setrlimit back failed";
    std::string later = open_and_read("LATER\\FILES.BBS");
    if (later != "listed later") failures += "after: " + later;
    return failures;
  });
  EXPECT_EQ(message, "");
}

TEST_F(RealFileServicesTest, RefusedPermissionIsAccessDenied) {
  fs::permissions(board_.path(), fs::perms::all);  // so that the unprivileged child gets in
  write_file(board_ / "secret.txt", "x");
  fs::permissions(board_ / "secret.txt", fs::perms::none);
  write_file(board_ / "Closed/files.bbs", "x");
  fs::permissions(board_ / "Closed", fs::perms::none);
  write_file(board_ / "Hidden/files.bbs", "found by name");  // searchable, not listable
  fs::permissions(board_ / "Hidden", fs::perms::owner_write | fs::perms::owner_exec |
                                         fs::perms::group_exec | fs::perms::others_exec);
  fs::create_directories(board_ / "ReadOnly");
  fs::permissions(board_ / "ReadOnly",
                  fs::perms::all &
                      ~(fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write));
  std::string message = in_child(
      [this]() -> std::string {
        std::string failures;
        auto expect = [&](const char* name, const std::string& got, const char* expected) {
          if (got != expected) failures += std::string(name) + ": " + got + "; ";
        };
        expect("SECRET.TXT", open_and_read("SECRET.TXT"), "error 5.0");
        expect("CLOSED\\FILES.BBS", open_and_read("CLOSED\\FILES.BBS"), "error 5.0");
        expect("HIDDEN\\FILES.BBS", open_and_read("HIDDEN\\FILES.BBS"), "found by name");
        expect("HIDDEN\\NOSUCH.TXT", open_and_read("HIDDEN\\NOSUCH.TXT"), "error 2.0");
        DosName climbing = dos_name("HIDDEN\\X\\HIDDEN\\FILES.BBS");
        climbing.parts[1] = {"..", ".."};  // never made by name completion, refused all the same
        expect("HIDDEN\\..\\HIDDEN\\FILES.BBS", open_and_read(climbing), "error 3.0");
        Handle handle = -1;
        expect("create READONLY\\NEW.TXT",
               describe(files().create(dos_name("READONLY\\NEW.TXT"), handle)), "error 5.0");
        return failures;
      },
      /*unprivileged=*/true);
  if (message.rfind("skip:", 0) == 0) GTEST_SKIP() << message;
  EXPECT_EQ(message, "");
}

// The contents of the file a DOS name finds through the given services, or the DOS status
// of the failure.
std::string read_through(RealFileServices& files, const DosName& name,
                         Sharing sharing = Sharing::kCompatibility) {
  Handle handle = -1;
  const DosStatus status = files.open(name, Access::kRead, sharing, handle);
  if (!status.ok()) return describe(status);
  char buffer[64];
  std::size_t got = 0;
  files.read(handle, buffer, sizeof buffer, got);
  files.close(handle);
  return std::string(buffer, got);
}

// "held" when the file opens for reading and writing with compatibility sharing, else the
// DOS status of the failure.
std::string open_for_writing(RealFileServices& files, const DosName& name) {
  Handle handle = -1;
  const DosStatus status = files.open(name, Access::kReadWrite, Sharing::kCompatibility, handle);
  if (!status.ok()) return describe(status);
  files.close(handle);
  return "held";
}

// "held" when the file opens for appending as the report does (compatibility sharing for a
// file then held) and takes the product's own lock, else the DOS status of the failure.
std::string open_and_hold(RealFileServices& files, const DosName& name) {
  Handle handle = -1;
  DosStatus status = files.open(name, Access::kReadWrite, Sharing::kCompatibilityThenHeld, handle);
  if (status.ok()) {
    status = files.lock(handle);
    files.close(handle);
  }
  return status.ok() ? "held" : describe(status);
}

// Each kind of lock another process holds when the run begins: with compatibility sharing,
// an exclusive one refuses every open, for reading (answered from the lock table of the
// moment) and for writing (the table read afresh). Deny-none sharing ignores it. The
// report's open and hold is refused by any flock lock, a shared one too.
TEST_F(RealFileServicesTest, ALockOfAnotherProcessRefusesCompatibilitySharing) {
  write_file(board_ / "files.bbs", "held");
  struct Case {
    LockHolder::Kind kind;
    const char* label;
    const char* compatibility;  // what an open with compatibility sharing gets
    const char* report;         // what the report's open and hold gets
  };
  static const Case kCases[] = {
      {LockHolder::Kind::kFcntlWrite, "fcntl write lock", "error 5.32", "error 5.32"},
      {LockHolder::Kind::kFlockExclusive, "flock LOCK_EX", "error 5.32", "error 5.32"},
      {LockHolder::Kind::kFcntlRead, "fcntl read lock", "held", "held"},
      {LockHolder::Kind::kFlockShared, "flock LOCK_SH", "held", "error 5.32"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    LockHolder holder(board_ / "files.bbs", c.kind);
    ASSERT_TRUE(holder.locked());
    RealFileServices run(drives_);  // a run that begins now
    for (int open = 0; open < 3; ++open) {
      EXPECT_EQ(read_through(run, dos_name("FILES.BBS"), Sharing::kCompatibility), c.compatibility);
      EXPECT_EQ(read_through(run, dos_name("FILES.BBS"), Sharing::kDenyNone), "held");
      EXPECT_EQ(open_for_writing(run, dos_name("FILES.BBS")), c.compatibility);
      EXPECT_EQ(open_and_hold(run, dos_name("FILES.BBS")), c.report);
    }
  }
}

// A lock taken or let go during the run: an open that writes (the report's too) sees it at
// once, one that only reads from the next read of the lock table on.
TEST_F(RealFileServicesTest, ALockTakenOrLetGoDuringTheRunIsSeenFromTheNextReadOfTheTable) {
  write_file(board_ / "files.bbs", "held");
  for (const LockHolder::Kind kind :
       {LockHolder::Kind::kFlockExclusive, LockHolder::Kind::kFcntlWrite}) {
    SCOPED_TRACE(kind == LockHolder::Kind::kFlockExclusive ? "flock LOCK_EX" : "fcntl write lock");
    RealFileServices run(drives_);
    ASSERT_EQ(read_through(run, dos_name("FILES.BBS")), "held");
    auto holder = std::make_unique<LockHolder>(board_ / "files.bbs", kind);
    ASSERT_TRUE(holder->locked());
    EXPECT_EQ(open_for_writing(run, dos_name("FILES.BBS")), "error 5.32");
    EXPECT_EQ(open_and_hold(run, dos_name("FILES.BBS")), "error 5.32");
    EXPECT_TRUE(test_support::wait_until(
        [&] { return read_through(run, dos_name("FILES.BBS")) == "error 5.32"; }));
    holder.reset();
    // Let go, it refuses no open: not the next one that reads either, although the table
    // read a moment ago still shows it (its file could be gone and its inode a new file's).
    EXPECT_EQ(read_through(run, dos_name("FILES.BBS")), "held");
    EXPECT_EQ(open_for_writing(run, dos_name("FILES.BBS")), "held");
    EXPECT_EQ(open_and_hold(run, dos_name("FILES.BBS")), "held");
    EXPECT_EQ(read_through(run, dos_name("FILES.BBS")), "held");
  }
}

TEST_F(RealFileServicesTest, TheProductTakesNoLockOfItsOwn) {
  write_file(board_ / "files.bbs", "");
  Handle handle = -1;
  ASSERT_TRUE(
      files().open(dos_name("FILES.BBS"), Access::kRead, Sharing::kCompatibility, handle).ok());
  std::string message = in_child([this]() -> std::string {
    int fd = ::open((board_ / "files.bbs").c_str(), O_RDWR);
    if (fd < 0) return "open failed";
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return "flock LOCK_EX refused";
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) != 0) return "fcntl write lock refused";
    return "";
  });
  EXPECT_EQ(message, "");
  files().close(handle);
}

// The product's own lock on its report: exclusive against every other process (another run
// meets it at step 580, a whole-run test), refused to a second handle, let go at the close,
// and never counted as another's when the same file is opened again with compatibility
// sharing.
TEST_F(RealFileServicesTest, TheReportLockIsExclusiveAndItsOwn) {
  write_file(board_ / "rep.txt", "old");
  Handle report = -1;
  ASSERT_TRUE(
      files().open(dos_name("REP.TXT"), Access::kReadWrite, Sharing::kCompatibility, report).ok());
  ASSERT_TRUE(files().lock(report).ok());
  EXPECT_EQ(open_and_read(dos_name("REP.TXT"), Sharing::kCompatibility), "old");

  // Another process meets it as a lock of its own: no lock of either kind is granted it.
  const std::string other_process = in_child([this]() -> std::string {
    const int fd = ::open((board_ / "rep.txt").c_str(), O_RDWR);
    if (fd < 0) return "open failed";
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return "a shared lock was granted";
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return "an exclusive lock was granted";
    return "";
  });
  EXPECT_EQ(other_process, "");
  // A second handle of this process is refused the lock as well.
  Handle second = -1;
  ASSERT_TRUE(
      files().open(dos_name("REP.TXT"), Access::kReadWrite, Sharing::kDenyNone, second).ok());
  EXPECT_EQ(describe(files().lock(second)), "error 5.32");
  files().close(second);

  ASSERT_TRUE(files().close(report).ok());
  const std::string after_close = in_child([this]() -> std::string {
    const int fd = ::open((board_ / "rep.txt").c_str(), O_RDWR);
    if (fd < 0) return "open failed";
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? "" : "lock refused";
  });
  EXPECT_EQ(after_close, "");
}

TEST_F(RealFileServicesTest, IdentityTellsTheSameFileThroughALink) {
  write_file(board_ / "rep.txt", "x");
  write_file(board_ / "other.txt", "y");
  std::filesystem::create_symlink(board_ / "rep.txt", board_ / "link.txt");
  FileIdentity seen[3];
  const char* const names[] = {"REP.TXT", "LINK.TXT", "OTHER.TXT"};
  for (int i = 0; i < 3; ++i) {
    Handle handle = -1;
    ASSERT_TRUE(
        files().open(dos_name(names[i]), Access::kRead, Sharing::kCompatibility, handle).ok());
    ASSERT_TRUE(files().identity(handle, seen[i]).ok());
    files().close(handle);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_NE(seen[0], seen[2]);
}

}  // namespace
}  // namespace fbwidth::platform

namespace fbwidth::platform {
namespace {

// The descriptors this process holds open now.
std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Every refusal that comes after the host has opened the entry (what it is, another
// process's lock) closes the descriptor again, for opens and creations alike.
TEST_F(RealFileServicesTest, RefusalsAfterTheHostOpenLeaveNoDescriptorOpen) {
  fs::create_directories(board_ / "folder");
  ASSERT_EQ(::mkfifo((board_ / "pipe").c_str(), 0666), 0);
  write_file(board_ / "held.bbs", "held");
  drives_.roots['D' - 'A'] = "/dev";
  LockHolder holder(board_ / "held.bbs", LockHolder::Kind::kFlockExclusive);
  ASSERT_TRUE(holder.locked());
  struct Case {
    const char* name;
    char drive;
    Access access;
    bool create;
    const char* expected;
  };
  static const Case kCases[] = {
      {"FOLDER", 'C', Access::kRead, false, "error 5.0"},
      {"PIPE", 'C', Access::kRead, false, "error 5.0"},
      {"PIPE", 'C', Access::kWrite, false, "error 5.0"},
      {"PIPE", 'C', Access::kReadWrite, true, "error 5.0"},
      {"ZERO", 'D', Access::kRead, false, "error 5.0"},
      {"HELD.BBS", 'C', Access::kRead, false, "error 5.32"},
      {"HELD.BBS", 'C', Access::kReadWrite, false, "error 5.32"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + (c.create ? " created" : " opened") + " with access " +
                 std::to_string(static_cast<int>(c.access)));
    // The first attempt may open what the services keep for the run (/proc/locks); none
    // after it leaves a descriptor behind.
    std::size_t before = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
      Handle handle = -1;
      const DosStatus status = c.create ? files().create(dos_name(c.name, c.drive), handle)
                                        : files().open(dos_name(c.name, c.drive), c.access,
                                                       Sharing::kCompatibility, handle);
      EXPECT_EQ(describe(status), c.expected);
      if (attempt == 0) before = open_descriptors();
    }
    EXPECT_EQ(open_descriptors(), before);
  }
  holder.let_go();
}

}  // namespace
}  // namespace fbwidth::platform
