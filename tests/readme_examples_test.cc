// SPDX-License-Identifier: MIT
// The README's examples, each command taken from the README itself and run as written on a
// board laid out as the README says (its configuration in /srv/bbs/BBS, its areas below
// /srv/bbs/FILES, the example board's lists), with /srv/bbs and /tmp put below a directory
// of the test's own, `fbwidth` the built binary and `mail` a stand-in that keeps what it
// is given.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board.h"

namespace fbwidth::testing {
namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The README's example lines (indented by four blanks) that hold the text.
std::vector<std::string> readme_examples(const std::string& holding) {
  std::istringstream readme(read_file(std::string(FBWIDTH_SOURCE_DIR) + "/README.md"));
  std::vector<std::string> found;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("    ", 0) == 0 && line.find(holding) != std::string::npos) {
      found.push_back(line.substr(4));
    }
  }
  return found;
}

// The one README example that holds the text.
std::string readme_example(const std::string& holding) {
  const std::vector<std::string> found = readme_examples(holding);
  EXPECT_EQ(found.size(), 1u) << "README examples holding " << holding;
  return found.empty() ? "" : found.front();
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

// A host of the test's own: /srv/bbs holds the example board, `fbwidth` and `mail` are on
// the PATH, and a command is run by a shell with the README's paths put below it.
class ReadmeHost {
 public:
  ReadmeHost() {
    const std::string examples = std::string(FBWIDTH_SOURCE_DIR) + "/examples/board";
    fs::create_directories(path("/srv/bbs"));
    fs::copy(examples, path("/srv/bbs"), fs::copy_options::recursive);
    fs::create_directories(path("/tmp"));
    fs::create_directories(path("/bin"));
    fs::create_symlink(fbwidth_binary(), path("/bin/fbwidth"));
    std::ofstream mail(path("/bin/mail"));
    mail << "#!/bin/sh\nprintf '%s\\n' \"$@\" >'" << path("/mail.args") << "'\ncat >'"
         << path("/mail.body") << "'\n";
    mail.close();
    fs::permissions(path("/bin/mail"), fs::perms::owner_all);
  }

  // The host path that stands for a path of the README.
  std::string path(const std::string& readme_path) const { return board_.root() + readme_path; }

  // The README's command with its paths put below the test's directory, run by the shell
  // (bash, or sh as cron runs it) in that directory with no drive given; its exit status.
  int run(std::string command, const std::string& shell = "bash") const {
    // The package's example board is the source tree's, whose path is put in last: the
    // source tree may itself lie below /tmp.
    replace_all(command, "/usr/share/doc/fbwidth/examples", "\x03");
    // Each README path once: the test's directory lies below /tmp itself.
    replace_all(command, "/srv/", "\x01srv/");
    replace_all(command, "/tmp/", "\x01tmp/");
    replace_all(command, "\x01", board_.root() + "/");
    replace_all(command, "\x03", std::string(FBWIDTH_SOURCE_DIR) + "/examples");
    // What the test puts into the command besides the README's text: below the test's
    // directory already.
    replace_all(command, "\x02", board_.root());
    std::ofstream script(path("/command.sh"));
    script << command << "\n";
    script.close();
    const std::string line = "cd '" + board_.root() + "' && env -u FBWIDTH_DRIVE_C PATH='" +
                             path("/bin") + ":/usr/bin:/bin' " + shell + " '" +
                             path("/command.sh") + "' 2>'" + path("/errors.txt") + "'";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string errors() const { return read_file(path("/errors.txt")); }
  std::string read(const std::string& readme_path) const { return read_file(path(readme_path)); }

 private:
  Board board_;
};

// The example board's long entries, as the list form lists them on the README's layout.
const std::vector<std::string> kExampleEntries = {"FILES/GAMES/FILES.BBS:",
                                                  "FILES/UTILS/FILES.BBS:"};

TEST(ReadmeExamples, TheExampleBoardIsScannedAsTheReadmeSays) {
  ReadmeHost host;
  const std::vector<std::string> commands = readme_examples("/tmp/board");
  ASSERT_EQ(commands.size(), 2u);
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    EXPECT_EQ(host.run(command + " >/dev/null"), 0) << host.errors();
  }
  EXPECT_NE(host.read("/tmp/board/report.txt").find("Processing area:"), std::string::npos);
}

TEST(ReadmeExamples, TheCronLineMailsTheLongEntries) {
  ReadmeHost host;
  std::string cron_line = readme_example("fbwidth --list /srv/bbs/BBS >/tmp/fbwidth.list");
  // The five time fields before the command.
  for (int field = 0; field < 5; ++field) cron_line.erase(0, cron_line.find(' ') + 1);
  EXPECT_EQ(host.run(cron_line, "sh"), 0) << host.errors();
  // The example board's area 5 names a directory that is not there: status 2, its entries
  // mailed all the same.
  EXPECT_EQ(host.read("/mail.args"), "-s\nFILES.BBS: long entries (status 2)\nsysop\n");
  const std::string body = host.read("/mail.body");
  for (const std::string& list : kExampleEntries) {
    EXPECT_NE(body.find(host.path("/srv/bbs/") + list), std::string::npos) << body;
  }
  // Drive C found for the board, and the area without a list told, on standard error only.
  EXPECT_NE(host.errors().find("fbwidth: drive C: is taken to be " + host.path("/srv/bbs")),
            std::string::npos)
      << host.errors();
  EXPECT_EQ(body.find("fbwidth:"), std::string::npos) << body;
}

TEST(ReadmeExamples, TheVimLineJumpsToEveryLongEntry) {
  if (std::system("command -v vim >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "vim is not installed (scripts/install-deps test installs it)";
  }
  ReadmeHost host;
  std::string vim_line = readme_example("vim -q <(fbwidth --list /srv/bbs/BBS)");
  // vim without a terminal: the quickfix list it read written out, then the end.
  const std::string script =
      "call writefile(map(getqflist(), {_, e -> printf('%d|%s|%d|%d', e.valid, "
      "bufname(e.bufnr), e.lnum, e.col)}), '" +
      host.path("/quickfix.txt") + "')\nqall!\n";
  std::ofstream(host.path("/read.vim")) << script;
  replace_all(vim_line, "vim -q", "vim -es -u NONE -i NONE -N -S '\x02/read.vim' -q");
  EXPECT_EQ(host.run(vim_line + " </dev/null >/dev/null"), 0) << host.errors();
  const std::string quickfix = host.read("/quickfix.txt");
  EXPECT_EQ(std::count(quickfix.begin(), quickfix.end(), '\n'), 3) << quickfix;
  std::istringstream entries(quickfix);
  for (std::string entry; std::getline(entries, entry);) {
    // The list's name as vim shows it: relative to the working directory.
    EXPECT_EQ(entry.rfind("1|srv/bbs/FILES/", 0), 0u) << entry;
  }
}

}  // namespace
}  // namespace fbwidth::testing
