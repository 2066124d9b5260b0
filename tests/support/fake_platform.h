// SPDX-License-Identifier: MIT
// In-memory twins of the terminal, the keyboard, the clock and the standard error, for the
// tests.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace fbwidth::platform {

// A terminal that keeps every byte written to it.
class FakeTerminal : public Terminal {
 public:
  FakeTerminal() = default;
  explicit FakeTerminal(TerminalInfo info) : info_(info) {}

  const TerminalInfo& info() const override { return info_; }
  void write(std::string_view bytes) override { pending_.append(bytes); }
  void flush() override {
    written_ += pending_;
    pending_.clear();
    ++flushes_;
  }

  // Everything written, flushed or not.
  std::string output() const { return written_ + pending_; }
  // Only what reached the terminal through flush().
  const std::string& flushed() const { return written_; }
  int flushes() const { return flushes_; }
  // What an end by a signal would write now.
  void set_hand_back(std::string_view bytes) override { hand_back_ = bytes; }
  const std::string& hand_back() const { return hand_back_; }
  TerminalInfo& mutable_info() { return info_; }

 private:
  TerminalInfo info_;
  std::string written_;
  std::string pending_;
  std::string hand_back_;
  int flushes_ = 0;
};

// A keyboard that counts the key prompts it answered.
class FakeKeyboard : public Keyboard {
 public:
  void wait_for_key() override { ++waits_; }
  int waits() const { return waits_; }

 private:
  int waits_ = 0;
};

// A clock that answers with the times it is given, one per reading; the last one repeats.
class FakeClock : public Clock {
 public:
  FakeClock() = default;
  explicit FakeClock(LocalTime time) { times_.push_back(time); }

  void push(LocalTime time) { times_.push_back(time); }
  LocalTime now() override {
    ++readings_;
    if (times_.empty()) return LocalTime{};
    LocalTime time = times_.front();
    if (times_.size() > 1) times_.pop_front();
    return time;
  }
  int readings() const { return readings_; }

 private:
  std::deque<LocalTime> times_;
  int readings_ = 0;
};

// A standard error that keeps its lines.
class FakeStandardError : public StandardError {
 public:
  void line(std::string_view text) override { lines_.emplace_back(text); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace fbwidth::platform
