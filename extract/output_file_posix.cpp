// POSIX names have no 8.3 short form, so no file can own a name only through one.
#include "extract/output_file.h"

bool FreeShortName(const char*, const wchar_t*) { return false; }

bool IsShortNameOfOther(const char*, const wchar_t*) { return false; }
