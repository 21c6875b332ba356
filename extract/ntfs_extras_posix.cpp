// POSIX file systems keep neither Windows security descriptors nor NTFS streams: the "ACL" and
// "STM" subheaders are passed over silently.
#include "extract/ntfs_extras.h"

void ApplyExtraInfo(Archive&, const ExtractOptions&, const char*, const wchar_t*) {}
