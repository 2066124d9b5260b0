#include "output/separator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/stream_screen.h"
#include "output/terminal_screen.h"
#include "platform/fake_platform.h"

namespace fbwidth::output {
namespace {

// One log of both destinations, to see the order of the writes.
using Log = std::vector<std::string>;

class LoggingSink : public ReportSink {
 public:
  explicit LoggingSink(Log& log) : log_(log) {}
  void write(std::string_view bytes) override { log_.push_back("report " + std::string(bytes)); }
  void write_line_end() override { log_.push_back("report line end"); }

 private:
  Log& log_;
};

class LoggingScreen : public Screen {
 public:
  explicit LoggingScreen(Log& log) : log_(log) {}
  using Screen::set_colour;
  void set_colour(int foreground, int background) override {
    log_.push_back("colour " + std::to_string(foreground) + "/" + std::to_string(background));
  }
  void clear() override { log_.push_back("clear"); }
  void statement(std::initializer_list<Item> items, LineEnd line_end) override {
    std::string entry = "screen";
    for (const Item& item : items) {
      entry += ' ';
      entry += item.characters();
    }
    if (line_end == LineEnd::kYes) entry += " line end";
    log_.push_back(entry);
  }
  void bell() override { log_.push_back("bell"); }
  void flush() override {}
  void finish() override {}

 private:
  Log& log_;
};

// The report file's bytes as the channel would receive them.
class BytesSink : public ReportSink {
 public:
  void write(std::string_view bytes) override { bytes_ += bytes; }
  void write_line_end() override { bytes_ += "\r\n"; }
  std::string bytes_;
};

TEST(SeparatorLine, AlternatesOneDashPerDestination) {
  Log log;
  LoggingScreen screen(log);
  LoggingSink report(log);
  separator_line(screen, report);

  Log expected{"colour 7/1"};
  for (int i = 0; i < 78; ++i) {
    expected.push_back("screen -");
    expected.push_back("report -");
  }
  expected.push_back("screen  line end");
  expected.push_back("report ");
  expected.push_back("report line end");
  EXPECT_EQ(log, expected);
}

TEST(SeparatorLine, RedirectedScreenAndReportEachGetOneLine) {
  platform::FakeTerminal terminal;
  StreamScreen screen(terminal);
  BytesSink report;
  separator_line(screen, report);
  EXPECT_EQ(terminal.output(), std::string(78, '-') + "\r\n");
  EXPECT_EQ(report.bytes_, std::string(78, '-') + "\r\n");
}

TEST(SeparatorLine, DrawnInTheNormalColourAfterAnErrorMessage) {
  platform::TerminalInfo info;
  info.output_is_terminal = true;
  platform::FakeTerminal terminal(info);
  TerminalScreen screen(terminal);
  screen.set_colour(kErrorColour);
  screen.clear();
  screen.statement({"Error"}, LineEnd::kYes);
  BytesSink report;
  separator_line(screen, report);

  const ScreenModel& model = screen.model();
  EXPECT_EQ(model.row_text(2), std::string(78, '-') + "  ");
  EXPECT_EQ(model.cell(2, 1).colour, kNormalColour);
  EXPECT_EQ(model.cell(2, 78).colour, kNormalColour);
  EXPECT_EQ(model.row(), 3);
  EXPECT_EQ(model.column(), 1);
  EXPECT_NE(terminal.output().find("\x1b[0;37;44m" + std::string(78, '-') + "\r\n"),
            std::string::npos);
  EXPECT_EQ(report.bytes_, std::string(78, '-') + "\r\n");
}

}  // namespace
}  // namespace fbwidth::output
