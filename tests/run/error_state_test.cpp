// ErrorState: the precedence table of exit codes, the fatal exit (death tests: exit code, the
// report, files closed and partly written output deleted, the front end's hook), the write
// retry prompt, the fixed reports, and UserBreakCheck's 100 ms rule on a scripted clock.
#include "run/error_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/charset.h"
#include "platform/file.h"
#include "platform/process.h"
#include "run/front_end.h"
#include "support/scratch_dir.h"
#include "texts/load_message.h"
#include "support/seam_format.h"

namespace {

// Records reports; in a death-test child it also writes them to stderr for the matcher.
class TestFrontEnd : public FrontEnd {
 public:
  // The brackets let a death test's pattern tell an empty report, "report[]", from one with text.
  void ReportMessage(const char* text) override {
    reports.push_back(text);
    std::fprintf(stderr, "report[%s]\n", text);
  }
  bool OfferWriteRetry(const char* text) override {
    prompts.push_back(text);
    std::fprintf(stderr, "prompt[%s]\n", text);
    // Grants this many retries and then refuses: with 1, the first prompt returns true and the
    // second false. Below 0 it goes on refusing.
    return retries-- > 0;
  }
  // Most death tests search stderr for this line, which proves that the hook ran before the
  // process ended.
  void FinishOnFatalError() override { std::fprintf(stderr, "finish-on-fatal\n"); }
  int CancelState() override { return cancel; }
  void PumpMessage() override { pumped++; }

  std::vector<std::string> reports;
  std::vector<std::string> prompts;
  int retries = 0;
  // Any test that sets this to nonzero must expect UserBreakCheck to end the process once the
  // quiet time is over.
  int cancel = 0;
  int pumped = 0;
};

std::string Expected(int id, const char* name) {
  char text[1024];
  FormatText(text, sizeof(text), SeamFormat(id), name);
  return text;
}

class ErrorStateTest : public testing::Test {
 protected:
  // ErrorState is static and outlives each test, so a code left by one would change the precedence
  // seen by the next.
  void SetUp() override {
    ErrorState::Reset();
    previous = SetFrontEnd(&frontEnd);
  }
  void TearDown() override {
    // Must happen before the fixture is destroyed, because the installed pointer refers to its
    // frontEnd member.
    SetFrontEnd(previous);
    ErrorState::Reset();
  }
  TestFrontEnd frontEnd;
  FrontEnd* previous = nullptr;
};

// Codes 1 and 255 are stored only over 0, and 2 only over 0 or 1. The others replace what is
// there, so 8, 5, 6 ends as 6 while 3, 2 stays 3.
TEST_F(ErrorStateTest, PrecedenceOfExitCodes) {
  struct Case {
    std::vector<int> codes;
    int result;
  } cases[] = {
      {{1}, 1},          {{255}, 255},       {{2}, 2},
      {{3, 1}, 3},       {{1, 3}, 3},        {{3, 9}, 9},
      {{1, 2}, 2},       {{3, 2}, 3},        {{5, 2}, 5},
      {{6, 2}, 6},       {{8, 2}, 8},        {{9, 2}, 9},
      {{1, 255}, 1},     {{255, 1}, 255},    {{2, 1}, 2},
      {{9, 3}, 3},       {{8, 5, 6}, 6},     {{2, 255}, 2},
      {{255, 2}, 255},   {{0}, 0},
  };
  for (const Case& c : cases) {
    ErrorState::Reset();
    std::string sequence;
    for (int code : c.codes) {
      ErrorState::SetCode(code);
      sequence += std::to_string(code) + " ";
    }
    EXPECT_EQ(ErrorState::ExitCode(), c.result) << "codes " << sequence;
  }
  ErrorState::Reset();
  EXPECT_EQ(ErrorState::ExitCode(), 0);
}

// Only the second name reaches the text, so the first may be null. Setting an exit code is left to
// the caller.
TEST_F(ErrorStateTest, CannotOpenAndCannotCreateReportWithoutACode) {
  ErrorState::CannotOpen("archive.kex", "setup.dat");
  ErrorState::CannotCreate(nullptr, "out.txt");
  ASSERT_EQ(frontEnd.reports.size(), 2u);
  EXPECT_EQ(frontEnd.reports[0], Expected(kMsgCannotOpen, "setup.dat"));
  EXPECT_EQ(frontEnd.reports[1], Expected(kMsgCannotCreate, "out.txt"));
  EXPECT_NE(frontEnd.reports[0].find("setup.dat"), std::string::npos);
  EXPECT_EQ(frontEnd.reports[0].find("archive.kex"), std::string::npos);
  EXPECT_EQ(ErrorState::ExitCode(), 0);
}

TEST_F(ErrorStateTest, FileReportsOnOpenAndCreateFailures) {
  ScratchDir dir;
  File file;
  std::string missing = dir.Path("missing.kex");
  EXPECT_FALSE(file.OpenOrReport(missing.c_str(), nullptr));
  // Checked before the create below, whose own code would hide one set by the failed open.
  EXPECT_EQ(ErrorState::ExitCode(), 0);
  // Creation fails because the parent folder does not exist.
  std::string uncreatable = dir.Path("no-folder/x.txt");
  EXPECT_FALSE(file.CreateOrReport(uncreatable.c_str(), nullptr));
  EXPECT_EQ(ErrorState::ExitCode(), kExitCreate);
  ASSERT_EQ(frontEnd.reports.size(), 2u);
  EXPECT_EQ(frontEnd.reports[0], Expected(kMsgCannotOpen, missing.c_str()));
  EXPECT_EQ(frontEnd.reports[1], Expected(kMsgCannotCreate, uncreatable.c_str()));
}

TEST_F(ErrorStateTest, WriteRetryPromptCarriesMessage116AndKeepsTheLastError) {
  frontEnd.retries = 1;
  SetLastErrorCode(5);
  EXPECT_TRUE(ErrorState::OfferWriteRetry("disk.bin"));
  // The prompt runs front-end code that could change the error number, yet the caller still needs
  // the cause of the failed write.
  EXPECT_EQ(LastErrorCode(), 5u);
  EXPECT_FALSE(ErrorState::OfferWriteRetry("disk.bin"));
  ASSERT_EQ(frontEnd.prompts.size(), 2u);
  EXPECT_EQ(frontEnd.prompts[0], Expected(kMsgWriteError, "disk.bin"));
  EXPECT_FALSE(ErrorState::OfferReadRetry("disk.bin"));
}

TEST_F(ErrorStateTest, WriteOfZeroBytesTouchesNothing) {
  File closed;
  closed.Write("abc", 0);  // with a count above 0 this would prompt and end the process
  EXPECT_TRUE(frontEnd.prompts.empty());
}

using ErrorStateDeathTest = ErrorStateTest;

// The block runs in a child process. Its file is still open when Abort is called, so the deletion
// has to come from the fatal exit and not from the end of the scope. The earlier kExitCrc does not
// change the exit code.
TEST_F(ErrorStateDeathTest, AbortEndsWithItsOwnCodeAfterClosingFiles) {
  ScratchDir dir;
  std::string partial = dir.Path("partial.out");
  EXPECT_EXIT(
      {
        File out;
        out.Create(partial.c_str(), nullptr);
        out.Write("data", 4);
        ErrorState::SetCode(kExitCrc);
        ErrorState::Abort(kExitFatal);
      },
      testing::ExitedWithCode(kExitFatal), "finish-on-fatal");
  // The parent looks at the disk after the child has ended.
  EXPECT_FALSE(dir.Exists("partial.out"));
}

// Lambdas without captures convert to plain function pointers. Each report runs in its own child,
// so the codes do not affect one another. The patterns are regular expressions, hence the escaped
// brackets and dots.
TEST_F(ErrorStateDeathTest, FixedReportsEndTheProcessWithTheirCodes) {
  struct Case {
    void (*report)();
    int code;
    const char* pattern;
  } cases[] = {
      {[] { ErrorState::OutOfMemory(); }, kExitMemory, "report\\["},
      {[] { ErrorState::ReadFailed("reading.bin"); }, kExitFatal, "reading\\.bin"},
      {[] { ErrorState::WriteFailed("a.kex", "writing.bin"); }, kExitWrite, "writing\\.bin"},
      {[] { ErrorState::CloseFailed("closing.bin"); }, kExitFatal, "report\\["},
      {[] { ErrorState::SeekFailed("seeking.bin"); }, kExitFatal, "report\\[\\]"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(c.report(), testing::ExitedWithCode(c.code), c.pattern) << c.pattern;
  }
}

// Counts the fatal exit's steps from any thread; a report takes a while, so that threads failing
// together all reach the exit before the first one ends the process.
class CountingFrontEnd : public FrontEnd {
 public:
  void ReportMessage(const char*) override {
    ++reports;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  void FinishOnFatalError() override {
    ++finishes;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  void ProcessEnding(int code) override {
    std::fprintf(stderr, "reports=%d finishes=%d endings=%d code=%d\n", reports.load(), finishes.load(),
                 ++endings, code);
  }
  std::atomic<int> reports{0}, finishes{0}, endings{0};
};

// Packing threads that run out of memory together: one report, one cleanup, one exit with 8,
// whichever failure comes first (a write failure on another thread meanwhile changes nothing).
TEST_F(ErrorStateDeathTest, FailuresOnSeveralThreadsEndTheProcessOnce) {
  EXPECT_EXIT(
      {
        CountingFrontEnd counting;
        SetFrontEnd(&counting);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
          threads.emplace_back([&go, &counting, i] {
            while (!go) std::this_thread::yield();
            if (i == 7) {  // fails once the exit has begun
              while (counting.reports == 0) std::this_thread::yield();
              ErrorState::WriteFailed("a.kex", "writing.bin");
            }
            ErrorState::OutOfMemory();
          });
        go = true;
        for (std::thread& t : threads) t.join();
      },
      testing::ExitedWithCode(kExitMemory), "^reports=1 finishes=1 endings=1 code=8\n$");
}

// Writing to a file opened with Open fails each time, so two retries lead to a third prompt, which
// is refused. The count is set inside the block because the child works on its own copy of
// frontEnd.
TEST_F(ErrorStateDeathTest, WriteFailureAnsweredWithCancelEndsWithCode5AndDeletesOutput) {
  ScratchDir dir;
  std::string readOnly = dir.Write("source.bin", "s");
  std::string output = dir.Path("output.bin");
  EXPECT_EXIT(
      {
        File out;
        out.Create(output.c_str(), nullptr);
        out.Write("partly written", 14);
        File cannotWrite;
        cannotWrite.Open(readOnly.c_str(), nullptr);
        frontEnd.retries = 2;  // Retry twice, then Cancel
        cannotWrite.Write("abc", 3);
      },
      testing::ExitedWithCode(kExitWrite), "prompt\\[.*source\\.bin");
  // The unfinished output is deleted although the failure was in another file; source.bin was
  // opened, not created, and keeps its content.
  EXPECT_FALSE(dir.Exists("output.bin"));
  EXPECT_EQ(dir.Read("source.bin"), "s");
}

// The file was never opened, so the read cannot succeed.
TEST_F(ErrorStateDeathTest, ReadFailureWithErrorHandlingIsFatal) {
  EXPECT_EXIT(
      {
        File file;
        char buffer[4];
        file.Read(buffer, 4);
      },
      testing::ExitedWithCode(kExitFatal), "finish-on-fatal");
}

// ScriptedTick takes no argument that could carry state, so the time lives at file scope and tests
// move it by assignment.
uint32_t scriptedTick = 0;
uint32_t ScriptedTick() { return scriptedTick; }

class UserBreakTest : public ErrorStateTest {
 protected:
  void SetUp() override {
    ErrorStateTest::SetUp();
    previousTick = SetTickSource(ScriptedTick);
    scriptedTick = 5000;
    // Forgets the timing of earlier tests, so that the first UserBreakCheck starts a new quiet
    // period at the scripted tick.
    ResetUserBreakCheck();
  }
  void TearDown() override {
    SetTickSource(previousTick);
    ResetUserBreakCheck();
    ErrorStateTest::TearDown();
  }
  TickSource previousTick = nullptr;
};

// The two limits differ by one: 5100 is exactly 100 ms after the first call and still quiet, but
// 5201 is exactly 100 ms after the pump at 5101 and pumps again. The jump to 6000 gives one pump,
// with no catching up.
TEST_F(UserBreakTest, QuietForTheFirst100MillisecondsThenPumpsAtMostEvery100) {
  struct Step {
    uint32_t tick;
    int pumped;  // pumps so far
  };
  // The first call is at 5000: quiet up to 5100; then one pump, and the next one no sooner
  // than 100 ms after it, however many calls come between.
  const Step steps[] = {{5000, 0}, {5050, 0}, {5100, 0}, {5101, 1}, {5101, 1}, {5150, 1},
                        {5200, 1}, {5201, 2}, {5202, 2}, {5300, 2}, {5301, 3}, {6000, 4}};
  frontEnd.cancel = 1;  // ignored while quiet
  for (const Step& step : steps) {
    // Cleared before the first call past the quiet time, which would otherwise end the test
    // process itself.
    if (step.tick > 5100) frontEnd.cancel = 0;
    scriptedTick = step.tick;
    UserBreakCheck();
    EXPECT_EQ(frontEnd.pumped, step.pumped) << step.tick;
  }
  EXPECT_EQ(ErrorState::ExitCode(), 0);
}

TEST_F(UserBreakTest, CancelIsSeenBetweenPumps) {
  UserBreakCheck();
  // 101 is the smallest step that leaves the quiet period.
  scriptedTick += 101;
  UserBreakCheck();  // pumps
  ASSERT_EQ(frontEnd.pumped, 1);
  frontEnd.cancel = 1;  // set by the message just pumped; no pump is due for 100 ms
  EXPECT_EXIT(UserBreakCheck(), testing::ExitedWithCode(kExitUserBreak), "finish-on-fatal");
}

// Through SetCode, 255 would not replace an earlier 1. A break must still end with kExitUserBreak,
// whatever warning was recorded.
TEST_F(UserBreakTest, CancelEndsWith255EvenAfterAWarning) {
  UserBreakCheck();
  scriptedTick += 101;
  ErrorState::SetCode(kExitWarning);
  frontEnd.cancel = 1;
  EXPECT_EXIT(UserBreakCheck(), testing::ExitedWithCode(kExitUserBreak), "finish-on-fatal");
}

}  // namespace
