// NTFS extras stored in subheaders after an entry: "ACL" (a security descriptor) and "STM" (an
// alternate data stream), applied to the file or folder just extracted. Only the NT family has
// them; elsewhere the subheaders are passed over silently.
#ifndef KEX_EXTRACT_NTFS_EXTRAS_H
#define KEX_EXTRACT_NTFS_EXTRAS_H

#include <cstddef>
#include <cstdint>

class Archive;
struct ExtractOptions;

// Applies the archive's current subheader to the last output (`wideName` null when it has
// none): "ACL" when the options restore security, "STM" always; other names are passed over.
void ApplyExtraInfo(Archive& archive, const ExtractOptions& options, const char* name,
                    const wchar_t* wideName);

// Room of a stream path in UTF-16 units, terminator included.
constexpr size_t kStreamPathSize = 1026;

// Builds the path of a stream: the host's name (a one-character name gets ".\" in front so it
// is not read as a drive), then the stream name (`streamBytes`: UTF-16 little-endian, beginning
// with ':'), whose part after the ':' is cleaned of unsafe prefixes. `host` is the wide name,
// or null to use `hostName` converted from the ANSI code page. False when the path would not fit
// or the stream name does not begin with ':'.
bool BuildStreamPath(const char* hostName, const wchar_t* host, const uint8_t* streamBytes,
                     size_t streamByteCount, wchar_t* path);

#endif
