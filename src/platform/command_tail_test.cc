// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace fbwidth::platform {
namespace {

// Checks that command_tail() joins the arguments after the program name with one blank each and
// changes nothing else. Empty arguments keep their blank, and blanks inside an argument are not
// quoted, so {"a b", "c"} and {"a", "b", "c"} give the same tail.
struct TailCase {
  std::vector<const char*> arguments;  // after the program name
  const char* tail;
};

TEST(CommandTail, JoinsTheArgumentsWithSingleBlanks) {
  static const TailCase kCases[] = {
      {{}, ""},
      {{"-iC:\\BBS"}, "-iC:\\BBS"},
      {{"-i/srv/bbs", "-oreport.txt", "-l72"}, "-i/srv/bbs -oreport.txt -l72"},
      {{"-ia", "", "-ob"}, "-ia  -ob"},
      {{"-ia", ""}, "-ia "},
      {{""}, ""},
      {{"", "-ia"}, " -ia"},
      {{"a b", "c"}, "a b c"},
      {{"-i\xe9t\xe9"}, "-i\xe9t\xe9"},
  };
  for (const TailCase& c : kCases) {
    std::vector<const char*> argv = {"fbwidth"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string label;
    for (const char* argument : c.arguments) label += std::string("[") + argument + "]";
    SCOPED_TRACE("arguments " + label);
    // Ends the vector as a real argv ends; the count passed below leaves this null out.
    argv.push_back(nullptr);
    EXPECT_EQ(command_tail(static_cast<int>(argv.size()) - 1, argv.data()), c.tail);
  }
}

TEST(CommandTail, NoArgumentVectorGivesAnEmptyTail) {
  EXPECT_EQ(command_tail(0, nullptr), "");
}

}  // namespace
}  // namespace fbwidth::platform
