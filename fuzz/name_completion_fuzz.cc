// SPDX-License-Identifier: MIT
// Name completion and the host lookup over arbitrary names, on a small board tree made
// once in a temporary directory (drive C its root, drive D its BBS directory, drive E an
// empty scratch directory where files may be created). Only a Failure may escape, and
// every file opened or created lies inside the drive's tree.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "failure/failure.h"
#include "files/channels.h"
#include "files/name_completion.h"
#include "fuzz_input.h"
#include "platform/drive_table.h"
#include "platform/real_file_services.h"

namespace {

namespace fs = std::filesystem;
using fbwidth::fuzz::check;
using fbwidth::platform::DosStatus;

struct Tree {
  std::string root;     // drive C, with its symbolic links resolved
  std::string bbs;      // drive D
  std::string scratch;  // drive E
};

Tree* tree = nullptr;

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void remove_tree() {
  if (tree == nullptr) return;
  std::error_code ignored;
  fs::remove_all(tree->root, ignored);
}

// The board the names are looked up in: letter cases mixed, names past 8.3, symbolic
// links (a loop, a dangling one, one inside the tree), a FIFO and a deep directory.
void make_tree() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/fbwidth-fuzz-tree-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) fbwidth::fuzz::finding("mkdtemp failed");
  tree = new Tree{fs::canonical(pattern).string(), "", ""};
  std::atexit(remove_tree);
  const fs::path root = tree->root;
  write_file(root / "BBS" / "SYSTEM.DEF", "");
  write_file(root / "BBS" / "system01.dat", std::string(130, 'x') + "C:\\FILES\\AREA7\\");
  write_file(root / "BBS" / "system100.bbs", "not SYSTEM10.BBS");
  write_file(root / "BBS" / "deep" / "er" / "est" / "file.txt", "deep\r\n");
  write_file(root / "Files" / "Area7" / "files.bbs", "A entry\r\n");
  write_file(root / "files" / "FILES.BBS", "other case\r\n");
  write_file(root / "LongBoardDir" / "readme.text", "long names\r\n");
  write_file(root / "a b" / "c d.txt", "blanks\r\n");
  write_file(root / "\xE9t\xE9" / "\x80.bbs", "high bytes\r\n");
  fs::create_directories(root / "scratch");
  fs::create_symlink("loop", root / "loop");
  fs::create_symlink("missing", root / "dangling");
  fs::create_symlink("BBS", root / "inward");
  if (::mkfifo((root / "fifo").c_str(), 0600) != 0) fbwidth::fuzz::finding("mkfifo failed");
  tree->bbs = (root / "BBS").string();
  tree->scratch = (root / "scratch").string();
}

// Whether an open handle's file lies inside a host directory.
bool inside(int handle, const std::string& directory) {
  const std::string link = "/proc/self/fd/" + std::to_string(handle);
  char target[4096];
  const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
  if (size < 0) return false;
  const std::string_view path(target, static_cast<std::size_t>(size));
  return path.size() > directory.size() && path.substr(0, directory.size()) == directory &&
         path[directory.size()] == '/';
}

void empty_scratch() {
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(tree->scratch, ignored)) {
    fs::remove_all(entry.path(), ignored);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  make_tree();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fbwidth::fuzz::Input input(data, size);
  const std::uint8_t flags = input.byte();
  const std::string_view name = input.bytes(300);

  fbwidth::platform::DriveTable drives;
  drives.roots[2] = tree->root;
  drives.roots[3] = tree->bbs;
  drives.roots[4] = tree->scratch;
  drives.current_drive = (flags & 1) != 0 ? 'D' : 'C';
  // The working directory inside drive C below its root, or outside every drive.
  drives.working_directory = (flags & 2) != 0 ? tree->root + "/Files/Area7" : "/";
  fbwidth::platform::RealFileServices files(drives);

  fbwidth::files::CompletedName completed;
  try {
    completed = fbwidth::files::complete_name(name, files);
  } catch (const fbwidth::failure::Failure&) {
    return 0;
  }
  check(completed.text.size() <= fbwidth::files::kLongestCompletedName,
        "a completed name longer than the limit");
  const std::string& drive_root = completed.name.drive == 'D'   ? tree->bbs
                                  : completed.name.drive == 'E' ? tree->scratch
                                                                : tree->root;

  fbwidth::platform::Handle handle = -1;
  const auto sharing = (flags & 4) != 0 ? fbwidth::platform::Sharing::kDenyNone
                                        : fbwidth::platform::Sharing::kCompatibility;
  if (files.open(completed.name, fbwidth::platform::Access::kRead, sharing, handle).ok()) {
    check(inside(handle, drive_root), "a file opened outside the drive's tree");
    char buffer[64];
    std::size_t got = 0;
    files.read(handle, buffer, sizeof buffer, got);
    files.close(handle);
  }
  if (completed.name.drive == 'E' && (flags & 8) != 0) {
    if (files.create(completed.name, handle).ok()) {
      check(inside(handle, tree->scratch), "a file created outside the scratch drive");
      files.close(handle);
    }
  }

  // The same name through a channel, as the run opens it.
  fbwidth::files::Channels channels(files);
  try {
    if (completed.name.drive == 'E' && (flags & 16) != 0) {
      channels.open("A", 3, name);
      channels.write(3, "line");
      channels.write_line_end(3);
      channels.close(3);
    } else {
      channels.open("I", 1, name);
      if (!channels.end_of_file(1)) channels.read_line(1);
      channels.close(1);
    }
  } catch (const fbwidth::failure::Failure&) {
  }
  if (completed.name.drive == 'E') empty_scratch();
  return 0;
}
