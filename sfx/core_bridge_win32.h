// What the front end needs from the core: the exit code, message texts by id, reading the
// script (the archive comment) from the own file, and one extraction run. Kept in one place so
// that the dialogs do not depend on how the core spells these.
#ifndef KEX_SFX_CORE_BRIDGE_WIN32_H
#define KEX_SFX_CORE_BRIDGE_WIN32_H

#include <windows.h>

#include <cstdint>

// The error state: exit code, its precedence rule, and the reset before each run.
int CoreExitCode();
void CoreSetCode(int code);
void CoreResetErrors();

// A message by string id in UTF-8, translated by the catalog; valid until eight more calls.
const char* CoreMessage(int id);

// Reads the archive comment of the own file into a new zero-terminated UTF-8 heap text (free
// with HeapFree on the process heap). False when there is none or it cannot be read. `name` is
// in the ANSI code page, for the core's messages; the file is opened by `wideName`.
bool CoreLoadComment(const char* name, const wchar_t* wideName, char** text, int* length);

// The unpacked size of everything the extraction of the own file writes; false when unknown.
bool CoreSumUnpackedSizes(const char* name, const wchar_t* wideName, uint64_t* total);

// Extracts the own file below the current folder, or below `folder` (UTF-8) when it is given:
// a destination too long to be entered (names as for CoreLoadComment).
void CoreRunExtraction(const char* name, const wchar_t* wideName, bool freshenOnly, bool updateOnly,
                       const char* folder = nullptr);

#endif
