// SPDX-License-Identifier: MIT
// A program run in a real terminal: a detached tmux session of a fixed size on a socket of
// its own, and what its pane shows (text, colours, cursor) while and after the program runs.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fbwidth::testing {

// Whether the tmux program can be run here.
bool tmux_available();

// The colours and attributes of the rows of a `capture-pane -e`, in words: each row starts
// with a tag of the colour of its first character, and a new tag stands wherever the
// colour changes ("{grey on blue}Send feedback ...{yellow on blue}A..."). A row that is
// blank is the empty text. The 16 text colours are named as the console names them (grey
// for 37, light red for 91, yellow for 93, blue for 44); other attributes follow the
// colour (", bold", ", blink").
std::vector<std::string> describe_colours(const std::string& capture);

// The screen rows as tmux shows them without attributes, trailing blanks dropped.
std::vector<std::string> split_rows(const std::string& capture);

class TmuxPane {
 public:
  // Starts `argv` (a program and its arguments) in the working directory, in a new detached
  // session of `columns` x `rows`, with exactly the given environment; its standard error
  // goes to the pane too, or to the file `error_file` when one is named. When the program
  // ends, its exit status is set as the pane's title; nothing is written to the pane.
  TmuxPane(int columns, int rows, const std::vector<std::string>& argv,
           const std::map<std::string, std::string>& environment,
           const std::string& working_directory, const std::string& error_file = "");
  // Ends the tmux server of this pane and removes its socket.
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // The exit status of the program once it has ended and the pane has drawn all its
  // output; nothing when it is still running after the timeout.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout) const;
  // The exit status when the program has ended, without waiting.
  std::optional<int> exit_status() const;
  // Whether the program is waiting for one key: blocked in a read of the pane's terminal,
  // with echo and line editing off.
  bool reads_a_key() const;
  // Whether the pane shows the text somewhere before the timeout.
  bool wait_for_text(const std::string& text, std::chrono::milliseconds timeout) const;

  // The pane's rows as text, every row of the pane, trailing blanks dropped.
  std::vector<std::string> rows() const;
  // The pane's rows described with their colours (describe_colours).
  std::vector<std::string> coloured_rows() const;
  // The raw `capture-pane -p -e` output.
  std::string capture_with_attributes() const;
  // The value of a tmux format for the pane ("#{cursor_y}", "#{pane_width}").
  std::string format(const std::string& text) const;
  // Types keys into the pane, as `send-keys` does.
  void send_keys(const std::string& keys) const;

 private:
  // Runs tmux on this pane's socket; its standard output when it succeeds.
  std::string tmux(const std::vector<std::string>& arguments) const;

  std::string directory_;  // holds the socket and the pane's script
  std::string socket_;
};

}  // namespace fbwidth::testing
