// ErrorState: the process-wide exit code with its precedence rule, the fatal exit, the fixed
// reports for file errors and out-of-memory, the write-error retry prompt, and UserBreakCheck,
// through which long operations let the front end's messages through and honour Cancel.
#ifndef KEX_RUN_ERROR_STATE_H
#define KEX_RUN_ERROR_STATE_H

#include <cstddef>
#include <cstdint>

// The process exit codes, the one list of them.
enum ExitCode : int {
  kExitSuccess = 0,
  kExitWarning = 1,     // a non-fatal problem: damaged or missing parts, entries skipped
  kExitFatal = 2,       // a read, close or seek failure, or a volume without an archive
  kExitCrc = 3,         // a header or data checksum failed
  kExitWrite = 5,
  kExitOpen = 6,        // an archive could not be opened
  kExitMemory = 8,
  kExitCreate = 9,      // a file or folder could not be created
  kExitUserBreak = 255,
};

class ErrorState {
 public:
  static void Reset();
  // Raises the code: 1 and 255 only over 0, 2 only over 0 or 1, any other code always.
  static void SetCode(int code);
  static int ExitCode();
  // The fatal exit: SetCode, File::CloseAll, the front end's FinishOnFatalError, then the
  // process ends with `code` itself (not with a code that took precedence).
  [[noreturn]] static void Abort(int code);

  [[noreturn]] static void OutOfMemory();                                          // 107, code 8
  [[noreturn]] static void ReadFailed(const char* fileName);                       // 117, code 2
  [[noreturn]] static void WriteFailed(const char* archiveName, const char* fileName,
                                       const wchar_t* wideName = nullptr);  // 116, code 5
  [[noreturn]] static void CloseFailed(const char* fileName);                      // 118, code 2
  [[noreturn]] static void SeekFailed(const char* fileName);                       // 516, code 2
  // Whether to retry a failed read: always no.
  static bool OfferReadRetry(const char* fileName);
  // The Retry/Cancel box with message 116 under caption 126; true on Retry.
  static bool OfferWriteRetry(const char* fileName, const wchar_t* wideName = nullptr);
  // Message 109 / 110 with the file name; not fatal and no code (callers set 9 for create).
  static void CannotOpen(const char* archiveName, const char* fileName,
                         const wchar_t* wideName = nullptr);
  static void CannotCreate(const char* archiveName, const char* fileName,
                           const wchar_t* wideName = nullptr);

  // Formats message `id` with `argument` (in the ANSI code page) for "%s" and reports it
  // through the front end. The report is UTF-8, as every text the front end is handed.
  static void Report(int id, const char* argument);
  // The same for a name kept in two forms: the wide one is shown when it is given and not
  // empty, so a name outside the ANSI code page reaches the front end whole.
  static void Report(int id, const char* name, const wchar_t* wideName);
  // The text Report shows, into `text` of `size` bytes (UTF-8; empty for an id without one).
  static void FormatNamed(int id, const char* name, const wchar_t* wideName, char* text,
                          size_t size);

 private:
  static int exitCode;  // the exit code of the run so far
};

// After the first 100 ms from its first call: ends the run with 255 when the front end's
// CancelState is set, else lets the pending window messages through, at most once in 100 ms.
void UserBreakCheck();
// Forgets the first call of UserBreakCheck, so its 100 ms start again (tests).
void ResetUserBreakCheck();

#endif
