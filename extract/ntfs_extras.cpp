// The portable half of the NTFS extras: the stream path rules.
#include "extract/ntfs_extras.h"

#include "platform/charset.h"
#include "platform/path.h"

// Joins host name and stream name into one path, reporting failure instead of cutting when the
// room runs out. On false, `path` may hold a partial result and must not be used.
bool BuildStreamPath(const char* hostName, const wchar_t* host, const uint8_t* streamBytes,
                     size_t streamByteCount, wchar_t* path) {
  wchar_t hostWide[kNameSize];
  if (host == nullptr || host[0] == 0) {
    if (!AnsiToWide(hostName, hostWide, kNameSize)) return false;
    host = hostWide;
  }
  size_t length = 0;
  if (host[0] != 0 && host[1] == 0) {
    path[length++] = L'.';
    path[length++] = L'\\';
  }
  for (size_t i = 0; host[i] != 0; ++i) {
    if (length + 1 >= kStreamPathSize) return false;
    path[length++] = host[i];
  }
  size_t units = streamByteCount / 2;
  // Equality is refused too, keeping one unit for the terminator: at most 1025 of the 1026 units
  // hold text.
  if (length + units >= kStreamPathSize) return false;
  size_t streamStart = length;
  for (size_t i = 0; i < units; ++i)
    path[length++] = static_cast<wchar_t>(streamBytes[2 * i] | (streamBytes[2 * i + 1] << 8));
  path[length] = 0;
  if (path[streamStart] != L':') return false;
  StripUnsafePrefix(path + streamStart + 1, path + streamStart + 1);
  return true;
}
