// The conversions between the command line's names and the ANSI ones; the rest is in
// arguments_posix.cpp and arguments_win32.cpp.
#include "cli/arguments.h"

std::string AnsiName(const std::string& utf8) { return ArgumentName(utf8.c_str()).Name(); }

std::string Utf8Name(const std::string& ansi) {
  char text[kUtf8NameSize];
  return NameToUtf8(ansi.c_str(), nullptr, text, sizeof text) ? std::string(text) : ansi;
}
