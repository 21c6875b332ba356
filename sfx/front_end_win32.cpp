// The dialogs as the core's front end: every callback of the extraction goes to the start
// dialog's services and the prompts. The core's texts and names arrive in UTF-8, the front end's
// own form, and are converted to UTF-16 once, at the window calls.
#include "run/front_end.h"
#include "sfx/core_bridge_win32.h"
#include "sfx/sfx_win32.h"
#include "sfx/wide_text_win32.h"
#include "texts/message_ids.h"

namespace {

class DialogFrontEnd : public FrontEnd {
 public:
  bool AnnounceFile(const char* name, bool skipping) override { return ::AnnounceFile(name, skipping); }
  void UpdateProgress(uint64_t size, uint64_t position, uint64_t entrySize, uint64_t entryDone) override {
    ::UpdateProgress(size, position, entrySize, entryDone);
  }
  void AnnounceVolume(char commandLetter, const char* volumeName) override {
    ::AnnounceVolume(commandLetter, volumeName);
  }
  // Each prompt shows the log as far as it goes first.
  int AskNextVolume(char* name) override {
    FlushWindowWork();
    return ::AskNextVolume(name);
  }
  bool AskPassword(int kind, const char* subject, char* out, int size) override {
    FlushWindowWork();
    return ::AskPassword(kind, subject, out, size);
  }
  int AskPasswordAgain(int kind, const char* subject, char* out, int size) override {
    FlushWindowWork();
    return ::AskPasswordAgain(kind, subject, out, size);
  }
  char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) override {
    FlushWindowWork();
    char answer = ::AskReplace(name, newSize, newDosTime);
    return answer ? answer : 'N';  // a prompt that could not be shown keeps the file
  }
  void ReportMessage(const char* text) override { ReportMessageText(text); }
  void ShowErrorLine(const char* text) override {
    if (text) {
      ::ShowErrorLine("%s", text);
    } else {
      ::ShowErrorLine(nullptr);
    }
  }
  bool OfferWriteRetry(const char* text) override;
  void FinishOnFatalError() override { ::FinishOnFatalError(); }
  void ProcessEnding(int code) override { LogMessageCode(kMsgLogExitCode, code); }
  int CancelState() override { return sfxState.cancelState; }
  // UserBreakCheck calls this at most every 100 ms: everything pending is let through.
  void PumpMessage() override { PumpPendingMessages(); }
};

bool DialogFrontEnd::OfferWriteRetry(const char* text) {
  if (sfxState.quietMode) return false;  // nobody to answer Retry: the write error ends the run
  DWORD lastError = GetLastError();
  FlushWindowWork();
  WideText caption(CoreMessage(126));
  HWND owner = static_cast<HWND>(sfxState.errorOwner);
  int answer = MessageBoxW(owner, WideText(text), caption, MB_RETRYCANCEL | MB_ICONWARNING);
  SetLastError(lastError);
  return answer == IDRETRY;
}

DialogFrontEnd dialogFrontEnd;

}  // namespace

void InstallFrontEnd() { SetFrontEnd(&dialogFrontEnd); }
