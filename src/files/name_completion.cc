// SPDX-License-Identifier: MIT
#include "files/name_completion.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "failure/error_codes.h"
#include "failure/failure.h"
#include "platform/dos_name.h"

namespace fbwidth::files {

namespace {

using failure::Failure;

// Control characters, the double quote and the characters DOS keeps for its own syntax.
// A colon is refused too: the one allowed, after the drive letter, is skipped by the caller.
constexpr std::array<bool, 256> kRefusedCharacters = [] {
  std::array<bool, 256> refused{};
  for (int c = 0; c < 32; ++c) refused[static_cast<std::size_t>(c)] = true;
  for (const char c : std::string_view("\"+,:;<=>[]|")) {
    refused[static_cast<unsigned char>(c)] = true;
  }
  return refused;
}();

bool refused_character(char c) {
  return kRefusedCharacters[static_cast<unsigned char>(c)];
}

// Refuses the name (code 64), saying why when the caller asks.
[[noreturn]] void refuse(std::string* why, std::string_view reason, std::string_view detail = {}) {
  if (why != nullptr) {
    why->assign(reason);
    why->append(detail);
  }
  throw Failure(failure::kBadFileName);
}

// How a refused character is named: itself, or its code for a control character.
std::string character_text(char c) {
  if (static_cast<unsigned char>(c) < 32) return "the control character " + std::to_string(+c);
  return std::string("the character ") + c;
}

// The parts of a name being completed: the first `count` of `parts` are the name's so far;
// those after them are kept only for their room.
struct PartsSoFar {
  std::vector<platform::NamePart>& parts;
  std::size_t count = 0;
};

// Adds one written path part to the parts so far, in upper case: "." stays, ".." goes up one
// level.
void add_part(std::string_view part, PartsSoFar& so_far, std::string* why) {
  if (part.empty() || part == ".") return;
  if (part == "..") {
    if (so_far.count == 0) refuse(why, "its .. goes above the root of the drive");
    --so_far.count;
    return;
  }
  if (so_far.count == so_far.parts.size()) so_far.parts.emplace_back();
  platform::NamePart& added = so_far.parts[so_far.count];
  added.written.assign(part);
  for (char& c : added.written) c = platform::dos_upper(c);
  if (part.front() == '.' || std::count(part.begin(), part.end(), '.') > 1) {
    refuse(why, "a part begins with a dot or holds more than one dot: ", added.written);
  }
  platform::shorten_part(added.written, added.shortened);
  ++so_far.count;
}

// Adds the parts of a stretch of path, split at its backslashes and slashes.
void add_parts(std::string_view path, PartsSoFar& so_far, std::string* why) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      add_part(path.substr(start, i - start), so_far, why);
      start = i + 1;
    }
  }
}

// Refuses a name that holds a character a DOS name cannot hold, before the host is asked
// for anything; the colon after a given drive letter is allowed.
void check_characters(std::string_view name, bool drive_given, std::string* why) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (refused_character(name[i]) && !(drive_given && i == 1)) {
      refuse(why, name[i] == ':'
                      ? "it holds a colon other than after the drive letter"
                      : "it holds " + character_text(name[i]) + ", which a DOS name cannot hold");
    }
  }
}

// Adds the parts of the path after the name's drive, from the root of the drive. A name
// that does not start at the root starts in the drive's current directory, whose text is
// completed like the rest, so a directory is reached (or refused) the same way whether it
// is named from the root or from the current directory.
void add_path_from_root(std::string_view rest, char drive, platform::FileServices& files,
                        PartsSoFar& so_far, std::string* why) {
  if (rest.empty() || (rest.front() != '\\' && rest.front() != '/')) {
    std::string directory;
    if (!files.current_directory(drive, directory).ok()) {
      throw Failure(failure::kDeviceUnavailable);
    }
    if (std::any_of(directory.begin(), directory.end(), refused_character)) {
      refuse(why, "the current directory holds a character a DOS name cannot hold: ", directory);
    }
    add_parts(directory, so_far, why);
  }
  add_parts(rest, so_far, why);
}

// Completes the name into `completed` or raises the failure; `why` (when given) receives
// the reason of a refusal.
void complete(std::string_view name, platform::FileServices& files, CompletedName& completed,
              std::string* why) {
  completed.text.clear();
  if (name.empty()) throw Failure(failure::kBadFileNameOrNumber);
  const bool drive_given = name.size() >= 2 && name[1] == ':';
  check_characters(name, drive_given, why);

  std::string_view rest = name;
  if (drive_given) {
    completed.name.drive = platform::dos_upper(name[0]);
    rest.remove_prefix(2);
  } else {
    completed.name.drive = files.current_drive();
  }

  PartsSoFar so_far{completed.name.parts};
  add_path_from_root(rest, completed.name.drive, files, so_far, why);
  completed.name.parts.resize(so_far.count);

  if (!completed.name.parts.empty()) {
    const std::string& last = completed.name.parts.back().written;
    if (std::any_of(last.begin(), last.end(), [](char c) { return c == '*' || c == '?'; })) {
      refuse(why, "its last part holds a wildcard: ", last);
    }
  }

  platform::dos_name_text(completed.name, completed.text);
  if (completed.text.size() > kLongestCompletedName) {
    refuse(
        why,
        "completed, it is longer than " + std::to_string(kLongestCompletedName) + " characters: ",
        completed.text);
  }
}

}  // namespace

CompletedName complete_name(std::string_view name, platform::FileServices& files) {
  CompletedName completed;
  complete(name, files, completed, nullptr);
  return completed;
}

void complete_name(std::string_view name, platform::FileServices& files, CompletedName& completed) {
  complete(name, files, completed, nullptr);
}

std::string refusal_reason(std::string_view name, platform::FileServices& files) {
  std::string why;
  try {
    CompletedName completed;
    complete(name, files, completed, &why);
  } catch (const Failure&) {
  }
  return why;
}

}  // namespace fbwidth::files
