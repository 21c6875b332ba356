// ErrorState: exit-code precedence, the fatal exit, the fixed reports (formatted from the
// message table and shown through the front end) and the user-break check.
#include "run/error_state.h"

#include <atomic>

#include "crypt/key_derivation.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_errors.h"
#include "platform/process.h"
#include "run/front_end.h"
#include "texts/load_message.h"

int ErrorState::exitCode = 0;

namespace {

// The thread that ends the process (0: none yet). Packing threads may fail at once (out of
// memory on several of them): the first one makes the fatal exit, every other one waits in
// ClaimFatalExit for the process to end, so the report, the cleanup and the exit happen once.
std::atomic<uintptr_t> endingThread{0};
bool aborting = false;         // the ending thread is inside the fatal exit: a second Abort ends at once
bool memoryReported = false;   // message 107 was shown (a failure while showing it skips it)

// Makes the calling thread the one that ends the process, or keeps it waiting when another
// thread is that one already. Returns on the ending thread, also when it comes here again.
void ClaimFatalExit() {
  const uintptr_t self = CurrentThreadKey();
  uintptr_t none = 0;
  if (!endingThread.compare_exchange_strong(none, self) && none != self) WaitForProcessEnd();
}

bool breakClockStarted = false;  // UserBreakCheck has been called
uint32_t breakClockStart = 0;    // tick of its first call

constexpr uint32_t kUserBreakQuietMs = 100;  // no checks within this time after the first call
// Window messages are let through at most this often: a dialog repaints and takes its Cancel
// click well within it, and a run that checks after every 64 KB of data no longer spends more
// time in the window server than in decoding (one pump per call cost ~10 round trips each).
constexpr uint32_t kUserBreakPumpMs = 100;
Pacer breakPump(kUserBreakPumpMs);  // when UserBreakCheck last let messages through

// File's failures as the fixed reports: messages 109, 110 and 116 to 118, 516, and the fatal exit.
class ErrorStateFileReporter : public FileErrorReporter {
 public:
  void CannotOpen(const char* name, const wchar_t* wide) override {
    ErrorState::CannotOpen(nullptr, name, wide);
  }
  void CannotCreate(const char* name, const wchar_t* wide) override {
    ErrorState::SetCode(kExitCreate);
    ErrorState::CannotCreate(nullptr, name, wide);
  }
  bool OfferReadRetry(const char* name, const wchar_t*) override {
    return ErrorState::OfferReadRetry(name);
  }
  bool OfferWriteRetry(const char* name, const wchar_t* wide) override {
    return ErrorState::OfferWriteRetry(name, wide);
  }
  void ReadFailed(const char* name, const wchar_t* wide) override {
    ClaimFatalExit();
    ErrorState::Report(kMsgReadError, name, wide);
    ErrorState::Abort(kExitFatal);
  }
  void WriteFailed(const char* name, const wchar_t* wide) override {
    ErrorState::WriteFailed(nullptr, name, wide);
  }
  void CloseFailed(const char* name, const wchar_t* wide) override {
    ClaimFatalExit();
    ErrorState::Report(kMsgCloseError, name, wide);
    ErrorState::Abort(kExitFatal);
  }
  void SeekFailed(const char* name, const wchar_t* wide) override {
    ClaimFatalExit();
    ErrorState::Report(kMsgSeekError, name, wide);
    ErrorState::Abort(kExitFatal);
  }
};

ErrorStateFileReporter fileReporter;  // installed below, before main runs
// Every program that links the error state gets File's reports from the start.
[[maybe_unused]] const bool fileReporterInstalled = (SetFileErrorReporter(&fileReporter), true);

}  // namespace

void ErrorState::Reset() { exitCode = kExitSuccess; }

void ErrorState::SetCode(int code) {
  switch (code) {
    case kExitWarning:
    case kExitUserBreak:
      if (exitCode == kExitSuccess) exitCode = code;
      break;
    case kExitFatal:
      if (exitCode == kExitSuccess || exitCode == kExitWarning) exitCode = code;
      break;
    default:
      exitCode = code;
      break;
  }
}

int ErrorState::ExitCode() { return exitCode; }

void ErrorState::Abort(int code) {
  ClaimFatalExit();
  SetCode(code);
  if (!aborting) {
    aborting = true;
    File::CloseAll();
    CurrentFrontEnd().FinishOnFatalError();
  }
  // The process ends without running destructors: wipe the cached passwords and keys here.
  ProcessKeyCache().Wipe();
  CurrentFrontEnd().ProcessEnding(code);
  EndProcess(code);
}

void ErrorState::FormatNamed(int id, const char* name, const wchar_t* wideName, char* text,
                             size_t size) {
  char format[kUtf8NameSize];
  if (!WideToUtf8(LoadMessageW(id), format, sizeof format) || format[0] == 0) {
    text[0] = 0;
    return;
  }
  char argument[kUtf8NameSize];
  NameToUtf8(name, wideName, argument, sizeof argument);
  FormatText(text, size, format, argument);
}

void ErrorState::Report(int id, const char* argument) { Report(id, argument, nullptr); }

void ErrorState::Report(int id, const char* name, const wchar_t* wideName) {
  char text[kNameSize];
  FormatNamed(id, name, wideName, text, sizeof(text));
  CurrentFrontEnd().ReportMessage(text);
}

void ErrorState::OutOfMemory() {
  ClaimFatalExit();
  if (!memoryReported && !aborting) {
    memoryReported = true;
    Report(kMsgOutOfMemory, nullptr);
  }
  Abort(kExitMemory);
}

void ErrorState::ReadFailed(const char* fileName) {
  ClaimFatalExit();
  Report(kMsgReadError, fileName);
  Abort(kExitFatal);
}

void ErrorState::WriteFailed(const char* archiveName, const char* fileName,
                             const wchar_t* wideName) {
  ClaimFatalExit();
  Report(kMsgWriteError, fileName, wideName);
  Abort(kExitWrite);
}

void ErrorState::CloseFailed(const char* fileName) {
  ClaimFatalExit();
  Report(kMsgCloseError, fileName);
  Abort(kExitFatal);
}

void ErrorState::SeekFailed(const char* fileName) {
  ClaimFatalExit();
  Report(kMsgSeekError, fileName);
  Abort(kExitFatal);
}

bool ErrorState::OfferReadRetry(const char* fileName) { return false; }

bool ErrorState::OfferWriteRetry(const char* fileName, const wchar_t* wideName) {
  uint32_t lastError = LastErrorCode();
  char text[kNameSize];
  FormatNamed(kMsgWriteError, fileName, wideName, text, sizeof(text));
  bool retry = CurrentFrontEnd().OfferWriteRetry(text);
  SetLastErrorCode(lastError);
  return retry;
}

void ErrorState::CannotOpen(const char* archiveName, const char* fileName,
                            const wchar_t* wideName) {
  Report(kMsgCannotOpen, fileName, wideName);
}

void ErrorState::CannotCreate(const char* archiveName, const char* fileName,
                              const wchar_t* wideName) {
  Report(kMsgCannotCreate, fileName, wideName);
}

void UserBreakCheck() {
  uint32_t now = TickCount();
  if (!breakClockStarted) {
    breakClockStarted = true;
    breakClockStart = now;
    breakPump.Restart();
  }
  if (now - breakClockStart <= kUserBreakQuietMs) return;
  if (CurrentFrontEnd().CancelState() != 0) {
    ErrorState::SetCode(kExitUserBreak);
    ErrorState::Abort(kExitUserBreak);
  }
  if (breakPump.Due(now)) CurrentFrontEnd().PumpMessage();
}

void ResetUserBreakCheck() { breakClockStarted = false; }
