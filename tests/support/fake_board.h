// SPDX-License-Identifier: MIT
// A board in the fake file services, with the fake host services a run needs: the tests of
// each form of the job run it through their form.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fake_file_services.h"
#include "support/fake_platform.h"

namespace fbwidth::platform {

struct FakeBoardHost {
  FakeTerminal terminal;
  FakeKeyboard keyboard;
  FakeClock clock{LocalTime{2026, 12, 20, 10, 0, 0, 0}};
  FakeFileServices files;
  FakeStandardError standard_error;

  // A board whose configuration is C:\BBS\SYSTEM.DEF.
  FakeBoardHost() { files.add_file("C:\\BBS\\SYSTEM.DEF", ""); }

  Platform platform() { return Platform{terminal, keyboard, clock, files, standard_error}; }

  // An area file of the SYSTEM.DEF layout with the directory at its path field.
  void area(int number, const std::string& directory) {
    std::string head(130, ' ');
    head += directory;
    head.resize(std::max<std::size_t>(151, head.size() + 1), '\0');
    char name[32];
    std::snprintf(name, sizeof name, "C:\\BBS\\SYSTEM%02X.DAT", number);
    files.add_file(name, head);
  }

  // Areas 1 to `areas`, each with a files list of `lines` long entries of 64 bytes a line
  // ("A<area>-<line>" and x's); the entries as the screen shows them.
  std::vector<std::string> long_entry_areas(int areas, int lines) {
    std::vector<std::string> shown;
    for (int number = 1; number <= areas; ++number) {
      const std::string directory = "C:\\F" + std::to_string(number) + "\\";
      area(number, directory);
      std::string list;
      for (int line = 0; line < lines; ++line) {
        std::string entry = "A" + std::to_string(number) + "-" + std::to_string(line);
        entry.resize(62, 'x');
        list += entry + "\r\n";
        shown.push_back(entry);
      }
      files.add_file(directory + "FILES.BBS", list);
    }
    return shown;
  }
};

}  // namespace fbwidth::platform
