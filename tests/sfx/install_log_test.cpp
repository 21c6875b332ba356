// InstallLog and FormatLogLine: the line layout, one line per event, cutting at a character
// boundary, and a failing sink that is reported once and never written again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sfx/install_log.h"

namespace {

class MemorySink : public LogSink {
 public:
  bool Append(const char* bytes, size_t size) override {
    ++appends;
    if (failFrom >= 0 && appends > failFrom) return false;
    lines.emplace_back(bytes, size);
    return true;
  }
  LogTime Now() override { return {2026, 3, 7, 9, 5, 2, 41}; }

  std::vector<std::string> lines;  // lines written
  int appends = 0;                 // calls to Append
  int failFrom = -1;               // Append fails after this many calls; -1 never
};

int failures = 0;
void CountFailure() { ++failures; }

TEST(FormatLogLine, StampTextAndLineBreak) {
  char out[kLogLineSize];
  const struct {
    LogTime time;
    const char* text;
    const char* line;
  } cases[] = {
      {{2026, 12, 18, 23, 40, 1, 123}, "extracted a.txt", "2026-12-18 23:40:01.123 extracted a.txt\r\n"},
      {{999, 1, 2, 3, 4, 5, 6}, "", "0999-01-02 03:04:05.006 \r\n"},
  };
  for (const auto& c : cases) {
    size_t n = FormatLogLine(c.time, c.text, out);
    EXPECT_EQ(std::string(out, n), c.line);
  }
}

TEST(FormatLogLine, LongTextIsCutBeforeAPartialCharacter) {
  // 3-byte characters: the room left after the stamp is not a multiple of 3.
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "\xE8\xAF\xB4";  // U+8BF4
  char out[kLogLineSize];
  size_t n = FormatLogLine({2026, 1, 1, 0, 0, 0, 0}, text.c_str(), out);
  ASSERT_LT(n, size_t(kLogLineSize));
  std::string line(out, n);
  ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
  std::string body = line.substr(24, line.size() - 26);
  EXPECT_EQ(body.size() % 3, 0u);
  EXPECT_GT(body.size(), 1900u);
  EXPECT_EQ(body, text.substr(0, body.size()));
}

TEST(InstallLog, EventsAreFormattedOneLineEach) {
  MemorySink sink;
  InstallLog log;
  log.Event("before start %s", "x");  // not logging yet: nothing, and no failure
  log.Start(&sink, CountFailure);
  ASSERT_TRUE(log.Active());
  log.Event("exit code %d for %s", 3, "C:\\Dest");
  log.Event("errors occurred\r\nsee %s", "the log\n");
  log.Event("extracted %s", "\xE8\xAF\xB4\xE6\x98\x8E.txt");  // UTF-8 stays as it is
  ASSERT_EQ(sink.lines.size(), 3u);
  EXPECT_EQ(sink.lines[0], "2026-03-07 09:05:02.041 exit code 3 for C:\\Dest\r\n");
  EXPECT_EQ(sink.lines[1], "2026-03-07 09:05:02.041 errors occurred  see the log \r\n");
  EXPECT_EQ(sink.lines[2], "2026-03-07 09:05:02.041 extracted \xE8\xAF\xB4\xE6\x98\x8E.txt\r\n");
}

TEST(InstallLog, AFailingSinkIsReportedOnceAndDropped) {
  MemorySink sink;
  sink.failFrom = 1;
  InstallLog log;
  failures = 0;
  log.Start(&sink, CountFailure);
  log.Event("one");
  log.Event("two");
  log.Event("three");
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(sink.appends, 2);  // nothing is tried after the failure
  EXPECT_FALSE(log.Active());
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_NE(sink.lines[0].find("one"), std::string::npos);
}

}  // namespace
