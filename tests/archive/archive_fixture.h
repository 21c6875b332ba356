// Shared fixture of the archive suites: a front end that records what the core reports and
// answers the password prompt from a script, temporary archive files written from BlockWriter
// output, and the formatted text of a message as the error state shows it.
#ifndef KEX_TESTS_ARCHIVE_ARCHIVE_FIXTURE_H
#define KEX_TESTS_ARCHIVE_ARCHIVE_FIXTURE_H

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pack/block_writer.h"
#include "platform/charset.h"
#include "run/error_state.h"
#include "run/front_end.h"
#include "texts/load_message.h"
#include "support/seam_format.h"

struct ProgressCall {
  uint64_t size, position, entrySize, entryDone;
};

class RecordingFrontEnd : public FrontEnd {
 public:
  void ReportMessage(const char* text) override { reports.push_back(text); }
  bool AskPassword(int kind, const char* subject, char* out, int size) override {
    asks.push_back({kind, subject});
    if (!passwordAnswer) return false;
    std::snprintf(out, size_t(size), "%s", passwordAnswer->c_str());
    return true;
  }
  void UpdateProgress(uint64_t size, uint64_t position, uint64_t entrySize, uint64_t entryDone) override {
    progress.push_back({size, position, entrySize, entryDone});
  }
  int CancelState() override { return cancelState; }

  struct Ask {
    int kind;
    std::string subject;
  };
  std::vector<std::string> reports;         // every ReportMessage text, empty ones included
  std::vector<Ask> asks;                    // password prompts
  std::vector<ProgressCall> progress;       // UpdateProgress calls
  std::optional<std::string> passwordAnswer;  // null: the prompt is cancelled
  int cancelState = 0;
};

// The text the error state reports for message `id` with `argument`.
inline std::string MessageText(int id, const char* argument = nullptr) {
  char text[kNameSize];
  const char* format = SeamFormat(id);
  if (format[0] == 0) return "";
  FormatText(text, sizeof text, format, argument ? argument : "");
  return text;
}

// Installs a RecordingFrontEnd, resets the exit code and keeps temporary files for one test.
inline long ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return getpid();
#endif
}

class ArchiveTest : public testing::Test {
 protected:
  void SetUp() override {
    ErrorState::Reset();
    previous = SetFrontEnd(&frontEnd);
  }
  void TearDown() override {
    SetFrontEnd(previous);
    std::error_code ec;
    for (auto& p : files) std::filesystem::remove(p, ec);
    ErrorState::Reset();
  }

  // Writes `bytes` to a new temporary file; returns its name.
  std::string WriteFile(const Bytes& bytes) {
    auto dir = std::filesystem::temp_directory_path();
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps runs of the suite that share a temporary folder apart.
    std::string base = std::string("kex_") + std::to_string(ProcessId()) + "_" + info->test_suite_name() + "_" +
                       std::to_string(files.size()) + ".kex";
    for (char& c : base)
      if (c == '/') c = '_';
    std::string name = (dir / base).string();
    FILE* f = std::fopen(name.c_str(), "wb");
    EXPECT_TRUE(f != nullptr) << name;
    if (f) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    files.push_back(name);
    return name;
  }

  // Marker and main header, then `body`, then an end block unless `end` is false.
  template <typename Body>
  static Bytes MakeArchive(Body body, const MainSpec& main = {}, bool end = true) {
    BlockWriter w;
    w.WriteMarker();
    w.WriteMainHeader(main);
    body(w);
    if (end) w.WriteEnd({});
    return w.Output();
  }

  // Reports whose text equals that of message `id` with `argument`.
  int CountReports(int id, const char* argument = nullptr) const {
    std::string text = MessageText(id, argument);
    int n = 0;
    for (auto& r : frontEnd.reports) n += r == text;
    return n;
  }

  RecordingFrontEnd frontEnd;
  FrontEnd* previous = nullptr;
  std::vector<std::string> files;
};

#endif
