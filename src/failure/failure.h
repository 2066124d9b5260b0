// SPDX-License-Identifier: MIT
// The one exception of the system: a failure raised with its error code, and with what it
// was about where the raiser knew it.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace fbwidth::failure {

// What a failure was about, as the code that raised it knew it: the screen and the report
// show only the code and the step, standard error tells the Linux user this.
struct About {
  std::string verb;     // what was asked: "open", "read", "write", "close", "take"
  std::string subject;  // of what: "the files list"
  std::string name;     // the DOS name (or the host path given), empty when none was at hand
  std::string path;     // the host path tried, empty when the host was not reached
  char drive = 0;       // a drive without a host directory, else 0
  std::string reason;   // the host's reason, or why the request was refused; empty: the code's
                        // own text says it
  // The bytes read before the failure held line feeds and no carriage return: a list saved by
  // a Linux editor.
  bool line_feeds_only = false;

  // "cannot open the files list"
  std::string doing() const { return "cannot " + verb + " " + subject; }
};

// Raised by an operation that cannot do its work; the run driver adds the step number and
// the error trap decides what follows.
class Failure : public std::exception {
 public:
  explicit Failure(std::uint16_t code) : code_(code) {}
  // A failure that says what it was about. Where no memory is left to keep that, the failure
  // is raised with its code alone: the code decides what the run does, the rest only explains.
  Failure(std::uint16_t code, About about) noexcept : code_(code) {
    try {
      about_ = std::make_shared<const About>(std::move(about));
    } catch (const std::bad_alloc&) {
    }
  }

  std::uint16_t code() const { return code_; }
  // What the failure was about; nullptr when the raiser did not say.
  const About* about() const { return about_.get(); }
  const char* what() const noexcept override { return "fbwidth failure"; }

 private:
  std::uint16_t code_;
  std::shared_ptr<const About> about_;
};

}  // namespace fbwidth::failure
