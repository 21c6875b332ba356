// What an extraction of everything will write: the unpacked sizes of the file entries of an
// archive and of the volumes after it, read from the headers alone before anything is written,
// so that a run that cannot fit its destination is refused at the start.
#ifndef KEX_EXTRACT_SPACE_CHECK_H
#define KEX_EXTRACT_SPACE_CHECK_H

#include <cstdint>

// Sums the unpacked sizes of the file entries (folders and labels hold nothing; an entry split
// over volumes counts once, at its first part) of `name` and of the volumes after it that
// exist. The walk reports nothing and asks nothing: false when the sum is not known (the
// archive cannot be opened, or its headers are encrypted and would need the password).
bool SumUnpackedSizes(const char* name, const wchar_t* wideName, uint64_t* total);

#endif
