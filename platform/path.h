// Path and name utilities: name part, extension, directory part, roots, unsafe prefixes of
// archived names, valid Windows names, volume numbers, version suffixes and mask matching.
// Separators are '\' and '/' on input; built paths use '\'. Narrow functions that say "by
// character" step with NextChar, so a trail byte is never taken for '\', '.' or ':'.
#ifndef KEX_PLATFORM_PATH_H
#define KEX_PLATFORM_PATH_H

#include <cstddef>

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }
inline bool IsPathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Just after the last separator (by character); else after a drive "X:"; else the path.
char* PointToName(char* path);
const char* PointToName(const char* path);
wchar_t* PointToName(wchar_t* path);
const wchar_t* PointToName(const wchar_t* path);
// Start of the last character; the path itself when empty.
char* PointToLastChar(char* path);
// The last '.' of the name part, or null.
char* GetExtension(char* path);
const char* GetExtension(const char* path);
// The extension (without dot) equals `ext`, ignoring case by the locale.
bool HasExtension(const char* path, const char* ext);
// '*' or '?' in the wide name when it is given and not empty, else in the narrow name.
bool HasWildcards(const char* name, const wchar_t* wideName);
// The path up to its name part (with the last separator), cut to size - 1 and terminated.
void GetDirectoryPart(const char* path, char* buffer, size_t size);
// Cuts the name part off: \file -> \, C:\file -> C:\, C:file -> C:, dir\file -> dir.
void RemoveName(char* path);
// Last digit of the volume number in names such as setup.part03.kex, searched in the file name
// only (its first character when it has no digit).
char* FindVolumeNumber(char* name);

// The part of an archived name that may be created below the destination: drives, network
// prefixes, leading separators and "." / ".." runs and everything up to the last \..\ go.
// With `dst` (kNameSize, may be `name`) the result is copied there, cut to 1023 characters.
char* StripUnsafePrefix(char* name, char* dst = nullptr);
wchar_t* StripUnsafePrefix(wchar_t* name, wchar_t* dst = nullptr);
const char* StripUnsafePrefix(const char* name);
const wchar_t* StripUnsafePrefix(const wchar_t* name);

// Whether Windows can create the narrow name unchanged.
bool IsValidName(const char* name);
// Repairs in place: ?*<>|" and control bytes, a ':' from the third place on, and a space before
// a separator become '_'.
void MakeValidName(char* name);
// '/' -> '\'. With a `dst` other than `src`: copies first, or gives an empty `dst` when the
// source does not fit `size`. Returns the string holding the result.
char* ToBackslashes(char* src, char* dst, size_t size);
// "X:" with X a letter (upper-cased by ToUpperForDrive).
bool IsDriveLetter(const char* path);
// "C:\", "\\server\share\" or empty, into `root` (at most `size` bytes).
void GetPathRoot(const char* path, char* root, size_t size);
// The ";n" version suffix: returns n (0 when none); with `cut` the names end at the ';'.
unsigned SplitVersionSuffix(char* name, wchar_t* wideName, bool cut);
// The wide name when given and not empty, else the narrow name converted; `out` holds `size`.
wchar_t* GetWideName(const char* name, const wchar_t* wideName, wchar_t* out, size_t size);

// Mask with '*' and '?' against a name, by byte, ignoring case (see the star rule in path.cpp).
bool WildcardMatch(const char* mask, const char* name);
// Whether an archived name is selected by a mask of the extraction list. The wide form applies
// the same rules to UTF-16 names (a mask typed outside the ANSI code page), ignoring case by
// ToUpperWide.
bool MatchPath(const char* mask, const char* name);
bool MatchPath(const wchar_t* mask, const wchar_t* name);

#endif
