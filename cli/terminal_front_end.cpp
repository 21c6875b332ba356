// The terminal front end. Prompts read from /dev/tty when there is one, so that `kex x` can be
// driven with data on its standard input; without a terminal nothing is asked and the safe
// answer (keep the existing file, do not retry) is taken and reported. The core's texts and names
// arrive in UTF-8 and are printed in the console's code page (SeamText).
#include "cli/kex_text.h"
#include "cli/terminal_front_end.h"

#include "cli/interrupts.h"
#include "cli/password_input.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/charset.h"
#include "platform/file_time.h"
#include "platform/strings.h"

#ifdef _WIN32
#include <io.h>
// Turns the callbacks of a run into terminal output and questions. Announcements and progress
// update the current name, verb and percentage, which DrawStatus rewrites as one line on stderr.
// Whatever prints a message or asks a question first calls EndStatusLine, so that its text does
// not run into that line. Answers come through ReadAnswer, passwords through
// ReadPasswordFromTerminal. An "all" or "never" answer stays in replaceMode and settles later
// AskReplace calls.
#define KEX_ISATTY _isatty
#define KEX_FILENO _fileno
#define KEX_WRITE _write
#else
#include <unistd.h>
#define KEX_ISATTY isatty
#define KEX_FILENO fileno
#define KEX_WRITE write
#endif

namespace {

// The caller closes the result unless it is stdin, which is shared with the rest of the process.
FILE* OpenTerminalInput() {
#ifdef _WIN32
  return KEX_ISATTY(KEX_FILENO(stdin)) ? stdin : nullptr;
#else
  return std::fopen("/dev/tty", "r");
#endif
}

// One write of the whole text to stderr's descriptor. The stream is unbuffered, and the Windows
// runtime's printf and fwrite then hand it one byte at a time (a status line per percent of a
// large test became 400,000 writes to the console under Wine).
void WriteStatusText(const char* text, size_t length) {
  // The write below bypasses the stream, so text still held by stderr must go out first to keep
  // the order.
  std::fflush(stderr);
  const int fd = KEX_FILENO(stderr);
  while (length > 0) {
    const auto n = KEX_WRITE(fd, text, static_cast<unsigned>(length));
    if (n <= 0) return;
    // A write may take only part of the text; the loop goes on with the rest and gives up on an
    // error.
    text += n;
    length -= static_cast<size_t>(n);
  }
}

// The seam's texts are UTF-8; the console of kex.exe takes the ANSI code page (ConsoleText).
template <size_t N>
const char* SeamText(const char* text, char (&buffer)[N], const char* keep = "") {
  return ConsoleText(text, buffer, N, keep);
}

// A name typed at the console (its code page) into the seam's UTF-8, into `out` (`size` bytes).
void AnswerToSeam(const char* answer, char* out, size_t size) {
  if (!NameToUtf8(answer, nullptr, out, size)) out[0] = 0;
}

// Shows the prompt `textId` for the subject as printed (`shown`) and reads a password into `out`
// (`size` bytes), which is left empty unless one was typed.
PasswordRead ReadPasswordAfter(KexTextId textId, const char* shown, char* out, int size) {
  char prompt[4200];
  FormatText(prompt, sizeof prompt, KexText(textId), shown);
  PasswordRead read = size > 0 ? ReadPasswordFromTerminal(prompt, out, size_t(size)) : PasswordRead::Cancelled;
  if (read != PasswordRead::Typed && size > 0) out[0] = 0;
  return read;
}

}  // namespace

const char* TerminalText(const char* text, char* buffer, size_t size, const char* keep) {
  return EscapeControls(buffer, text ? text : "", size, keep, AnsiCodePage() == 65001);
}

const char* ConsoleText(const char* text, char* buffer, size_t size, const char* keep) {
  if (text == nullptr) text = "";
  if (AnsiCodePage() == 65001) return TerminalText(text, buffer, size, keep);
  size_t length = std::strlen(text);
  std::vector<wchar_t> wide(length + 1);
  Utf8ToWide(text, wide.data(), wide.size());
  std::vector<char> ansi(2 * length + 1);  // at most two ANSI bytes per UTF-16 unit
  if (!WideToAnsi(wide.data(), ansi.data(), ansi.size())) ansi[0] = 0;
  return TerminalText(ansi.data(), buffer, size, keep);
}

bool StreamIsTerminal(FILE* stream) { return KEX_ISATTY(KEX_FILENO(stream)) != 0; }

TerminalFrontEnd::TerminalFrontEnd() {
  statusTty = KEX_ISATTY(KEX_FILENO(stderr)) != 0;
  FILE* tty = OpenTerminalInput();
  interactive = tty != nullptr;
  // Opened only to learn whether prompts can be answered; ReadAnswer opens the terminal anew for
  // each answer.
  if (tty && tty != stdin) std::fclose(tty);
  currentName[0] = 0;
}

TerminalFrontEnd::~TerminalFrontEnd() { EndStatusLine(); }

void TerminalFrontEnd::DrawStatus() {
  if (!statusTty || quiet) return;
  char line[sizeof currentName + 64];
  // The carriage return and the erase sequence clear the old line first, so a shorter name leaves
  // no tail of a longer one.
  const int n = lastPercent >= 0 ? FormatText(line, sizeof line, "\r\033[K%3d%% %s %s", lastPercent, currentVerb, currentName)
                                 : FormatText(line, sizeof line, "\r\033[K%s %s", currentVerb, currentName);
  WriteStatusText(line, n > 0 ? static_cast<size_t>(n) : 0);
  statusShown = true;
}

void TerminalFrontEnd::EndStatusLine() {
  if (!statusShown) return;
  WriteStatusText("\r\033[K", 4);
  statusShown = false;
}

bool TerminalFrontEnd::AnnounceFile(const char* name, bool skipping) {
  SeamText(name, currentName);
  currentVerb = skipping ? KexText(kTxSkipping) : actionVerb != nullptr ? actionVerb : KexText(kTxExtracting);
  DrawStatus();
  return true;
}

void TerminalFrontEnd::UpdateProgress(uint64_t size, uint64_t position, uint64_t, uint64_t) {
  if (size == 0) return;
  int percent = position >= size ? 100 : static_cast<int>(position * 100 / size);
  // Redraws only when the whole percentage changes: with size 1000, positions 250 to 259 all give
  // 25, and 260 draws again.
  if (percent == lastPercent) return;
  lastPercent = percent;
  DrawStatus();
}

void TerminalFrontEnd::AnnounceVolume(char, const char* volumeName) {
  EndStatusLine();
  char shown[4096];
  if (!quiet) std::fprintf(stderr, KexText(kTxVolume), SeamText(volumeName, shown));
}

void TerminalFrontEnd::ReportMessage(const char* text) {
  if (text == nullptr || text[0] == 0) return;
  EndStatusLine();
  char shown[8192];
  std::fprintf(stderr, "%s\n", SeamText(text, shown, "\n"));
}

void TerminalFrontEnd::ShowErrorLine(const char* text) {
  ++errorCount;
  ReportMessage(text);
}

int TerminalFrontEnd::CancelState() { return Interrupted() ? 1 : 0; }

void TerminalFrontEnd::FinishOnFatalError() {
  RemoveFilesOfFailedRun();
  EndStatusLine();
  std::fflush(stdout);
  std::fflush(stderr);
}

bool TerminalFrontEnd::ReadAnswer(char* answer, int size) {
  FILE* tty = OpenTerminalInput();
  if (tty == nullptr) return false;
  bool got = std::fgets(answer, size, tty) != nullptr;
  if (tty != stdin) std::fclose(tty);
  if (!got) return false;
  // Cuts at the first line-end character; without one the index is that of the terminator, and
  // nothing changes.
  answer[std::strcspn(answer, "\r\n")] = 0;
  return true;
}

bool TerminalFrontEnd::AskPassword(int kind, const char* subject, char* out, int size) {
  EndStatusLine();
  char shown[4096];
  SeamText(subject, shown);
  PasswordRead read = ReadPasswordAfter(kind == 2 ? kTxPasswordForArchive : kTxPasswordForFile, shown, out, size);
  if (read == PasswordRead::Typed) return true;
  if (read == PasswordRead::NoTerminal) {
    std::fprintf(stderr, KexText(kind == 2 ? kTxHeadersEncryptedNoTerminal : kTxFileEncryptedNoTerminal), shown);
  }
  return false;
}

int TerminalFrontEnd::AskPasswordAgain(int kind, const char* subject, char* out, int size) {
  EndStatusLine();
  char shown[4096];
  SeamText(subject, shown);
  PasswordRead read = ReadPasswordAfter(kind == 2 ? kTxPasswordAgainForArchive : kTxPasswordAgain, shown, out, size);
  if (read == PasswordRead::Typed) return 1;
  return read == PasswordRead::NoTerminal ? 0 : -1;
}

int TerminalFrontEnd::AskNextVolume(char* name) {
  EndStatusLine();
  char shown[4096];
  SeamText(name, shown);
  if (!interactive) {
    std::fprintf(stderr, KexText(kTxVolumeMissing), shown);
    return -1;
  }
  std::fprintf(stderr, KexText(kTxAskNextVolume), shown, shown);
  std::fflush(stderr);
  char answer[1024];
  if (!ReadAnswer(answer, sizeof answer)) return 0;  // closed input: cancel
  if (answer[0] != 0) AnswerToSeam(answer, name, kUtf8NameSize);
  return 1;
}

char TerminalFrontEnd::AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) {
  if (replaceMode == ReplaceMode::All) return 'Y';
  if (replaceMode == ReplaceMode::Never) return 'N';
  EndStatusLine();
  char shown[4096];
  SeamText(name, shown);
  if (!interactive) {
    std::fprintf(stderr, KexText(kTxExistsKept), shown);
    return 'N';
  }
  FileTime time;
  time.SetFromDos(newDosTime);
  for (;;) {
    std::fprintf(stderr, KexText(kTxAskReplace), shown, static_cast<unsigned long long>(newSize), time.Year, time.Month, time.Day,
                 time.Hour, time.Minute);
    std::fflush(stderr);
    char answer[1024];
    if (!ReadAnswer(answer, sizeof answer)) return 'C';
    switch (answer[0] | 0x20) {
      case 'y': return 'Y';
      case 'n': return 'N';
      case 'a': replaceMode = ReplaceMode::All; return 'Y';
      case 'v': replaceMode = ReplaceMode::Never; return 'N';
      case 'c': return 'C';
      case 'r':
        std::fputs(KexText(kTxNewName), stderr);
        std::fflush(stderr);
        if (!ReadAnswer(answer, sizeof answer) || answer[0] == 0) continue;
        AnswerToSeam(answer, name, kUtf8NameSize);
        return 'R';
      default:
        break;
    }
  }
}

bool TerminalFrontEnd::OfferWriteRetry(const char* text) {
  EndStatusLine();
  char shown[8192];
  std::fprintf(stderr, "%s\n", SeamText(text, shown, "\n"));
  if (!interactive) return false;
  std::fputs(KexText(kTxRetryOrCancel), stderr);
  std::fflush(stderr);
  char answer[16];
  return ReadAnswer(answer, sizeof answer) && (answer[0] | 0x20) == 'r';
}
