// The log of unattended runs: time stamps, one line per event and the once-only failure.
#include "sfx/install_log.h"

#include <cstdarg>
#include <cstring>

#include "platform/charset.h"

InstallLog installLog;

namespace {

constexpr size_t kStampSize = 24;  // "YYYY-MM-DD HH:MM:SS.mmm " is 24 characters
constexpr size_t kLineBreakSize = 2;

}  // namespace

size_t FormatLogLine(const LogTime& t, const char* utf8Text, char* out) {
  FormatText(out, kLogLineSize, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", t.year, t.month, t.day, t.hour,
             t.minute, t.second, t.milli);
  size_t n = std::strlen(out);
  size_t room = kLogLineSize - 1 - kLineBreakSize - n;
  size_t length = std::strlen(utf8Text);
  if (length > room) {
    length = room;
    // Back to the start of a UTF-8 sequence: continuation bytes are 10xxxxxx.
    while (length > 0 && (static_cast<unsigned char>(utf8Text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(out + n, utf8Text, length);
  n += length;
  out[n++] = '\r';
  out[n++] = '\n';
  out[n] = 0;
  static_assert(kStampSize + kLineBreakSize < size_t(kLogLineSize), "room for the text");
  return n;
}

void InstallLog::Start(LogSink* logSink, void (*onFailure)()) {
  sink = logSink;
  reportFailure = onFailure;
}

void InstallLog::Event(const char* format, ...) {
  if (!sink) return;
  char text[kLogLineSize];
  va_list args;
  va_start(args, format);
  FormatTextV(text, sizeof text, format, args);
  va_end(args);
  // One event, one line: a message of several lines is joined by spaces.
  for (char* p = text; *p; ++p)
    if (*p == '\r' || *p == '\n') *p = ' ';
  char line[kLogLineSize];
  size_t size = FormatLogLine(sink->Now(), text, line);
  if (sink->Append(line, size)) return;
  sink = nullptr;
  if (reportFailure) reportFailure();
}
