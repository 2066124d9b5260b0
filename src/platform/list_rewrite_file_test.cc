// SPDX-License-Identifier: MIT
#include "platform/list_rewrite_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/lock_holder.h"

namespace fbwidth::platform {
namespace {

namespace fs = std::filesystem;
using test_support::LockHolder;

// The tests run list rewrites on real files below /tmp and judge them by the answer, the bytes and
// the names left behind. A scratch directory is filled, the list is opened and replaced, either in
// one step by rewrite() or in two with something happening in between, and the directory is read
// back. Another user and a kill are played by forked children, a full disk by a mounted tmpfs.
// Tests that cannot do without root skip themselves when they lack it.
constexpr uid_t kNobody = 65534;

// A directory of its own for one test, removed with what it holds afterwards.
class Directory {
 public:
  Directory() {
    // mkdtemp() writes the chosen name over the X's, so the pattern has to be a writable array.
    // The directory it makes has mode 0700, which a test that enters it as another user must widen
    // first.
    char pattern[] = "/tmp/fbwidth-rewrite-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    path_ = pattern;
  }
  ~Directory() {
    // The error_code form of remove_all() is taken because a destructor must not throw. The mode
    // is put back first, since names can only be removed from a directory its owner may write and
    // search.
    std::error_code ignored;
    ::chmod(path_.c_str(), 0700);
    fs::remove_all(path_, ignored);
  }
  // A copy would remove the same directory a second time, possibly while the other object is still
  // in use.
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

  // The names in the directory.
  std::set<std::string> names() const {
    // Names with a leading dot are listed too, so backups and temporary files count in every
    // comparison; only "." and ".." are left out. The set makes the host's listing order
    // irrelevant.
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(path_)) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes) {
  // The unnamed stream is closed at the end of this statement, so the bytes have reached the file
  // before the caller goes on. An existing file is emptied and keeps its inode.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened reads as an empty string instead of failing. The refusal tests
  // rely on this when they compare files that exist only in some of their cases.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The two lists differ in length, 28 bytes against 35, so neither can be taken for a cut-off form
// of the other.
const std::string kOld = "A.ZIP one two\r\nB.ZIP three\r\n";
const std::string kNew = "A.ZIP one\r\n      two\r\nB.ZIP three\r\n";

// Opens and replaces the list in one go, as the fix does.
RewriteAnswer rewrite(const std::string& path, const std::string& bytes,
                      RewriteRequest request = {}) {
  // A new ListFile for each call means nothing read earlier is reused. The refusal handed back may
  // come from open() or from replace(); callers of this helper do not learn which.
  ListFile list;
  RewriteAnswer answer = list.open(path, true);
  if (!answer.ok()) return answer;
  return list.replace(bytes, request);
}

TEST(ListFileTest, ReplacesTheListAndKeepsTheOldOneAsItsBackup) {
  Directory directory;
  const std::string list = directory / "FILES.BBS";
  write_file(list, kOld);
  ::chmod(list.c_str(), 0640);
  // Only root may give a file away. With root the list belongs to another user than the one
  // rewriting it, so the owner checks below need a real handover; otherwise they compare the
  // running user with itself.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(list.c_str(), kNobody, kNobody), 0);
  }
  struct stat before;
  ASSERT_EQ(::stat(list.c_str(), &before), 0);

  ListFile file;
  ASSERT_TRUE(file.open(list, true).ok());
  EXPECT_EQ(file.bytes(), kOld);
  const RewriteAnswer answer = file.replace(kNew, {});
  ASSERT_TRUE(answer.ok()) << answer.reason;

  EXPECT_EQ(read_file(list), kNew);
  EXPECT_EQ(file.backup_path(), directory / ".FILES.BBS.fbwidth-backup");
  EXPECT_EQ(read_file(file.backup_path()), kOld);
  EXPECT_EQ(directory.names(), (std::set<std::string>{"FILES.BBS", ".FILES.BBS.fbwidth-backup"}));
  struct stat after;
  ASSERT_EQ(::stat(list.c_str(), &after), 0);
  // A new inode number shows that another file took the name, rather than the old file being
  // overwritten. The link count of 1 shows that the backup is not a second name of the new list.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 1u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);

  // The next rewrite replaces the backup with the list as it was before it.
  ASSERT_TRUE(rewrite(list, "A.ZIP\r\n").ok());
  EXPECT_EQ(read_file(directory / ".FILES.BBS.fbwidth-backup"), kNew);
}

TEST(ListFileTest, WithoutBackupNothingButTheListStays) {
  Directory directory;
  write_file(directory / "files.bbs", kOld);
  ASSERT_TRUE(rewrite(directory / "files.bbs", kNew, {.keep_backup = false}).ok());
  EXPECT_EQ(read_file(directory / "files.bbs"), kNew);
  // Comparing the whole set of names rules out a leftover temporary file as well as a backup.
  EXPECT_EQ(directory.names(), std::set<std::string>{"files.bbs"});
}

TEST(ListFileTest, ARelativePathIsTakenFromTheWorkingDirectory) {
  Directory directory;
  write_file(directory / "FILES.BBS", kOld);
  // The working directory belongs to the whole process. It is put back before the assertion, which
  // would leave the test at once on failure and strand later tests in a removed directory.
  const fs::path before = fs::current_path();
  fs::current_path(directory.path());
  const RewriteAnswer answer = rewrite("FILES.BBS", kNew);
  fs::current_path(before);
  ASSERT_TRUE(answer.ok()) << answer.reason;
  EXPECT_EQ(read_file(directory / "FILES.BBS"), kNew);
}

TEST(ListFileTest, ListsThatAreNotWritten) {
  struct Case {
    const char* what;
    std::function<void(const Directory&)> make;  // makes FILES.BBS (or what stands there)
    std::string path;                            // below the directory
    RewriteRefusal refusal;
  };
  const Case cases[] = {
      {"a symbolic link",
       [](const Directory& d) {
         write_file(d / "real.bbs", kOld);
         // The link's target is relative, so it resolves within the scratch directory and the list
         // behind it really exists; the refusal is due to the link and not to a missing file.
         fs::create_symlink("real.bbs", d / "FILES.BBS");
       },
       "FILES.BBS", RewriteRefusal::kSymbolicLink},
      {"a directory that is a symbolic link",
       [](const Directory& d) {
         // Here the list itself is a plain file and only the directory above it is reached by a
         // link, so a check of the last path part alone would miss it.
         fs::create_directory(d / "real");
         write_file(d / "real/FILES.BBS", kOld);
         fs::create_directory_symlink("real", d / "area");
       },
       "area/FILES.BBS", RewriteRefusal::kSymbolicLink},
      {"other hard links",
       [](const Directory& d) {
         write_file(d / "FILES.BBS", kOld);
         fs::create_hard_link(d / "FILES.BBS", d / "other.bbs");
       },
       "FILES.BBS", RewriteRefusal::kHardLinks},
      {"a FIFO", [](const Directory& d) { ::mkfifo((d / "FILES.BBS").c_str(), 0644); }, "FILES.BBS",
       RewriteRefusal::kNotRegular},
      {"a directory", [](const Directory& d) { fs::create_directory(d / "FILES.BBS"); },
       "FILES.BBS", RewriteRefusal::kNotRegular},
      {"missing", [](const Directory&) {}, "FILES.BBS", RewriteRefusal::kCannotRead},
      {"in a missing directory", [](const Directory&) {}, "none/FILES.BBS",
       RewriteRefusal::kCannotRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Directory directory;
    c.make(directory);
    // The state is recorded after the case was built and before the rewrite, so a refused list
    // must leave the same names and the same bytes in the files a link could lead to.
    const std::set<std::string> names = directory.names();
    const std::string others =
        read_file(directory / "real.bbs") + read_file(directory / "real/FILES.BBS");
    const RewriteAnswer answer = rewrite(directory / c.path, kNew);
    EXPECT_EQ(answer.refusal, c.refusal) << answer.reason;
    EXPECT_FALSE(answer.reason.empty());
    EXPECT_EQ(directory.names(), names);
    EXPECT_EQ(read_file(directory / "real.bbs") + read_file(directory / "real/FILES.BBS"), others);
  }
}

TEST(ListFileTest, AListChangedAfterItWasReadIsNotWritten) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
  };
  const Case cases[] = {
      {"grown", [](const std::string& list) { std::ofstream(list, std::ios::app) << "C\r\n"; }},
      {"the same size, a later time",
       [](const std::string& list) {
         // UTIME_OMIT leaves the access time alone and only the modification time is set, to 12345
         // seconds and 678 nanoseconds. Size, bytes and inode stay equal, so the time is what must
         // give the change away.
         const struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
         ::utimensat(AT_FDCWD, list.c_str(), times, 0);
       }},
      {"another file renamed over it",
       [](const std::string& list) {
         // The replacement holds the very bytes that were read, so comparing contents or sizes
         // would find no difference; the file's identity is what changed.
         write_file(list + ".new", kOld);
         fs::rename(list + ".new", list);
       }},
      {"gone", [](const std::string& list) { fs::remove(list); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Directory directory;
    const std::string list = directory / "FILES.BBS";
    write_file(list, kOld);
    ListFile file;
    // The list is opened before the change and replaced after it, so the refusal has to come from
    // replace() comparing against what open() saw.
    ASSERT_TRUE(file.open(list, true).ok());
    c.change(list);
    const std::set<std::string> names = directory.names();
    // For the removed list this is an empty string and the set of names is empty, so the checks
    // below also prove that replace() does not bring a deleted list back.
    const std::string bytes = read_file(list);
    const RewriteAnswer answer = file.replace(kNew, {});
    EXPECT_EQ(answer.refusal, RewriteRefusal::kChanged) << answer.reason;
    EXPECT_EQ(directory.names(), names);
    EXPECT_EQ(read_file(list), bytes);
  }
}

TEST(ListFileTest, AListAnotherProgramHoldsIsNotWritten) {
  Directory directory;
  const std::string list = directory / "FILES.BBS";
  write_file(list, kOld);
  ListFile file;
  ASSERT_TRUE(file.open(list, true).ok());
  {
    // Taken after the list was read: the question is asked afresh at the rewrite.
    LockHolder holder(list, LockHolder::Kind::kFlockExclusive);
    ASSERT_TRUE(holder.locked());
    const RewriteAnswer answer = file.replace(kNew, {});
    EXPECT_EQ(answer.refusal, RewriteRefusal::kHeld) << answer.reason;
    EXPECT_EQ(read_file(list), kOld);
    EXPECT_EQ(directory.names(), std::set<std::string>{"FILES.BBS"});
  }
  // A reader's shared lock keeps no one out: the reader keeps the old file.
  LockHolder reader(list, LockHolder::Kind::kFlockShared);
  ASSERT_TRUE(reader.locked());
  // The same ListFile that was refused above succeeds now without being opened again: a refusal
  // for a held lock leaves it usable as long as the list is unchanged.
  EXPECT_TRUE(file.replace(kNew, {}).ok());
}

// Runs the body in a child process as the user nobody; its message, empty when it passed,
// "skip: ..." when the test cannot run so.
std::string as_nobody(const std::function<std::string()>& body) {
  // A process that has given up root cannot take it back, so the change of user happens in a child
  // and the test itself stays root. Root is needed because only it may become another user.
  if (::geteuid() != 0) return "skip: the test needs root to run a child as another user";
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    // The group has to be changed before the user: once the user is no longer root, setgid() to a
    // foreign group is refused.
    std::string message =
        ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ? "skip: cannot become nobody" : body();
    // The child leaves by _exit() so that no destructor runs in it; a return into the test would
    // remove the directory the parent still uses. Exit code 2 reaches the parent as an abnormal
    // end.
    if (!message.empty() && ::write(channel[1], message.data(), message.size()) < 0) _exit(2);
    _exit(0);
  }
  ::close(channel[1]);
  std::string message;
  char buffer[256];
  // The end of the pipe is seen only when no write end is open, which is why the parent closed its
  // own before this loop. Reading comes before waitpid(), so a child with a long message cannot
  // block on a full pipe.
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
    message.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) message += " (the child ended abnormally)";
  return message;
}

TEST(ListFileTest, AReadOnlyDirectoryOrListIsNotWritten) {
  Directory directory;
  ::chmod(directory.path().c_str(), 0755);
  fs::create_directory(directory / "area");
  // The list gets mode 0666 and its directory 0555, so nobody may write the list's bytes but
  // cannot make or rename names beside it. The directory is closed last, after the file is in it.
  write_file(directory / "area/FILES.BBS", kOld);
  ::chmod((directory / "area/FILES.BBS").c_str(), 0666);
  ::chmod((directory / "area").c_str(), 0555);
  write_file(directory / "OWN.BBS", kOld);
  ::chmod((directory / "OWN.BBS").c_str(), 0444);
  // The body returns its findings as text, because a failed expectation inside the child would be
  // recorded in the child's memory and lost with it.
  const std::string message = as_nobody([&] {
    std::string failures;
    const RewriteAnswer in_directory = rewrite(directory / "area/FILES.BBS", kNew);
    if (in_directory.refusal != RewriteRefusal::kReadOnly) {
      failures += "read-only directory: " + in_directory.reason + "; ";
    }
    const RewriteAnswer list = rewrite(directory / "OWN.BBS", kNew);
    if (list.refusal != RewriteRefusal::kReadOnly) failures += "read-only list: " + list.reason;
    return failures;
  });
  if (message.starts_with("skip:")) GTEST_SKIP() << message;
  EXPECT_EQ(message, "");
  EXPECT_EQ(read_file(directory / "area/FILES.BBS"), kOld);
  EXPECT_EQ(read_file(directory / "OWN.BBS"), kOld);
  EXPECT_EQ(directory.names(), (std::set<std::string>{"area", "OWN.BBS"}));
}

TEST(ListFileTest, NamesPlantedByAnotherUserAreNeverWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting as another user needs root";
  Directory directory;
  // The victim lies in a directory of its own, so it does not count among the names compared at
  // the end.
  Directory outside;
  const std::string victim = outside / "victim";
  write_file(victim, "untouched");
  const std::string list = directory / "FILES.BBS";
  write_file(list, kOld);
  // A symbolic link at the backup's name and at names of the temporary files' form, each
  // the other user's; and a file of that user's of that form.
  const auto plant_link = [&](const std::string& name) {
    fs::create_symlink(victim, directory / name);
    // lchown() changes the link itself; chown() would follow it and hand over the victim instead.
    ASSERT_EQ(::lchown((directory / name).c_str(), kNobody, kNobody), 0);
  };
  plant_link(".FILES.BBS.fbwidth-backup");
  // The 20 names end in eleven a's and one more letter, from a (at = 0) to t (at = 19), twelve
  // characters in all.
  for (int at = 0; at < 20; ++at)
    plant_link(".FILES.BBS.fbwidth-temp-" + std::string(11, 'a') + char('a' + at));
  write_file(directory / ".FILES.BBS.fbwidth-temp-zzzzzzzzzzzz", "theirs");
  ASSERT_EQ(::chown((directory / ".FILES.BBS.fbwidth-temp-zzzzzzzzzzzz").c_str(), kNobody, kNobody),
            0);

  const RewriteAnswer answer = rewrite(list, kNew);
  ASSERT_TRUE(answer.ok()) << answer.reason;
  EXPECT_EQ(read_file(victim), "untouched");
  EXPECT_EQ(read_file(list), kNew);
  // The backup's link was replaced by the backup itself, not followed.
  EXPECT_FALSE(fs::is_symlink(directory / ".FILES.BBS.fbwidth-backup"));
  EXPECT_EQ(read_file(directory / ".FILES.BBS.fbwidth-backup"), kOld);
  // What the other user planted otherwise stays as it was.
  EXPECT_EQ(read_file(directory / ".FILES.BBS.fbwidth-temp-zzzzzzzzzzzz"), "theirs");
  // The list and its backup make 2, the planted links 20 and the other user's file 1, so 23 names:
  // clearing leftovers spares files of the right form that belong to someone else.
  EXPECT_EQ(directory.names().size(), 2u + 20u + 1u);
}

TEST(ListFileTest, TheTemporaryFilesOfAStoppedRewriteGoAtTheNextOne) {
  Directory directory;
  const std::string list = directory / "FILES.BBS";
  write_file(list, kOld);
  // What a rewrite killed before its rename leaves: its new file, and the backup made as a
  // second name of the list.
  write_file(directory / ".FILES.BBS.fbwidth-temp-0123456789ab", "half");
  // The list now has two links, which would be refused as kHardLinks if the second name were not
  // its own backup.
  fs::create_hard_link(list, directory / ".FILES.BBS.fbwidth-backup");
  ListFile seen;
  EXPECT_TRUE(seen.open(list, false).ok());  // the backup's link is no other's link
  EXPECT_EQ(directory.names().size(), 3u);   // nothing removed without a rewrite
  ASSERT_TRUE(rewrite(list, kNew).ok());
  EXPECT_EQ(directory.names(), (std::set<std::string>{"FILES.BBS", ".FILES.BBS.fbwidth-backup"}));
  EXPECT_EQ(read_file(directory / ".FILES.BBS.fbwidth-backup"), kOld);
}

// A tmpfs of a few pages mounted for a test, for a disk that is full after a known size.
class SmallDisk {
 public:
  SmallDisk(const std::string& path, std::size_t bytes) : path_(path) {
    // create_directory() accepts a directory that is already there, so one mount point serves disk
    // after disk. A failed mount is only recorded; the caller asks mounted() and skips.
    fs::create_directory(path_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even while something still uses it. This has to
    // happen before the enclosing Directory is removed, which holds because the disk is declared
    // after it.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST(ListFileTest, AFullDiskLeavesTheOldListWhole) {
  const long page = ::sysconf(_SC_PAGESIZE);
  // The old list takes 3 pages, the new one 4.
  const std::string old_bytes = std::string(3 * page - 2, 'x') + "\r\n";
  const std::string new_bytes = std::string(4 * page - 2, 'y') + "\r\n";
  Directory directory;
  bool replaced = false;
  // The disk grows by a page per round until a rewrite succeeds. Old and new list together need 3
  // + 4 = 7 pages, so smaller disks must fail at different points and 10 leave room to spare.
  for (long pages = 1; pages <= 10 && !replaced; ++pages) {
    SCOPED_TRACE(std::to_string(pages) + " pages");
    SmallDisk disk(directory / "disk", static_cast<std::size_t>(pages * page));
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string list = directory / "disk/FILES.BBS";
    // On a disk of 1 or 2 pages the old list is cut to fit, so it fills the disk exactly and the
    // rewrite starts with no free page.
    write_file(list, old_bytes.substr(0, std::min<std::size_t>(old_bytes.size(), pages * page)));
    const std::string before = read_file(list);
    const RewriteAnswer answer = rewrite(list, new_bytes);
    const std::set<std::string> names = [&] {
      std::set<std::string> found;
      for (const auto& entry : fs::directory_iterator(directory / "disk")) {
        found.insert(entry.path().filename().string());
      }
      return found;
    }();
    if (answer.ok()) {
      replaced = true;
      EXPECT_EQ(read_file(list), new_bytes);
      EXPECT_EQ(names, (std::set<std::string>{"FILES.BBS", ".FILES.BBS.fbwidth-backup"}));
    } else {
      EXPECT_EQ(answer.refusal, RewriteRefusal::kDiskFull) << answer.reason;
      EXPECT_EQ(read_file(list), before);
      // Neither a temporary file nor a backup may remain after the failure, as either would go on
      // taking space or names on the full disk.
      EXPECT_EQ(names, std::set<std::string>{"FILES.BBS"});
    }
  }
  // Without this the test would also pass if the rewrite failed in every round.
  EXPECT_TRUE(replaced);
}

TEST(ListFileTest, AKillAtAnyMomentLeavesTheOldListOrTheWholeNewOne) {
  Directory directory;
  const std::string list = directory / "FILES.BBS";
  // The lists are 200002 and 300002 bytes of different letters, so a partly written or mixed list
  // equals neither.
  const std::string first = std::string(200000, 'a') + "\r\n";
  const std::string second = std::string(300000, 'b') + "\r\n";
  write_file(list, first);
  // The fixed seed repeats the same delays, each from 0 to 19999 microseconds; where in a rewrite
  // the kill lands still depends on the machine.
  std::mt19937 random(27);
  for (int round = 0; round < 60; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      // Rewrites the list back and forth until it is killed.
      ::close(ready[0]);
      if (::write(ready[1], "r", 1) != 1) _exit(1);
      for (;;) {
        ListFile file;
        if (!file.open(list, true).ok()) _exit(1);
        // The child goes by what the list holds now, so it carries on from whichever state the
        // last kill left. Any refusal ends it with code 1, which the parent tells apart from a
        // kill.
        if (!file.replace(file.bytes() == first ? second : first, {}).ok()) _exit(1);
      }
    }
    ::close(ready[1]);
    char started;
    // Waiting for this byte makes the delay count from a running child, not from the fork. A child
    // that died before sending it gives a read of 0 and fails the assertion instead of hanging.
    ASSERT_EQ(::read(ready[0], &started, 1), 1);
    ::close(ready[0]);
    // A random moment within a few rewrites.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the rewriting child ended by itself";
    // The list is read only after waitpid() has returned, when the child can no longer change it.
    const std::string bytes = read_file(list);
    ASSERT_TRUE(bytes == first || bytes == second) << "a list of " << bytes.size() << " bytes";
  }
  // The next rewrite leaves nothing of the stopped ones behind.
  ASSERT_TRUE(rewrite(list, first).ok());
  EXPECT_EQ(directory.names(), (std::set<std::string>{"FILES.BBS", ".FILES.BBS.fbwidth-backup"}));
}

}  // namespace
}  // namespace fbwidth::platform
