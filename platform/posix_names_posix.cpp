// Native name mapping, the FILETIME epoch conversion and the times for futimens/utimensat.
#include "platform/posix_names.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/charset.h"
#include "platform/file.h"
#include "platform/strings.h"

namespace {
// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr unsigned long long kUnixEpochAsFileTime = 116444736000000000ULL;
}  // namespace

bool PosixName(const char* name, const wchar_t* wideName, char* out, size_t size) {
  if (UseWideName(wideName)) {
    if (!WideToUtf8(wideName, out, size)) return false;
  } else {
    // A name that is too long fails rather than being cut, since a cut name could denote another
    // file.
    if (name == nullptr || std::strlen(name) >= size) return false;
    CopyBounded(out, name, size);
  }
  for (char* p = out; *p != 0; p++) {
    if (*p == '\\') *p = '/';
  }
  return true;
}

long long FileTimeToUnix(unsigned long long value, long* nanoseconds) {
  // The unsigned difference wraps for times before 1970 and turns into a negative tick count when
  // made signed.
  long long ticks = static_cast<long long>(value - kUnixEpochAsFileTime);
  long long seconds = ticks / 10000000;
  long long rest = ticks % 10000000;
  // Division rounds towards zero, but the nanoseconds must not be negative. For -1 tick, rest
  // becomes 9999999 and seconds -1, giving 999999900 nanoseconds.
  if (rest < 0) {
    rest += 10000000;
    seconds--;
  }
  *nanoseconds = long(rest * 100);
  return seconds;
}

// Inverse of FileTimeToUnix down to 100 ns; finer parts are dropped. Negative sums come out right
// through unsigned wrap-around.
unsigned long long UnixToFileTime(long long seconds, long nanoseconds) {
  return static_cast<unsigned long long>(seconds * 10000000 + nanoseconds / 100) +
         kUnixEpochAsFileTime;
}

void ToTimespecs(const FileTimeValue* access, const FileTimeValue* modification, timespec times[2]) {
  const FileTimeValue* given[2] = {access, modification};
  for (int i = 0; i < 2; i++) {
    if (given[i] == nullptr) {
      times[i].tv_sec = 0;
      times[i].tv_nsec = UTIME_OMIT;
    } else {
      long nanoseconds;
      times[i].tv_sec = time_t(FileTimeToUnix(*given[i], &nanoseconds));
      times[i].tv_nsec = nanoseconds;
    }
  }
}
