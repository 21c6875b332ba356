// Output files: clearing the way for an entry's output under its name, with the replace prompt
// (replace, keep, rename, cancel), missing parent folders, and the 8.3 short-name repair.
#ifndef KEX_EXTRACT_OUTPUT_FILE_H
#define KEX_EXTRACT_OUTPUT_FILE_H

#include <cstdint>

class File;

// Creates `file` under `name` (a kNameSize buffer that a rename answer may change; `wideName`,
// kNameSize or null, takes the new name too, in UTF-16 as the prompt gave it). Without `file` only clears the name: the old file is
// deleted so that a folder can take its place. `*declined` is set when the user kept the old file.
bool CreateOutputFile(File* file, char* name, wchar_t* wideName,
uint64_t size,
                      uint32_t dosTime, bool* declined);

// Moves an existing file off the 8.3 short name `name` reaches it by, so that a new file can be
// created under that name. False when nothing was moved (always false where names have no short
// form).
bool FreeShortName(const char* name, const wchar_t* wideName);
// Whether `name` opens an existing file whose long name is another one: the name is only that
// file's 8.3 alias (always false where names have no short form).
bool IsShortNameOfOther(const char* name, const wchar_t* wideName);

#endif
