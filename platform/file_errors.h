// The hook through which File reports its failures: open, create, read, write, close, seek.
// platform/ knows no exit codes or messages; the run's error state installs its reporter at
// start-up (run/error_state.cpp). Until one is installed a failure is only returned. Each hook gets
// both names of the file: `name` in the ANSI code page and `wideName` in UTF-16 (null or empty
// when the file has only the narrow one), so a report can name a file the code page cannot.
#ifndef KEX_PLATFORM_FILE_ERRORS_H
#define KEX_PLATFORM_FILE_ERRORS_H

class FileErrorReporter {
 public:
  virtual ~FileErrorReporter() = default;

  // An existing file could not be opened; the caller goes on without it.
  virtual void CannotOpen(const char* name, const wchar_t* wideName) {}
  // A file could not be created; the caller goes on without it.
  virtual void CannotCreate(const char* name, const wchar_t* wideName) {}
  // Whether to try a failed read or write again.
  virtual bool OfferReadRetry(const char* name, const wchar_t* wideName) { return false; }
  virtual bool OfferWriteRetry(const char* name, const wchar_t* wideName) { return false; }
  // A read, write, close or seek failed for good. The installed reporter ends the run; the
  // default returns and File hands the failure back to its caller.
  virtual void ReadFailed(const char* name, const wchar_t* wideName) {}
  virtual void WriteFailed(const char* name, const wchar_t* wideName) {}
  virtual void CloseFailed(const char* name, const wchar_t* wideName) {}
  virtual void SeekFailed(const char* name, const wchar_t* wideName) {}
};

FileErrorReporter& CurrentFileErrorReporter();
// Installs `reporter` (null restores the silent default); returns the previous one.
FileErrorReporter* SetFileErrorReporter(FileErrorReporter* reporter);

#endif
