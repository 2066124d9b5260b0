// SPDX-License-Identifier: MIT
#include "platform/host_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fbwidth::platform {
namespace {

namespace fs = std::filesystem;

// Builds a directory, a file, a link and a fifo under a fresh temporary root, then checks the kind
// and the reason host_path_kind gives for each, and for two paths that do not exist.
TEST(HostPath, TellsDirectoriesFilesAndTheRest) {
  char pattern[] = "/tmp/fbwidth-host-path-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  // Copied only now, since mkdtemp writes the chosen letters over the X's in place.
  const std::string root = pattern;
  fs::create_directory(root + "/board");
  std::ofstream(root + "/files.bbs") << "A\r\n";
  fs::create_symlink(root + "/files.bbs", root + "/link.bbs");
  ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);

  // Both missing paths give kMissing; only the reason tells an absent name from one looked for
  // beneath a regular file.
  const struct {
    std::string path;
    HostPathKind kind;
    std::string reason;
  } cases[] = {
      {root + "/board", HostPathKind::kDirectory, ""},
      {root + "/files.bbs", HostPathKind::kRegularFile, ""},
      {root + "/link.bbs", HostPathKind::kRegularFile, ""},
      {root + "/fifo", HostPathKind::kOther, "neither a directory nor a regular file"},
      {root + "/none", HostPathKind::kMissing, "No such file or directory"},
      {root + "/files.bbs/x", HostPathKind::kMissing, "Not a directory"},
  };
  for (const auto& c : cases) {
    // Empty for each case, so an expected "" shows that nothing was written.
    std::string reason;
    EXPECT_EQ(host_path_kind(c.path, reason), c.kind) << c.path;
    EXPECT_EQ(reason, c.reason) << c.path;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace fbwidth::platform
