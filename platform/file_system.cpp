// File-system services: DirScanner's walk, CreatePath, SetDirTime and the thin wrappers over the
// backend. The backend fills the raw fields of FindData; the local times, DosTime and the
// ASCII-only rule for WideName are filled here.
#include "platform/file_system.h"

#include <cstring>

#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_system_backend.h"
#include "platform/path.h"
#include "platform/strings.h"

namespace {

// Must run after each successful FindOne, which leaves these fields unset. The modification time
// has to be converted before DosTime, which is derived from it.
void FinishFindData(FindData* data) {
  data->ModificationTime.SetFromFileTime(data->RawModificationTime);
  data->CreationTime.SetFromFileTime(data->RawCreationTime);
  data->AccessTime.SetFromFileTime(data->RawAccessTime);
  data->DosTime = data->ModificationTime.ToDos();
  // The wide name is dropped only when both forms are plain ASCII: a name the ANSI code page
  // lacks has "?" in its narrow form, which is ASCII too, and lives on in the wide form alone.
  if (IsPrintableAscii(data->Name) && IsPrintableAscii(data->WideName)) data->WideName[0] = 0;
  data->IsDirectory = IsDirAttr(data->Attributes);
}

bool IsDotName(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

// The empty mask makes Next return false until SetMask is called.
DirScanner::DirScanner() : FirstCall(true), FindHandle(fs_backend::kNoSearch) {
  Mask[0] = 0;
  WideMask[0] = 0;
}

DirScanner::~DirScanner() { CloseSearch(); }

// Resetting the handle makes a repeated call harmless, so SetMask and the destructor can both call
// this without knowing whether a search is open.
void DirScanner::CloseSearch() {
  if (FindHandle != fs_backend::kNoSearch) fs_backend::FindClose(FindHandle);
  FindHandle = fs_backend::kNoSearch;
}

// The old search is closed first, because Next overwrites FindHandle when it starts a new one and
// the old handle would be lost.
void DirScanner::SetMask(const char* mask, const wchar_t* wideMask) {
  CloseSearch();
  CopyBounded(Mask, mask, kNameSize);
  if (wideMask != nullptr && wideMask[0] != 0) {
    CopyBounded(WideMask, wideMask, kNameSize);
  } else if (!AnsiToWide(mask, WideMask, kNameSize)) {
    // With an empty wide mask, UseWideName fails and the search falls back on the narrow mask.
    WideMask[0] = 0;
  }
  FirstCall = true;
}

// Runs until an entry other than the dot names turns up or the backend has no more. `data` may
// have been written to even when the result is false, because skipped dot entries pass through it.
bool DirScanner::Next(FindData* data) {
  if (Mask[0] == 0) return false;
  for (;;) {
    if (FirstCall) {
      // When nothing is found, FirstCall stays true, so another call to Next starts the search
      // afresh instead of continuing it.
      FindHandle = fs_backend::FindOne(fs_backend::kNoSearch, Mask, WideMask, data);
      if (FindHandle == fs_backend::kNoSearch) return false;
    } else {
      if (FindHandle == fs_backend::kNoSearch) return false;
      // The result is only compared, not stored: a failed continuation leaves the handle open, and
      // FindHandle must keep it for CloseSearch to release.
      if (fs_backend::FindOne(FindHandle, Mask, WideMask, data) == fs_backend::kNoSearch) {
        return false;
      }
    }
    FinishFindData(data);
    // Cleared before the dot test, since a skipped "." must continue the same search. Otherwise
    // the loop would start over and meet "." again without end.
    FirstCall = false;
    if (!IsDotName(PointToName(data->Name))) return true;
  }
}

// The search lives only for this call. After a failed lookup there is no handle to close, as the
// backend releases a search that finds nothing at its start. Unlike Next, it does not filter out
// dot names.
bool DirScanner::FastFind(const char* name, const wchar_t* wideName, FindData* data) {
  if (HasWildcards(name, wideName)) return false;
  intptr_t handle = fs_backend::FindOne(fs_backend::kNoSearch, name != nullptr ? name : "",
                                        WideOrEmpty(wideName), data);
  if (handle == fs_backend::kNoSearch) return false;
  fs_backend::FindClose(handle);
  FinishFindData(data);
  return true;
}

// Attributes are applied only to a folder made by this call, so an existing one keeps its own. A
// failure to apply them does not change the result.
int MakeDir(const char* name, const wchar_t* wideName, uint32_t attributes) {
  int result = fs_backend::CreateDir(name, WideOrEmpty(wideName));
  if (result == 0) SetFileAttr(name, wideName, attributes);
  return result;
}

// Calls MakeDir for the part before each backslash and then for the whole path: "a\b\c" gives "a",
// "a\b" and, unless `skipLast` is set, "a\b\c". A failed step does not stop the later ones.
// MakeDir also returns non-zero for a folder that exists, so false does not mean that the path is
// absent. `path` must not be null, even when the wide path leads the walk.
bool CreatePath(const char* path, const wchar_t* widePath, bool skipLast) {
  bool useWide = widePath != nullptr && widePath[0] != 0;
  bool ok = true;
  const char* narrow = path;  // current narrow position, stops at the terminator
  size_t wide = 0;            // current wide position
  for (;;) {
    if (useWide ? (wide >= kNameSize || widePath[wide] == 0)
                : (*narrow == 0 || size_t(narrow - path) >= kNameSize)) {
      break;
    }
    if (useWide ? widePath[wide] == L'\\' : *narrow == '\\') {
      wchar_t widePrefix[kNameSize];
      char narrowPrefix[kNameSize];
      if (useWide) {
        // The bound counts the terminator: for "a\b" the separator is at index 1, so a bound of 2
        // copies "a" and its terminator.
        CopyBounded(widePrefix, widePath, wide + 1);
      } else {
        widePrefix[0] = 0;
      }
      // The narrow path can end before the wide one. The narrow prefix is then converted from the
      // wide prefix instead of being cut from `path`.
      if (*narrow != 0) {
        CopyBounded(narrowPrefix, path, size_t(narrow - path) + 1);
      } else if (!WideToAnsi(widePrefix, narrowPrefix, kNameSize)) {
        narrowPrefix[0] = 0;
      }
      if (MakeDir(narrowPrefix, widePrefix, 0) != 0) ok = false;
    }
    // Both positions advance in step, the narrow one by whole characters, so that they point at
    // the same separator.
    if (useWide) wide++;
    if (*narrow != 0) narrow = NextChar(narrow);
  }
  size_t length = std::strlen(path);
  bool endsWithSeparator = length > 0 && IsPathSeparator(*PointToLastChar(const_cast<char*>(path)));
  // After a trailing separator the loop has already handled the last folder, so it is not tried
  // again.
  if (!skipLast && !endsWithSeparator) {
    if (MakeDir(path, widePath, 0) != 0) ok = false;
  }
  return ok;
}

bool SetDirTime(const char* name, const wchar_t* wideName, const FileTime* modification,
                const FileTime* creation, const FileTime* access) {
  if (NtMajorVersion() == 0) return false;
  TimesToSet times(creation, access, modification);
  uint32_t attributes = GetFileAttr(name, wideName);
  // Read-only is lifted for the time change. The flag is true only if clearing succeeded, so
  // attributes are written back only when they were really changed.
  bool clearedReadOnly = attributes != kInvalidAttributes && (attributes & kAttrReadOnly) != 0 &&
                         ClearFileAttr(name, wideName);
  bool ok = fs_backend::SetTimesByName(name, WideOrEmpty(wideName), times.used[0], times.used[1],
                                       times.used[2]);
  // The attributes are restored first in the expression, so that a failure to set the times cannot
  // short-circuit the restoration.
  if (clearedReadOnly) return SetFileAttr(name, wideName, attributes) && ok;
  return ok;
}

// Folders count as existing too, since only the attribute lookup decides.
bool FileExists(const char* name, const wchar_t* wideName) {
  return GetFileAttr(name, wideName) != kInvalidAttributes;
}

uint32_t GetFileAttr(const char* name, const wchar_t* wideName) {
  return fs_backend::GetAttributes(name != nullptr ? name : "", WideOrEmpty(wideName));
}

bool SetFileAttr(const char* name, const wchar_t* wideName, uint32_t attributes) {
  return fs_backend::SetAttributes(name != nullptr ? name : "", WideOrEmpty(wideName), attributes);
}

bool ClearFileAttr(const char* name, const wchar_t* wideName) {
  return SetFileAttr(name, wideName, 0);
}

bool DeleteFileByName(const char* name, const wchar_t* wideName) {
  return fs_backend::RemoveFile(name != nullptr ? name : "", WideOrEmpty(wideName));
}

bool RenameReplacing(const char* from, const wchar_t* wideFrom, const char* to, const wchar_t* wideTo) {
  return fs_backend::RenameFile(from, wideFrom, to, wideTo);
}

bool GetFileIdentity(const char* name, const wchar_t* wideName, FileIdentity* identity) {
  return fs_backend::Identity(name != nullptr ? name : "", WideOrEmpty(wideName), identity);
}

// The result is built in a local buffer, so `dst` may be the same buffer as `src`. In that case a
// failure needs no copy.
void FullPathName(const char* src, char* dst) {
  char full[kNameSize];
  if (fs_backend::FullPath(src, full)) {
    CopyBounded(dst, full, kNameSize);
  } else if (dst != src) {
    CopyBounded(dst, src, kNameSize);
  }
}

// The result is never null, but it may be the caller's own pointer, so it lives only as long as
// that string.
const wchar_t* WideOrEmpty(const wchar_t* wideName) { return wideName != nullptr ? wideName : L""; }
