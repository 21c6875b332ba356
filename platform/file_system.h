// File-system services outside File: folder enumeration (DirScanner, FindData), folders and their
// times, attributes, existence, full path names and deletion. Every call takes the narrow and
// the wide name and uses the wide one when UseWideName holds.
#ifndef KEX_PLATFORM_FILE_SYSTEM_H
#define KEX_PLATFORM_FILE_SYSTEM_H

#include <cstdint>

#include "platform/charset.h"
#include "platform/file_time.h"

constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
constexpr uint32_t kAttrNormal = 0x80;
constexpr uint32_t kInvalidAttributes = 0xFFFFFFFF;

struct FindData {
  char Name[kNameSize];          // the mask's folder part followed by the found name
  wchar_t WideName[kNameSize];   // the same in UTF-16; empty when Name is printable ASCII
  uint64_t Size;
  uint32_t Attributes;
  uint32_t DosTime;              // ModificationTime in DOS format
  bool IsDirectory;
  bool IsLink;                   // a symbolic link (on Windows also a junction); the other fields
                                 // describe its target on POSIX, the link itself on Windows
  FileTime ModificationTime;
  FileTime CreationTime;
  FileTime AccessTime;
  char ShortName[kNameSize];     // the 8.3 name as the system reports it, or empty
  FileTimeValue RawCreationTime;  // UTC, exactly as reported
  FileTimeValue RawAccessTime;
  FileTimeValue RawModificationTime;
};

// Enumerates the entries that match a mask ("dir\*.txt"). One search at a time.
class DirScanner {
 public:
  DirScanner();
  ~DirScanner();
  DirScanner(const DirScanner&) = delete;
  DirScanner& operator=(const DirScanner&) = delete;

  // Stores the mask and its wide form (the ANSI-to-wide conversion when `wideMask` is null or
  // empty) and restarts the search.
  void SetMask(const char* mask, const wchar_t* wideMask = nullptr);
  // Next entry other than "." and ".."; false when there is none (or the mask is empty).
  bool Next(FindData* data);
  // Looks up one name (no wildcards); true when it exists.
  static bool FastFind(const char* name, const wchar_t* wideName, FindData* data);

  char Mask[kNameSize];
  wchar_t WideMask[kNameSize];
  bool FirstCall;
  intptr_t FindHandle;  // search handle of the backend, -1 when none

 private:
  void CloseSearch();
};

// 0 created, 1 failed (also when it exists), 2 a folder above it is missing.
int MakeDir(const char* name, const wchar_t* wideName, uint32_t attributes);
// Creates every folder of the path; see the rules in the implementation.
bool CreatePath(const char* path, const wchar_t* widePath, bool skipLast);
bool SetDirTime(const char* name, const wchar_t* wideName, const FileTime* modification,
                const FileTime* creation, const FileTime* access);
bool FileExists(const char* name, const wchar_t* wideName);
uint32_t GetFileAttr(const char* name, const wchar_t* wideName);
bool SetFileAttr(const char* name, const wchar_t* wideName, uint32_t attributes);
bool ClearFileAttr(const char* name, const wchar_t* wideName);
bool DeleteFileByName(const char* name, const wchar_t* wideName);
// What tells files apart whatever their names: the volume, the file's number on it, and how
// many names (hard links) it has.
struct FileIdentity {
  uint64_t volume;
  uint64_t index;
  uint32_t links;
};
// The identity of the file or folder `name` (a link's target); false when it cannot be read.
bool GetFileIdentity(const char* name, const wchar_t* wideName, FileIdentity* identity);
// Renames the file `from` to `to`, replacing a file of that name (in one step where the system
// allows: rename, MoveFileEx with MOVEFILE_REPLACE_EXISTING). Each name as every call here takes
// it: the wide form when given.
bool RenameReplacing(const char* from, const wchar_t* wideFrom, const char* to, const wchar_t* wideTo);
inline bool IsDirAttr(uint32_t attributes) {
  return attributes != kInvalidAttributes && (attributes & kAttrDirectory) != 0;
}
// Full path of `src` into `dst` (kNameSize); `src` unchanged when that fails or is too long.
void FullPathName(const char* src, char* dst);
const wchar_t* WideOrEmpty(const wchar_t* wideName);

#endif
