// The \\?\ form of long paths for the wide Win32 file calls. Without it those
// calls stop at MAX_PATH characters (CreateDirectoryW at MAX_PATH - 12) unless
// the system's long-path setting is on; with it the name goes to the file
// system as written, so the form is built here the way the system would have
// read the ordinary path: absolute, '\' only, "." and ".." resolved.
#ifndef KEX_PLATFORM_LONG_PATH_H
#define KEX_PLATFORM_LONG_PATH_H

#include <cstddef>

#include "platform/charset.h"

// A full path of this many characters or more takes the \\?\ form: MAX_PATH -
// 12, the limit of CreateDirectoryW (room for an 8.3 name), so one limit serves
// every call.
constexpr size_t kLongPathLimit = 260 - 12;
// Room for a path in that form: a name of kNameSize below a current folder of
// kNameSize, and the 8 characters of "\\?\UNC\".
constexpr size_t kLongPathSize = 2 * kNameSize + 8;

// Whether `path` is read against the current folder: relative ("dir\x"), rooted
// on the current drive ("\dir") or relative to a drive ("C:dir").
bool PathNeedsCurrentFolder(const wchar_t* path);

// The form of `path` the wide file calls take, into `out` (`outSize`
// characters):
//  - `path` unchanged when it is already in a \\?\, \\.\ or \??\ form, or when
//  its full path
//    has fewer than kLongPathLimit characters (ordinary paths reach the system
//    as before);
//  - otherwise "\\?\" + the full path, or "\\?\UNC\server\share\..." for
//  "\\server\share\...":
//    made absolute from `currentFolder` (an absolute folder, may itself be in
//    the \\?\ form; only read when PathNeedsCurrentFolder), '/' turned into
//    '\', runs of separators made one, "." dropped, ".." removing the segment
//    before it but never the root (drive or server\share), a single '.' ending
//    a segment dropped, and, when the path does not end with a separator, the
//    trailing dots and spaces of its last segment dropped, as the system does.
// "C:dir" is read below `currentFolder` when that is on drive C, else below
// "C:\". False (and `out` empty) when the result does not fit.
bool LongPathForm(const wchar_t* path, const wchar_t* currentFolder, wchar_t* out, size_t outSize);

#endif
