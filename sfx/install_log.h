// InstallLog: the log file of an unattended run (-log): UTF-8, one line per event, each led by
// its local time. Lines go to a sink (the file in the module, memory in tests); a sink that
// fails once is dropped and the failure reported once, so a log never changes the outcome.
#ifndef KEX_SFX_INSTALL_LOG_H
#define KEX_SFX_INSTALL_LOG_H

#include <cstddef>

struct LogTime {
  int year, month, day;             // calendar date, month and day from 1
  int hour, minute, second, milli;  // local time of day
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Appends `size` bytes of one complete line; false when they could not be written.
  virtual bool Append(const char* bytes, size_t size) = 0;
  virtual LogTime Now() = 0;
};

constexpr int kLogLineSize = 2048;  // one formatted event, UTF-8, time and line break included

class InstallLog {
 public:
  // Starts logging into `sink` (null: no log). `reportFailure` is called once, on the first
  // line that cannot be written; from then on nothing is written.
  void Start(LogSink* sink, void (*reportFailure)());
  bool Active() const { return sink != nullptr; }
  // One event: `format` and its arguments are UTF-8 ("%s", "%d", "%u" as FormatText takes
  // them); the lines of a text of several are joined by spaces.
  void Event(const char* format, ...);

 private:
  LogSink* sink = nullptr;            // where lines go; null when not logging or after a failure
  void (*reportFailure)() = nullptr;  // told once about a failed line
};

// "YYYY-MM-DD HH:MM:SS.mmm " + `utf8Text` + "\r\n" into `out` (kLogLineSize); the text is cut
// at a character boundary when it does not fit. Returns the length written.
size_t FormatLogLine(const LogTime& time, const char* utf8Text, char* out);

// The one log of the process.
extern InstallLog installLog;

#endif
