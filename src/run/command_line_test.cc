// SPDX-License-Identifier: MIT
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fbwidth::run {
namespace {

// Checks the three stages a command line passes: the raw text becomes a capitalised tail, the tail
// is split into tokens, and the option counts with the number of tokens give a verdict. Each stage
// is tested alone on literal input, so a failure points at one stage. The NUL row needs its s
// suffix: a plain literal would end at the NUL while the string is built, and the cut would never
// be tested.
TEST(CommandTail, TakenAsTheSystemExaminesIt) {
  using namespace std::string_literals;
  struct Case {
    std::string raw;
    std::string tail;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"  -ic:\\bbs -orep.txt", "-IC:\\BBS -OREP.TXT"},
      {"\t-ia", "\t-IA"},              // a leading tab stays
      {"-ia -ob ", "-IA -OB "},        // trailing blanks stay
      {"-ia\r-ob", "-IA"},             // cut at a carriage return
      {"-ia\0-ob"s, "-IA"},            // cut at a NUL
      {"-i\xe9t\xe9", "-I\xe9T\xe9"},  // bytes from 128 on stay unchanged
      {"azAZ09{}", "AZAZ09{}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(take_command_tail(c.raw), c.tail) << c.raw;
  }
}

TEST(OptionTokens, EveryBlankSeparates) {
  struct Case {
    std::string tail;
    std::vector<std::string> tokens;
  };
  // Splitting gives one token more than there are blanks, so an empty tail still yields one empty
  // token and two blanks in a row yield an empty one between them. A tab does not separate.
  const Case cases[] = {
      {"", {""}},
      {"-IA", {"-IA"}},
      {"-IA -OB", {"-IA", "-OB"}},
      {"-IA  -OB", {"-IA", "", "-OB"}},
      {"-IA -OB ", {"-IA", "-OB", ""}},
      {"-IA\t-OB", {"-IA\t-OB"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_option_tokens(c.tail), c.tokens) << c.tail;
  }
}

TEST(Verdicts, FirstApplicableInOrder) {
  struct Case {
    const char* name;
    OptionSettings settings;
    std::size_t tokens;
    const char* message;  // nullptr: the run goes on
  };
  // Arguments are the error score, then the counts of -i, -o and -l options; the number of tokens
  // is passed apart from them.
  auto settings = [](int score, int input, int output, int limit) {
    OptionSettings s;
    s.error_score = score;
    s.input_option_count = input;
    s.output_option_count = output;
    s.limit_option_count = limit;
    return s;
  };
  // Several rows break more than one rule to fix the order: a score of 1 with 5 tokens reports the
  // missing '-', not the excess of options. Input and output must each occur exactly once, the
  // limit at most once.
  const Case cases[] = {
      {"score 10", settings(10, 1, 1, 0), 2, "Please correct errors and re-try."},
      {"score 9", settings(9, 1, 1, 0), 9, " '-' missing from command line input."},
      {"score 1 beats too many", settings(1, 1, 1, 0), 5, " '-' missing from command line input."},
      {"four tokens", settings(0, 1, 1, 1), 4, "Too many command line options, 3 allowed."},
      {"no input", settings(0, 0, 1, 0), 2, "Command line for Input file not correct"},
      {"two inputs", settings(0, 2, 1, 0), 3, "Command line for Input file not correct"},
      {"no output", settings(0, 1, 0, 0), 2, "Command line for Output file not correct"},
      {"two limits", settings(0, 1, 1, 2), 3, "Command line for Line Length not correct"},
      {"accepted", settings(0, 1, 1, 1), 3, nullptr},
      {"accepted without -l", settings(0, 1, 1, 0), 2, nullptr},
  };
  for (const Case& c : cases) {
    const auto verdict = command_line_verdict(c.settings, c.tokens);
    if (c.message == nullptr) {
      EXPECT_FALSE(verdict.has_value()) << c.name;
    } else {
      // Stops the test here on an empty verdict, since the next line reads through it.
      ASSERT_TRUE(verdict.has_value()) << c.name;
      EXPECT_EQ(verdict->message, c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace fbwidth::run
