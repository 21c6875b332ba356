// kex's command line in UTF-8 on every platform, and the names in it in the two forms the
// core's file calls take (the narrow name for messages, the wide name the calls use).
#ifndef KEX_CLI_ARGUMENTS_H
#define KEX_CLI_ARGUMENTS_H

#include <cstdio>
#include <string>

#include "platform/charset.h"

// As kex.exe, replaces each word of `argv` (ANSI, where a character outside the code page is
// "?") by the same word of the wide command line in UTF-8; where the runtime split the line
// otherwise, by the ANSI word converted. The ANSI and wide forms of -p/-hp words are wiped.
// Natively the words are UTF-8 already and stay.
void TakeWideArguments(int argc, char** argv);

// A name from the command line (UTF-8). Natively the bytes as given (the ANSI code page is
// UTF-8 there, and a name that is not UTF-8 stays as it is) and no wide form; as kex.exe the
// name in the ANSI code page ("?" for a character it lacks) and exactly in UTF-16. With `full`
// the full path of the name (kex x enters its destination before it opens the archive).
class ArgumentName {
 public:
  explicit ArgumentName(const char* utf8, bool full = false);
  ArgumentName(const ArgumentName&) = delete;
  ArgumentName& operator=(const ArgumentName&) = delete;

  const char* Name() const { return name; }
  const wchar_t* Wide() const { return wide[0] ? wide : nullptr; }

 private:
  char name[kNameSize];
  wchar_t wide[kNameSize];
};

// Makes `folder` the current folder; false when it cannot be.
bool EnterFolder(const ArgumentName& folder);

// A file named on the command line opened with std::fopen's `mode`, as kex.exe by its wide name.
FILE* OpenArgumentFile(const char* utf8, const char* mode);

#endif
