// SPDX-License-Identifier: MIT
#include "tmux_pane.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "host_command.h"

namespace fbwidth::testing {

namespace fs = std::filesystem;

namespace {

// The title the pane's script sets when the program has ended, followed by its status.
const std::string kExitTitle = "exit-status:";
// Each look at the pane runs a tmux command, so the waiting loops pause between looks instead of
// starting commands back to back.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// The name of a colour of the text palette by its SGR number 0 to 7 (plus 8 when bright).
std::string palette_name(int number) {
  static const char* const kNames[16] = {"black",      "red",           "green",       "brown",
                                         "blue",       "magenta",       "cyan",        "grey",
                                         "dark grey",  "light red",     "light green", "yellow",
                                         "light blue", "light magenta", "light cyan",  "white"};
  // The mask keeps the index within the sixteen names whatever number comes in.
  return kNames[number & 15];
}

// The rendition of the cells that follow, as SGR sequences set it.
struct Rendition {
  std::string foreground;  // empty: the terminal's default
  std::string background;
  bool bold = false;
  bool blink = false;
  bool reverse = false;

  std::string describe() const {
    std::string text;
    // The bare word stands for both colours at their default; a single one is spelled out, as in
    // "light red on default".
    if (foreground.empty() && background.empty()) {
      text = "default";
    } else {
      text = (foreground.empty() ? "default" : foreground) + " on " +
             (background.empty() ? "default" : background);
    }
    if (bold) text += ", bold";
    if (blink) text += ", blink";
    if (reverse) text += ", reverse";
    return text;
  }

  // Works from left to right, each parameter changing its own part, so what earlier sequences set
  // stays in force. 1;33;44 on a fresh rendition gives "brown on blue, bold": bold does not
  // brighten the colour. Numbers without a branch are passed over.
  void apply(const std::vector<int>& parameters) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      const int p = parameters[i];
      if (p == 0) {
        *this = Rendition();
      } else if (p == 1) {
        bold = true;
      } else if (p == 5) {
        blink = true;
      } else if (p == 7) {
        reverse = true;
      } else if (p == 22) {
        bold = false;
      } else if (p == 25) {
        blink = false;
      } else if (p == 27) {
        reverse = false;
      } else if (p >= 30 && p <= 37) {
        foreground = palette_name(p - 30);
      } else if (p >= 90 && p <= 97) {
        foreground = palette_name(p - 90 + 8);
      } else if (p == 39) {
        foreground.clear();
      } else if (p >= 40 && p <= 47) {
        background = palette_name(p - 40);
      } else if (p >= 100 && p <= 107) {
        background = palette_name(p - 100 + 8);
      } else if (p == 49) {
        background.clear();
      } else if ((p == 38 || p == 48) && i + 1 < parameters.size()) {
        std::string& target = p == 38 ? foreground : background;
        // 38;5;208 gives "colour 208" and 38;2;1;2;3 gives "rgb 1,2,3". The index must skip the
        // numbers used, or the 5 would be taken for blink.
        if (parameters[i + 1] == 5 && i + 2 < parameters.size()) {
          target = "colour " + std::to_string(parameters[i + 2]);
          i += 2;
        } else if (parameters[i + 1] == 2 && i + 4 < parameters.size()) {
          target = "rgb " + std::to_string(parameters[i + 2]) + "," +
                   std::to_string(parameters[i + 3]) + "," + std::to_string(parameters[i + 4]);
          i += 4;
        }
      }
    }
  }
};

}  // namespace

bool tmux_available() {
  return program_available("tmux");
}

// Blanks at the end of a row are dropped, so expected rows can be written without padding. Empty
// rows are kept, so that an index still matches the row on the screen.
std::vector<std::string> split_rows(const std::string& capture) {
  std::vector<std::string> rows;
  std::string row;
  for (char c : capture) {
    if (c == '\n') {
      while (!row.empty() && row.back() == ' ') row.pop_back();
      rows.push_back(row);
      row.clear();
    } else {
      row += c;
    }
  }
  // A capture ending in a line feed adds no empty row after it.
  if (!row.empty()) rows.push_back(row);
  return rows;
}

// Writes a tag such as {grey on blue} before a character whose rendition differs from the last tag
// in its row. The rendition carries on over a line feed but the tag is forgotten there, so a row's
// first character is tagged even when the capture does not repeat the colour.
std::vector<std::string> describe_colours(const std::string& capture) {
  std::vector<std::string> rows;
  std::string row;
  std::string row_tag;  // the tag last written in this row
  Rendition rendition;
  for (std::size_t i = 0; i < capture.size(); ++i) {
    const char c = capture[i];
    if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      // A sequence runs to its final byte, 0x40 to 0x7e. Those not ending in m are left out of the
      // row without changing the rendition.
      std::size_t end = i + 2;
      while (end < capture.size() && (capture[end] < 0x40 || capture[end] > 0x7e)) ++end;
      if (end < capture.size() && capture[end] == 'm') {
        std::vector<int> parameters;
        int value = 0;
        for (std::size_t k = i + 2; k < end; ++k) {
          if (capture[k] == ';' || capture[k] == ':') {
            parameters.push_back(value);
            value = 0;
          } else if (capture[k] >= '0' && capture[k] <= '9') {
            value = value * 10 + (capture[k] - '0');
          }
        }
        // The last parameter has no separator behind it. With no digits at all this adds a single
        // 0, so ESC[m resets.
        parameters.push_back(value);
        rendition.apply(parameters);
      }
      i = end;
      continue;
    }
    if (c == '\n') {
      rows.push_back(row);
      row.clear();
      row_tag.clear();
      continue;
    }
    // A UTF-8 continuation byte belongs to the character before it.
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
      const std::string tag = rendition.describe();
      if (tag != row_tag) {
        row += "{" + tag + "}";
        row_tag = tag;
      }
    }
    row += c;
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

// Starts a separate tmux server on a socket in a new directory, with a detached session that runs
// argv from a script. The program may still be running when this returns; exit_status and the wait
// methods tell when it has ended. An empty error_file leaves the standard error in the pane.
TmuxPane::TmuxPane(int columns, int rows, const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& environment,
                   const std::string& working_directory, const std::string& error_file) {
  std::string pattern = (fs::temp_directory_path() / "fbwidth-tmux-XXXXXX").string();
  // mkdtemp writes the real name over the X's, so the pattern has to be a writable string.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  directory_ = pattern;
  socket_ = directory_ + "/socket";

  // The script runs the program, then shows its exit status as the pane's title: the
  // title arrives after every byte the program wrote, so once it is set the pane has
  // drawn all of them. It then waits without touching the screen until the server ends.
  const std::string script = directory_ + "/pane.sh";
  {
    // The stream's own block closes the file, and so writes it out, before tmux runs the script.
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    // A Ctrl-C typed into the pane ends the program, not the script (a trap with a command
    // of its own is reset for the program, so the program gets the signal as usual).
    out << "trap ':' INT\n";
    out << "cd " << shell_quoted(working_directory) << " || exit 126\n";
    for (const std::string& argument : argv) out << shell_quoted(argument) << ' ';
    if (!error_file.empty()) out << "2>" << shell_quoted(error_file);
    // This must directly follow the program, while $? is still its status. Status 2 makes the
    // title "exit-status:2"; an end by SIGINT makes it "exit-status:130".
    out << "\nprintf '\\033]2;" << kExitTitle << "%d\\033\\\\' \"$?\"\n";
    // The given environment may have no PATH, so one is set to find sleep. The pane stays open for
    // these 120 seconds, and its rows have to be read within them.
    out << "PATH=/usr/bin:/bin\nexec sleep 120\n";
  }

  // The empty configuration file keeps the user's tmux settings out, and env -i hands the script
  // only the variables listed here.
  std::vector<std::string> command = {"tmux",
                                      "-S",
                                      socket_,
                                      "-f",
                                      "/dev/null",
                                      "new-session",
                                      "-d",
                                      "-s",
                                      "pane",
                                      "-x",
                                      std::to_string(columns),
                                      "-y",
                                      std::to_string(rows),
                                      "env",
                                      "-i"};
  for (const auto& [name, value] : environment) command.push_back(name + "=" + value);
  command.push_back("/bin/sh");
  command.push_back(script);
  const CommandResult started = run_command(command);
  if (started.status != 0) {
    // No destructor runs for an object whose constructor throws, so the directory is removed here.
    fs::remove_all(directory_);
    throw std::runtime_error("tmux new-session failed: " + started.errors);
  }
}

// The server is ended before the directory with its socket goes. The removal reports into an error
// code, since an exception leaving a destructor would end the test process.
TmuxPane::~TmuxPane() {
  run_command({"tmux", "-S", socket_, "kill-server"});
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
}

// The socket path directs the command to this pane's own server, not to another one on the
// machine. The arguments need at least the command name, which the error message quotes.
std::string TmuxPane::tmux(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command = {"tmux", "-S", socket_};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const CommandResult result = run_command(command);
  if (result.status != 0) {
    throw std::runtime_error("tmux " + arguments.front() + " failed: " + result.errors);
  }
  return result.output;
}

std::string TmuxPane::format(const std::string& text) const {
  std::string value = tmux({"display-message", "-p", "-t", "pane", text});
  // display-message ends its output with a line feed that is not part of the value.
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// The title tells both whether and how the program ended: "exit-status:2" gives 2, while a title
// that begins otherwise means no status yet.
std::optional<int> TmuxPane::exit_status() const {
  const std::string title = format("#{pane_title}");
  if (title.rfind(kExitTitle, 0) != 0) return std::nullopt;
  return std::atoi(title.c_str() + kExitTitle.size());
}

// The status is looked at before the clock, so even a zero timeout gets one look.
std::optional<int> TmuxPane::wait_for_exit(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (std::optional<int> status = exit_status()) return status;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Searches the screen as captured, row by row, so text broken over two rows is not found, nor is
// text that scrolls away between two looks.
bool TmuxPane::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (tmux({"capture-pane", "-p", "-t", "pane"}).find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Asks the kernel whether the program sleeps in a terminal read, and the terminal whether echo and
// line mode are off. Whatever cannot be read counts as no, so a caller asks repeatedly.
bool TmuxPane::reads_a_key() const {
  // The program is the child of the pane's script.
  const std::string script = format("#{pane_pid}");
  std::ifstream children("/proc/" + script + "/task/" + script + "/children");
  std::string program;
  // There is no child before the program starts or after it has ended.
  if (!(children >> program)) return false;
  // The kernel's name of the place where a process waits for a terminal's input.
  std::ifstream wchan("/proc/" + program + "/wchan");
  std::string waits_in;
  if (!(wchan >> waits_in) || (waits_in != "wait_woken" && waits_in != "n_tty_read")) {
    return false;
  }
  // O_NOCTTY keeps the pane's terminal from becoming the test's controlling terminal.
  const int terminal = ::open(format("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (terminal < 0) return false;
  struct termios modes = {};
  const bool read = ::tcgetattr(terminal, &modes) == 0;
  ::close(terminal);
  // In line mode a key would be held back until Enter, so a program waiting there does not count
  // as reading a single key.
  return read && (modes.c_lflag & (ECHO | ICANON)) == 0;
}

std::vector<std::string> TmuxPane::rows() const {
  return split_rows(tmux({"capture-pane", "-p", "-t", "pane"}));
}

// The -e option adds the sequences for colours and attributes, which rows goes without.
std::string TmuxPane::capture_with_attributes() const {
  return tmux({"capture-pane", "-p", "-e", "-t", "pane"});
}

std::vector<std::string> TmuxPane::coloured_rows() const {
  return describe_colours(capture_with_attributes());
}

// tmux takes key names as well as characters: "C-c" types Ctrl-C, "x" the letter.
void TmuxPane::send_keys(const std::string& keys) const {
  tmux({"send-keys", "-t", "pane", keys});
}

}  // namespace fbwidth::testing
