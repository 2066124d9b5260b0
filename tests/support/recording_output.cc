// SPDX-License-Identifier: MIT
#include "support/recording_output.h"

namespace fbwidth::output {

// Keeps what code writes to a screen or a report so that a test can look at it afterwards. A
// colour set here is only remembered; statement and bell copy it into the line they add, so a
// later change leaves earlier lines as they were. Where a log was given at construction, these
// calls also add an entry to it, so a screen and a sink sharing one log show their calls in a
// common order.
void RecordingScreen::set_colour(int foreground, int background) {
  colour_ = {foreground, background};
  if (log_)
    log_->push_back("colour " + std::to_string(foreground) + "/" + std::to_string(background));
}

void RecordingScreen::clear() {
  // The lines kept so far stay, so the lookups still find statements written before a clear.
  if (log_) log_->push_back("clear");
}

void RecordingScreen::statement(std::initializer_list<Item> items, LineEnd line_end) {
  Line line{colour_, {}, line_end};
  std::string entry = "screen";
  // Items "A" and "B" give the text "AB" but the log entry "screen A B".
  for (const Item& item : items) {
    const std::string_view characters = item.characters();
    line.text += characters;
    entry += ' ';
    entry += characters;
  }
  if (line_end == LineEnd::kYes) entry += " line end";
  lines_.push_back(std::move(line));
  if (log_) log_->push_back(std::move(entry));
}

void RecordingScreen::bell() {
  lines_.push_back({colour_, "\a", LineEnd::kNo});
  if (log_) log_->push_back("bell");
}

Colour RecordingScreen::colour_of(std::string_view prefix) const {
  for (const Line& line : lines_) {
    if (line.text.starts_with(prefix)) return line.colour;
  }
  return {-1, -1};
}

bool RecordingScreen::shows(std::string_view text) const {
  for (const Line& line : lines_) {
    if (line.text == text) return true;
  }
  return false;
}

std::string RecordingScreen::all() const {
  std::string text;
  for (const Line& line : lines_) text += line.text + "\n";
  return text;
}

void RecordingSink::write(std::string_view bytes) {
  writes_.emplace_back(bytes);
  if (log_) log_->push_back("report " + std::string(bytes));
}

void RecordingSink::write_line_end() {
  writes_.emplace_back("\r\n");
  if (log_) log_->push_back("report line end");
}

std::string RecordingSink::bytes() const {
  std::string all;
  for (const std::string& written : writes_) all += written;
  return all;
}

}  // namespace fbwidth::output
