// SPDX-License-Identifier: MIT
#include "xterm_window.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "host_command.h"

namespace fbwidth::testing {

namespace fs = std::filesystem;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);
// How long the display may take to come up; it normally takes a fraction of a second.
constexpr int kDisplayTimeoutMs = 30000;

// Starts a program found on PATH in the background, its standard input from /dev/null and
// both output streams into the log file. With `environment` it gets exactly that
// environment, otherwise the test's. `keep_fd` stays open in it.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>* environment,
            const std::string& log, int keep_fd) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (null_fd < 0 || log_fd < 0) _exit(127);
    dup2(null_fd, 0);
    dup2(log_fd, 1);
    dup2(log_fd, 2);
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != keep_fd) close(fd);
    }
    std::vector<std::string> storage = argv;
    std::vector<char*> arguments;
    for (std::string& argument : storage) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    if (environment != nullptr) {
      std::vector<std::string> settings = *environment;
      std::vector<char*> variables;
      for (std::string& setting : settings) variables.push_back(setting.data());
      variables.push_back(nullptr);
      execvpe(arguments[0], arguments.data(), variables.data());
    } else {
      execvp(arguments[0], arguments.data());
    }
    _exit(127);
  }
  return child;
}

// Ends a process this window started and waits for it.
void end_process(pid_t process) {
  if (process <= 0) return;
  kill(process, SIGTERM);
  int status = 0;
  waitpid(process, &status, 0);
}

// Reads what Xvfb writes on its -displayfd descriptor: the number of the display it took,
// then a line end. Empty when it does not come before the timeout.
std::string read_display_number(int fd) {
  std::string number;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisplayTimeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    struct pollfd wanted = {fd, POLLIN, 0};
    if (poll(&wanted, 1, 100) <= 0) continue;
    char c;
    if (read(fd, &c, 1) != 1) return "";  // the server ended without a display
    if (c == '\n') return number;
    number += c;
  }
  return "";
}

std::uint32_t big_endian_word(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// One colour component of a true-colour pixel, from its mask, as 0 to 255.
std::uint8_t component(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint32_t top = mask >> shift;
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / top);
}

}  // namespace

bool xterm_available() {
  return program_available("Xvfb") && program_available("xterm") && program_available("xwd");
}

std::optional<Screenshot> screenshot_from_xwd(const std::string& dump) {
  // The header: 25 big-endian words, the window's name after them up to header_size.
  constexpr std::size_t kHeaderWords = 25;
  if (dump.size() < kHeaderWords * 4) return std::nullopt;
  std::uint32_t header[kHeaderWords];
  for (std::size_t i = 0; i < kHeaderWords; ++i) header[i] = big_endian_word(dump, i * 4);
  const std::uint32_t header_size = header[0];
  const std::uint32_t version = header[1];
  const std::uint32_t format = header[2];  // 2: ZPixmap, whole pixels one after another
  const std::uint32_t width = header[4];
  const std::uint32_t height = header[5];
  const std::uint32_t byte_order = header[7];  // 0: least significant byte first
  const std::uint32_t bits_per_pixel = header[11];
  const std::uint32_t bytes_per_line = header[12];
  const std::uint32_t visual_class = header[13];  // 4: TrueColor, 5: DirectColor
  const std::uint32_t masks[3] = {header[14], header[15], header[16]};
  const std::uint32_t colours = header[19];  // colour map entries of 12 bytes each
  if (version != 7 || format != 2 || (visual_class != 4 && visual_class != 5) ||
      (bits_per_pixel != 24 && bits_per_pixel != 32) || width == 0 || height == 0 ||
      width > 16384 || height > 16384 || bytes_per_line < width * bits_per_pixel / 8) {
    return std::nullopt;
  }
  const std::size_t start = std::size_t{header_size} + std::size_t{colours} * 12;
  if (dump.size() < start + std::size_t{bytes_per_line} * height) return std::nullopt;

  Screenshot shot;
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  shot.pixels.reserve(std::size_t{width} * height);
  const std::size_t pixel_bytes = bits_per_pixel / 8;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t at = start + y * bytes_per_line + x * pixel_bytes;
      std::uint32_t pixel = 0;
      for (std::size_t i = 0; i < pixel_bytes; ++i) {
        const std::uint32_t byte = static_cast<unsigned char>(dump[at + i]);
        pixel |= byte_order == 0 ? byte << (8 * i) : byte << (8 * (pixel_bytes - 1 - i));
      }
      shot.pixels.push_back(
          {component(pixel, masks[0]), component(pixel, masks[1]), component(pixel, masks[2])});
    }
  }
  return shot;
}

XtermWindow::XtermWindow(int columns, int rows, const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment,
                         const std::string& working_directory, const std::string& error_file) {
  std::string pattern = (fs::temp_directory_path() / "fbwidth-xterm-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  directory_ = pattern;
  const std::string log = directory_ + "/log";

  // The display: Xvfb takes the first free number and tells it, so that tests running at
  // the same time each get a display of their own.
  int number_pipe[2];
  if (pipe(number_pipe) != 0) throw std::runtime_error("pipe failed");
  server_ = spawn({"Xvfb", "-displayfd", std::to_string(number_pipe[1]), "-screen", "0",
                   "1024x768x24", "-nolisten", "tcp", "-noreset"},
                  nullptr, log, number_pipe[1]);
  close(number_pipe[1]);
  const std::string number = read_display_number(number_pipe[0]);
  close(number_pipe[0]);
  if (number.empty()) {
    end_process(server_);
    const std::string why = read("log");
    fs::remove_all(directory_);
    throw std::runtime_error("Xvfb did not start a display: " + why);
  }
  display_ = ":" + number;

  // The script tells the window's id, runs the program, then writes its exit status
  // (whole, by a rename) and waits without touching the window until it is closed.
  const std::string script = directory_ + "/window.sh";
  {
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    out << "cd " << shell_quoted(working_directory) << " || exit 126\n";
    out << "printf '%s' \"$WINDOWID\" >" << shell_quoted(directory_ + "/window") << "\n";
    for (const std::string& argument : argv) out << shell_quoted(argument) << ' ';
    out << "2>" << shell_quoted(error_file) << "\n";
    out << "printf '%d' \"$?\" >" << shell_quoted(directory_ + "/status.part") << "\n";
    out << "PATH=/usr/bin:/bin\n";
    out << "mv " << shell_quoted(directory_ + "/status.part") << ' '
        << shell_quoted(directory_ + "/status") << "\n";
    out << "exec sleep 600\n";
  }
  std::vector<std::string> variables = {"DISPLAY=" + display_, "PATH=/usr/bin:/bin"};
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
  xterm_ =
      spawn({"xterm", "-geometry", std::to_string(columns) + "x" + std::to_string(rows) + "+0+0",
             "-b", "0", "-fg", "black", "-bg", "white", "-e", "/bin/sh", script},
            &variables, log, -1);
}

XtermWindow::~XtermWindow() {
  end_process(xterm_);
  end_process(server_);
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
}

std::string XtermWindow::read(const std::string& name) const {
  std::ifstream in(directory_ + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<int> XtermWindow::wait_for_exit(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const std::string status = read("status");
    if (!status.empty()) return std::atoi(status.c_str());
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::optional<Screenshot> XtermWindow::screenshot() const {
  const std::string window = read("window");
  if (window.empty()) return std::nullopt;
  const CommandResult dump =
      run_command({"xwd", "-silent", "-nobdrs", "-display", display_, "-id", window});
  if (dump.status != 0) return std::nullopt;
  return screenshot_from_xwd(dump.output);
}

}  // namespace fbwidth::testing
