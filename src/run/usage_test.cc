// SPDX-License-Identifier: MIT
#include "run/usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fbwidth::run {
namespace {

// Only the word alone is the convention (-h and -V as its short forms); with other tokens,
// in another case or glued to more, the command line is the system's to examine.
TEST(Usage, AnswersOnlyTheWordAlone) {
  const struct {
    std::vector<const char*> arguments;  // after the program name
    std::optional<std::string_view> answer;
  } cases[] = {
      {{"--help"}, kUsageText},
      {{"--version"}, kVersionText},
      {{}, std::nullopt},
      {{"--HELP"}, std::nullopt},
      {{"-h"}, kUsageText},
      {{"-V"}, kVersionText},
      {{"-H"}, std::nullopt},
      {{"-v"}, std::nullopt},
      {{"-h", "-V"}, std::nullopt},
      {{"-hV"}, std::nullopt},
      {{"--help "}, std::nullopt},
      {{"--version", ""}, std::nullopt},
      {{"-iX", "-oY", "--help"}, std::nullopt},
      {{"--help", "--version"}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"fbwidth"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string(" [") + argument + "]";
    EXPECT_EQ(convention_answer(static_cast<int>(argv.size()), argv.data()), c.answer)
        << "arguments:" << shown;
  }
}

}  // namespace
}  // namespace fbwidth::run
