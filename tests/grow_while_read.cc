// SPDX-License-Identifier: MIT
// Runs a program under ptrace and, right after the program's first read of a file has
// returned bytes, appends more bytes to that file, then lets the program go on untraced:
// the file grows, through another process, between two of the program's reads of it.
//
//     grow_while_read FILE GROWTH PROGRAM [ARGUMENT...]
//
// GROWTH is a file holding the bytes appended. The exit status is the program's (ended by
// a signal, the same signal ends this one); 119 when the program cannot be traced here.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr int kCannotTrace = 119;

// The host path a descriptor of the process reaches.
std::string path_of(pid_t pid, std::uint64_t fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char target[PATH_MAX];
  const ssize_t size = ::readlink(link.c_str(), target, sizeof target);
  return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : "";
}

bool append(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written =
      ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && written;
}

// Ends as the program ended.
int end_as(int status) {
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
    return 128 + WTERMSIG(status);
  }
  return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: grow_while_read FILE GROWTH PROGRAM [ARGUMENT...]\n");
    return 120;
  }
  char resolved[PATH_MAX];
  if (::realpath(argv[1], resolved) == nullptr) {
    std::fprintf(stderr, "grow_while_read: %s: %s\n", argv[1], std::strerror(errno));
    return 120;
  }
  const std::string file = resolved;
  std::ifstream growth_file(argv[2], std::ios::binary);
  std::ostringstream growth;
  growth << growth_file.rdbuf();

  const pid_t program = ::fork();
  if (program < 0) return 120;
  if (program == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kCannotTrace);
    ::raise(SIGSTOP);
    ::execv(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  if (::waitpid(program, &status, 0) != program || !WIFSTOPPED(status)) return end_as(status);
  if (::ptrace(PTRACE_SETOPTIONS, program, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) !=
      0) {
    std::fprintf(stderr, "grow_while_read: cannot trace: %s\n", std::strerror(errno));
    ::kill(program, SIGKILL);
    return kCannotTrace;
  }
  int signal_to_pass = 0;
  bool in_read = false;
  std::uint64_t read_fd = 0;
  while (::ptrace(PTRACE_SYSCALL, program, nullptr, signal_to_pass) == 0) {
    signal_to_pass = 0;
    if (::waitpid(program, &status, 0) != program) break;
    if (!WIFSTOPPED(status)) return end_as(status);
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // A signal for the program; the SIGTRAP after its exec is the tracer's own.
      if (WSTOPSIG(status) != SIGTRAP) signal_to_pass = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info call = {};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, program, sizeof call, &call) <= 0) {
      std::fprintf(stderr, "grow_while_read: cannot trace: %s\n", std::strerror(errno));
      ::kill(program, SIGKILL);
      return kCannotTrace;
    }
    if (call.op == PTRACE_SYSCALL_INFO_ENTRY) {
      in_read = call.entry.nr == SYS_read;
      read_fd = call.entry.args[0];
    } else if (call.op == PTRACE_SYSCALL_INFO_EXIT && in_read) {
      in_read = false;
      if (call.exit.rval > 0 && path_of(program, read_fd) == file) {
        if (!append(file, growth.str())) {
          std::fprintf(stderr, "grow_while_read: cannot append to %s\n", file.c_str());
        }
        ::ptrace(PTRACE_DETACH, program, nullptr, nullptr);
        break;
      }
    }
  }
  while (::waitpid(program, &status, 0) == program) {
    if (!WIFSTOPPED(status)) return end_as(status);
  }
  return 120;
}
