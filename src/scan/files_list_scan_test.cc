#include "scan/files_list_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace fbwidth::scan {
namespace {

TEST(LongEntryRule, FirstCharacterAndPrintableLength) {
  using namespace std::string_literals;
  struct Case {
    std::string line;
    std::int16_t limit;
    bool long_entry;
  };
  const std::string body60(60, 'x');
  const Case cases[] = {
      {"A" + body60, 60, true},             // 61 printable
      {"A" + body60.substr(1), 60, false},  // exactly 60
      {"a" + body60, 60, false},            // lower case first
      {"-" + body60, 60, false},            // dash
      {" " + body60, 60, false},            // blank
      {"7" + body60, 60, false},            // digit
      {"\x80"s + body60, 60, false},        // byte 128
      {"@" + body60, 60, false},            // just below A
      {"[" + body60, 60, false},            // just above Z
      {"Z" + body60, 60, true},
      {"B\t\t" + std::string(59, 'x'), 60, false},  // 62 long, 2 tabs: 60 printable
      {"B\t" + std::string(60, 'x'), 60, true},     // 62 long, 1 tab: 61 printable
      {"C~" + std::string(59, 'x'), 60, false},     // 126 is unprintable
      {"C\x7f" + std::string(59, 'x'), 60, false},  // 127 is unprintable
      {"C}" + std::string(59, 'x'), 60, true},      // 125 is printable
      {"D\xE9" + std::string(60, 'x'), 60, true},   // 62 long, one high byte
      {"", 0, false},                               // an empty line is never a long entry
      {"", -5, false},
      {"A", 0, true},
      {"a", 0, false},
      {"A", -5, true},
      {"\x01", -5, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_long_entry(c.line, c.limit), c.long_entry)
        << "line of " << c.line.size() << " bytes starting with code "
        << (c.line.empty() ? -1 : static_cast<unsigned char>(c.line[0])) << ", limit " << c.limit;
  }
}

TEST(LongEntryRule, UnprintableCount) {
  EXPECT_EQ(unprintable_count(""), 0);
  EXPECT_EQ(unprintable_count("plain text with blanks"), 0);
  EXPECT_EQ(unprintable_count(std::string("\t\n\x1f\x7e\x7f\x80\xff }", 9)), 7);
}

}  // namespace
}  // namespace fbwidth::scan
