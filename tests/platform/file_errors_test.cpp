// File's failures reach the installed FileErrorReporter with the file's name, a retry offer
// repeats the operation, and with the reporter returning File hands the failure back.
#include "platform/file_errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/scratch_dir.h"

namespace {

// Records every call as "Hook:name"; says yes to the first `writeRetries` write retry offers.
class RecordingReporter : public FileErrorReporter {
 public:
  void CannotOpen(const char* name, const wchar_t* wide) override { Note("CannotOpen", name, wide); }
  void CannotCreate(const char* name, const wchar_t* wide) override { Note("CannotCreate", name, wide); }
  bool OfferReadRetry(const char* name, const wchar_t* wide) override {
    Note("OfferReadRetry", name, wide);
    // Always refusing means a failing read makes one offer and then goes straight to ReadFailed,
    // which is the pair of calls the closed-file read case expects.
    return false;
  }
  bool OfferWriteRetry(const char* name, const wchar_t* wide) override {
    Note("OfferWriteRetry", name, wide);
    // The post-decrement answers from the old value: with writeRetries 1 the first offer sees 1
    // and says yes, the second sees 0 and says no. The counter then goes negative, so later offers
    // are refused until a test sets it again.
    return writeRetries-- > 0;
  }
  void ReadFailed(const char* name, const wchar_t* wide) override { Note("ReadFailed", name, wide); }
  void WriteFailed(const char* name, const wchar_t* wide) override { Note("WriteFailed", name, wide); }
  void CloseFailed(const char* name, const wchar_t* wide) override { Note("CloseFailed", name, wide); }
  void SeekFailed(const char* name, const wchar_t* wide) override { Note("SeekFailed", name, wide); }

  // Note adds to `calls` and `wideNames` together, so equal indexes describe the same hook call. A
  // test that compares by index has to clear both.
  std::vector<std::string> calls;
  std::vector<std::wstring> wideNames;  // the wide name of each call ("" when it had none)
  int writeRetries = 0;

 private:
  // `name` is appended to a std::string and so must not be null, even for a file that was opened
  // by its wide name only. `wide` may be null and is stored as an empty string.
  void Note(const char* hook, const char* name, const wchar_t* wide) {
    calls.push_back(std::string(hook) + ":" + name);
    wideNames.push_back(wide != nullptr ? wide : L"");
  }
};

// Installs its own reporter before each test and puts the earlier one back afterwards. TearDown
// also runs after a failed ASSERT, so the global pointer does not outlive the `reporter` member it
// refers to.
class FileErrorsTest : public testing::Test {
 protected:
  void SetUp() override { previous = SetFileErrorReporter(&reporter); }
  void TearDown() override { SetFileErrorReporter(previous); }

  ScratchDir dir;
  RecordingReporter reporter;
  FileErrorReporter* previous = nullptr;
};

// One row of the table: how many write retries to accept, the operation to run, and the result and
// hook sequence it must give.
struct FailureCase {
  const char* what;
  int writeRetries;
  // Runs the failing operation; `name` is the scratch file it uses, `result` what File returned.
  std::function<void(ScratchDir& dir, std::string* name, int64_t* result)> run;
  int64_t result;
  std::vector<std::string> calls;  // "Hook:" entries; the name is appended by the test
};

TEST_F(FileErrorsTest, EachFailureReachesTheReporterWithTheFileName) {
  const std::vector<FailureCase> cases = {
      {"open of a missing file", 0,
       [](ScratchDir& d, std::string* name, int64_t* result) {
         *name = d.Path("missing");
         File f;
         *result = f.OpenOrReport(name->c_str(), nullptr);
       },
       0, {"CannotOpen:"}},
      {"create in a missing folder", 0,
       [](ScratchDir& d, std::string* name, int64_t* result) {
         *name = d.Path("no/such/folder");
         File f;
         *result = f.CreateOrReport(name->c_str(), nullptr);
       },
       0, {"CannotCreate:"}},
      {"read after the file was closed", 0,
       [](ScratchDir& d, std::string* name, int64_t* result) {
         *name = d.Write("closed", "data");
         File f;
         // An ASSERT in a lambda leaves only that lambda. `*result` then keeps its starting value,
         // so the row still fails in the loop below and the next rows run.
         ASSERT_TRUE(f.Open(name->c_str(), nullptr));
         ASSERT_TRUE(f.Close());
         char buffer[4];
         *result = f.Read(buffer, 4);
       },
       -1, {"OfferReadRetry:", "ReadFailed:"}},
      {"position asked after the file was closed", 0,
       [](ScratchDir& d, std::string* name, int64_t* result) {
         *name = d.Write("closed", "data");
         File f;
         ASSERT_TRUE(f.Open(name->c_str(), nullptr));
         ASSERT_TRUE(f.Close());
         *result = f.Tell();
       },
       -1, {"SeekFailed:"}},
      {"write to a file opened for reading, one retry", 1,
       [](ScratchDir& d, std::string* name, int64_t* result) {
         *name = d.Write("readonly", "r");
         File f;
         ASSERT_TRUE(f.Open(name->c_str(), nullptr));
         // One retry is granted, so the write is tried twice: fail, offer accepted, fail, offer
         // refused, WriteFailed. The result is the file's size afterwards, still 1 because nothing
         // was written over "r".
         f.Write("abc", 3);
         *result = int64_t(d.Read("readonly").size());
       },
       1, {"OfferWriteRetry:", "OfferWriteRetry:", "WriteFailed:"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture's reporter is shared by the rows, so calls left from the previous row would
    // break the exact comparison.
    reporter.calls.clear();
    reporter.writeRetries = c.writeRetries;
    std::string name;
    // No row expects -3, so an operation that stops before setting its result cannot match by
    // chance.
    int64_t result = -3;
    c.run(dir, &name, &result);
    EXPECT_EQ(result, c.result);
    std::vector<std::string> expected;
    for (const std::string& hook : c.calls) expected.push_back(hook + name);
    EXPECT_EQ(reporter.calls, expected);
  }
}

// A file named only in UTF-16 (a name the ANSI code page may lack) reaches the reporter with
// its wide name, so the report can show it.
TEST_F(FileErrorsTest, TheWideNameReachesTheReporter) {
  wchar_t folder[kNameSize];
  ASSERT_TRUE(AnsiToWide(dir.Path("").c_str(), folder, kNameSize));
  // The slash puts the file in a subfolder that does not exist, so creating fails as well as
  // opening.
  const std::wstring missing = std::wstring(folder) + L"\x041f\x0451\x0442\x0440/\x6587\x4ef6";
  struct WideCase {
    const char* what;
    std::function<bool(File&)> run;
    const char* hook;
  };
  const WideCase cases[] = {
      {"open", [&](File& f) { return f.OpenOrReport(nullptr, missing.c_str()); }, "CannotOpen:"},
      {"create", [&](File& f) { return f.CreateOrReport(nullptr, missing.c_str()); }, "CannotCreate:"},
  };
  for (const WideCase& c : cases) {
    SCOPED_TRACE(c.what);
    reporter.calls.clear();
    reporter.wideNames.clear();
    File f;
    EXPECT_FALSE(c.run(f));
    // This has to be an ASSERT, because the following lines read element 0.
    ASSERT_EQ(reporter.calls.size(), 1u);
    // rfind with position 0 tests only whether the entry starts with the hook. The narrow name
    // after it is left unchecked, since it depends on the code page.
    EXPECT_EQ(reporter.calls[0].rfind(c.hook, 0), 0u) << reporter.calls[0];
    EXPECT_EQ(reporter.wideNames[0], missing);
  }
}

TEST_F(FileErrorsTest, FailuresWithoutErrorHandlingReachNoReporter) {
  std::string name = dir.Write("readonly", "r");
  File f;
  ASSERT_TRUE(f.Open(name.c_str(), nullptr));
  // Switched off only after the open succeeded; the write, read and position failures that follow
  // must then stay silent.
  f.HandleErrors = false;
  f.Write("abc", 3);
  ASSERT_TRUE(f.Close());
  char buffer[4];
  EXPECT_EQ(f.Read(buffer, 4), -1);
  EXPECT_EQ(f.Tell(), -1);
  EXPECT_EQ(dir.Read("readonly"), "r");
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(reporter.calls.empty()) << reporter.calls.front();
}

TEST_F(FileErrorsTest, NullRestoresTheSilentDefaultAndIsReportedAsNoReporter) {
  // `other` is a local, so it must be uninstalled before the test ends; the first call with null
  // does that.
  RecordingReporter other;
  EXPECT_EQ(SetFileErrorReporter(&other), &reporter);
  EXPECT_EQ(&CurrentFileErrorReporter(), &other);
  EXPECT_EQ(SetFileErrorReporter(nullptr), &other);
  // With the silent default in place the setter returns null rather than a default object, so a
  // caller can pass the returned value back to restore that state.
  EXPECT_EQ(SetFileErrorReporter(nullptr), nullptr);
  File f;
  EXPECT_FALSE(f.OpenOrReport(dir.Path("missing").c_str(), nullptr));
  char buffer[4];
  EXPECT_EQ(f.Read(buffer, 4), -1) << "the silent default hands the failure back";
  EXPECT_TRUE(reporter.calls.empty());
  EXPECT_TRUE(other.calls.empty());
}

}  // namespace
