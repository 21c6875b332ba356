// The terminal front end of `kex`: per-entry notices and progress on one updating status line
// (only when stderr is a terminal), messages on stderr, and the prompts read from the terminal.
#ifndef KEX_CLI_TERMINAL_FRONT_END_H
#define KEX_CLI_TERMINAL_FRONT_END_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "run/front_end.h"

// Text from an archive or the file system made safe to print: its control characters written
// as \xHH (EscapeControls), those in `keep` left as they are. Returns `buffer`.
const char* TerminalText(const char* text, char* buffer, size_t size, const char* keep = "");
template <size_t N>
const char* TerminalText(const char* text, char (&buffer)[N], const char* keep = "") {
  return TerminalText(text, buffer, N, keep);
}

// A text of the front-end seam (UTF-8) made printable (TerminalText) in the console's code page:
// as it is where that is UTF-8 (natively), else through UTF-16, with "?" only for a character the
// code page lacks. kex prints every name this way: the core's through the seam, and kex l's.
const char* ConsoleText(const char* text, char* buffer, size_t size, const char* keep = "");
template <size_t N>
const char* ConsoleText(const char* text, char (&buffer)[N], const char* keep = "") {
  return ConsoleText(text, buffer, N, keep);
}

// True when `stream` (stdout, stderr) is a terminal.
bool StreamIsTerminal(FILE* stream);

class TerminalFrontEnd : public FrontEnd {
 public:
  // What to do with an existing output file without asking.
  enum class ReplaceMode { Ask, All, Never };

  TerminalFrontEnd();
  ~TerminalFrontEnd() override;

  bool AnnounceFile(const char* name, bool skipping) override;
  void UpdateProgress(uint64_t size, uint64_t position, uint64_t entrySize,
                      uint64_t entryDone) override;
  void AnnounceVolume(char commandLetter, const char* volumeName) override;
  int AskNextVolume(char* name) override;
  // Reads the password without echo from the terminal; without one, says how to give it (-p)
  // and cancels. The password is never shown.
  bool AskPassword(int kind, const char* subject, char* out, int size) override;
  // The same after a typed password failed an entry's check; an empty line cancels.
  int AskPasswordAgain(int kind, const char* subject, char* out, int size) override;
  char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) override;
  void ReportMessage(const char* text) override;
  void ShowErrorLine(const char* text) override;
  bool OfferWriteRetry(const char* text) override;
  // Also removes the run's files that must not survive a failure (RemoveOnFailure).
  void FinishOnFatalError() override;
  // Set once an interrupt arrived (Ctrl-C, SIGINT, SIGTERM).
  int CancelState() override;

  // Ends the status line so that the next output starts on a fresh line.
  void EndStatusLine();

  ReplaceMode replaceMode = ReplaceMode::Ask;
  const char* actionVerb = nullptr;  // the status line's verb for an announced entry (null: extracting)
  bool quiet = false;      // no per-entry notices (kex l)
  int errorCount = 0;      // error lines shown or counted

 private:
  void DrawStatus();
  // Reads one answer line from the terminal; false when there is none (no terminal, end of input).
  bool ReadAnswer(char* answer, int size);

  bool statusTty;          // stderr is a terminal: notices and progress go to the status line
  bool interactive;        // a terminal can answer prompts
  bool statusShown = false;  // the status line holds text
  char currentName[4096];  // the entry of the status line, escaped (4 bytes per control byte)
  const char* currentVerb = "";  // "extracting", "skipping", ...
  int lastPercent = -1;    // percentage shown, -1 for none
};

#endif
