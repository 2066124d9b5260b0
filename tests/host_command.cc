// SPDX-License-Identifier: MIT
#include "host_command.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace fbwidth::testing {

bool program_available(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path == nullptr ? "/usr/bin:/bin" : path;
  std::size_t start = 0;
  // The bound is <= so that an empty last entry still counts: for "/bin:" start reaches 5, the
  // string's size, and the loop tries "." once more, since an empty PATH entry means the current
  // directory.
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    const std::string directory = directories.substr(start, end - start);
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

CommandResult run_command(const std::vector<std::string>& argv) {
  int out_pipe[2];
  int error_pipe[2];
  if (pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  if (pipe(error_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(out_pipe[1], 1);
    dup2(error_pipe[1], 2);
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(error_pipe[0]);
    close(error_pipe[1]);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    // A test run from inside tmux still starts a server of its own, and the server keeps
    // the pane's UTF-8 as UTF-8 whatever the test's locale.
    unsetenv("TMUX");
    setenv("LC_ALL", "C.UTF-8", 1);
    // execvp takes pointers to writable chars, so they point into this copy, which must stay
    // unchanged until the exec.
    std::vector<std::string> storage = argv;
    std::vector<char*> arguments;
    for (std::string& argument : storage) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    // Reached only when the exec fails; _exit skips the exit handlers and stdio buffers inherited
    // from the parent, and 127 is the shell's status for a command not found.
    _exit(127);
  }
  // While the parent held a write end, read would never report end of file and the loop below
  // would not finish.
  close(out_pipe[1]);
  close(error_pipe[1]);
  CommandResult result;
  struct pollfd streams[2] = {{out_pipe[0], POLLIN, 0}, {error_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  int open_streams = 2;
  // Both pipes are drained together, as a child blocked on one full pipe would never close the
  // other.
  while (open_streams > 0) {
    if (poll(streams, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(streams[i].fd);
        // poll ignores a negative descriptor, so the finished stream drops out while the other
        // goes on.
        streams[i].fd = -1;
        --open_streams;
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A death by signal is reported as shells do: SIGKILL, 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace fbwidth::testing
