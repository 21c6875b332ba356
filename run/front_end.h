// The front-end seam: every service the core calls back into (notices, progress, prompts,
// message output, the fatal-exit hook, the cancel state). Three parties implement it: the
// module's dialogs (sfx/), the terminal (cli/) and the tests (scripted answers).
// The core never includes a front end; it calls CurrentFrontEnd(), which is a silent
// implementation until a front end installs itself with SetFrontEnd.
// Every text and name crossing the seam, both ways, is UTF-8 on every platform: the core makes
// it from the wide name where it has one (NameToUtf8), so a name outside the ANSI code page
// arrives whole, and it takes an answer back into both forms (Utf8ToNames).
#ifndef KEX_RUN_FRONT_END_H
#define KEX_RUN_FRONT_END_H

#include <cstdint>

#include "platform/charset.h"

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Before each selected entry; `skipping` when it is passed over. False stops the run.
  virtual bool AnnounceFile(const char* name, bool skipping) { return true; }
  // Progress over the whole run (`size`, `position`) and within the entry.
  virtual void UpdateProgress(uint64_t size, uint64_t position, uint64_t entrySize,
                              uint64_t entryDone) {}
  // The next volume was opened (`commandLetter` is 'X' for extraction).
  virtual void AnnounceVolume(char commandLetter, const char* volumeName) {}
  // A needed volume is missing. `name` is a buffer of kUtf8NameSize bytes holding the expected
  // name, which the answer may change. 1: go on with `name`; 0: the user cancelled; -1: nobody
  // can be asked (a quiet run, no terminal).
  virtual int AskNextVolume(char* name) { return -1; }
  // kind 1: an encrypted entry (subject: its name); kind 2: encrypted headers (subject: the
  // archive). True when `out` (size bytes) holds a password.
  virtual bool AskPassword(int kind, const char* subject, char* out, int size) { return false; }
  // The password typed at the prompt of `kind` failed its check right away (kind 1: the entry
  // `subject`, before any entry passed with it; kind 2: the first encrypted header of the
  // archive `subject`): it may be wrong. 1: `out` holds another password to try; 0: not asked
  // again (the password was not typed, e.g. it came from a switch, or nobody can be asked);
  // -1: the user cancelled.
  virtual int AskPasswordAgain(int kind, const char* subject, char* out, int size) { return 0; }
  // An output file exists. `name` is a buffer of kUtf8NameSize bytes; on 'R' it holds the new
  // name (a bare name replaces the name part only).
  // Returns 'Y' replace, 'N' keep, 'R' rename, 'C' cancel.
  virtual char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) { return 'N'; }
  // Message output: one formatted report line. Shows nothing for an empty text.
  virtual void ReportMessage(const char* text) {}
  // An error line; null only counts an error without showing anything.
  virtual void ShowErrorLine(const char* text) {}
  // The write-error box (Retry/Cancel) with the formatted message 116. True on Retry.
  virtual bool OfferWriteRetry(const char* text) { return false; }
  // Called by the fatal exit after files are closed, before the process ends.
  virtual void FinishOnFatalError() {}
  // The fatal exit's last word: the process ends now with `code`.
  virtual void ProcessEnding(int code) {}
  // Non-zero once the user cancelled or the front end is closing (read by UserBreakCheck).
  virtual int CancelState() { return 0; }
  // Lets the pending window messages through; UserBreakCheck calls it at most every 100 ms.
  virtual void PumpMessage() {}
};

FrontEnd& CurrentFrontEnd();
// Installs `frontEnd` (null restores the silent default); returns the previous one.
FrontEnd* SetFrontEnd(FrontEnd* frontEnd);

#endif
