// Native file-system calls: directory scans with opendir/readdir and the mask rules of
// WildcardMatch, stat-based attributes (folder 0x10, archive 0x20, read-only without the owner's
// write permission), mkdir, utimensat, unlink.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_system_backend.h"
#include "platform/heap.h"
#include "platform/path.h"
#include "platform/posix_names.h"
#include "platform/strings.h"

namespace fs_backend {

namespace {

constexpr size_t kPosixPathSize = 4 * kNameSize;  // UTF-8 may need 3 bytes per UTF-16 unit

// State of one search, kept on the heap. Its address is the handle given to callers, and FindClose
// frees it.
struct Search {
  DIR* dir;                        // null for a single-name lookup
  bool done;                       // the single name was returned
  char folder[kPosixPathSize];     // the folder to read, for stat
  wchar_t prefix[kNameSize];       // the search mask up to its name part
  char pattern[kNameSize];         // the mask's name part (UTF-8)
};

// Read-only depends on the owner's write bit alone, whoever runs the program: a regular file with
// mode 0444 gives 0x20 | 0x01 = 0x21.
uint32_t AttributesOf(const struct stat& info) {
  uint32_t attributes = S_ISDIR(info.st_mode) ? kAttrDirectory : kAttrArchive;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  return attributes;
}

FileTimeValue TimeOf(const timespec& t) { return UnixToFileTime(t.tv_sec, t.tv_nsec); }

// Fills `data` for the entry `name` of the search; false when it cannot be stat'ed.
bool FillEntry(const Search& search, const char* name, FindData* data) {
  char path[kPosixPathSize];
  // `folder` keeps its trailing separator from the mask, so the entry's name can be appended
  // directly.
  CopyBounded(path, search.folder, sizeof(path));
  AppendBounded(path, name, sizeof(path));
  struct stat info;
  // stat follows links and fails on one whose target is gone. The lstat fallback still lists such
  // a link, with the link's own size and times.
  if (stat(path, &info) != 0 && lstat(path, &info) != 0) return false;
  wchar_t wideName[kNameSize];
  if (!AnsiToWide(name, wideName, kNameSize)) return false;
  // Both names start with the folder part as the caller wrote it, not with the converted POSIX
  // folder. The narrow name is derived from the finished wide one, so the two agree.
  CopyBounded(data->WideName, search.prefix, kNameSize);
  AppendBounded(data->WideName, wideName, kNameSize);
  if (!WideToAnsi(data->WideName, data->Name, kNameSize)) return false;
  data->ShortName[0] = 0;
  data->Size = S_ISDIR(info.st_mode) ? 0 : uint64_t(info.st_size);
  data->Attributes = AttributesOf(info);
  // A separate lstat is needed because the successful stat above has already followed the link.
  struct stat linkInfo;
  data->IsLink = lstat(path, &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode);
  data->RawModificationTime = TimeOf(info.st_mtim);
  data->RawAccessTime = TimeOf(info.st_atim);
  // stat has no creation time here, so the earlier of status change and modification stands in. A
  // file written at 10:00 and given new permissions at 12:00 reports 10:00.
  data->RawCreationTime = TimeOf(info.st_ctim) < data->RawModificationTime
                              ? TimeOf(info.st_ctim) : data->RawModificationTime;
  return true;
}

// Splits the mask into name pattern and folder: "dir\*.txt" gives the pattern "*.txt" and the
// prefix "dir\". A mask that ends in a separator has no name part and fails. On failure `search`
// may be only partly filled.
bool StartSearch(const char* mask, const wchar_t* wideMask, Search* search) {
  wchar_t searchMask[kNameSize];
  if (UseWideName(wideMask)) {
    CopyBounded(searchMask, wideMask, kNameSize);
  } else if (!AnsiToWide(mask, searchMask, kNameSize)) {
    return false;
  }
  wchar_t* namePart = PointToName(searchMask);
  // The pattern must be copied out before the mask is cut, because `namePart` points into the same
  // buffer.
  if (!WideToUtf8(namePart, search->pattern, sizeof(search->pattern)) ||
      search->pattern[0] == 0) {
    return false;
  }
  *namePart = 0;
  CopyBounded(search->prefix, searchMask, kNameSize);
  char folder[kPosixPathSize];
  if (!WideToUtf8(searchMask, folder, sizeof(folder)) ||
      !PosixName(folder, nullptr, search->folder, sizeof(search->folder))) {
    return false;
  }
  search->dir = nullptr;
  search->done = false;
  // A name without wildcards is looked up directly by FillEntry, which spares reading the whole
  // folder. The null `dir` marks this mode.
  if (HasWildcards(search->pattern, nullptr)) {
    // Without a folder part the current folder is read, while `prefix` stays empty, so found names
    // do not gain a "./".
    search->dir = opendir(search->folder[0] != 0 ? search->folder : ".");
    if (search->dir == nullptr) return false;
  }
  return true;
}

}  // namespace

// The masks matter only on the call that starts a search; a continuation uses what StartSearch
// stored. Dot entries are returned like others, and DirScanner::Next drops them.
intptr_t FindOne(intptr_t handle, const char* mask, const wchar_t* wideMask, FindData* data) {
  Search* search = reinterpret_cast<Search*>(handle);
  bool fresh = handle == kNoSearch;
  if (fresh) {
    search = static_cast<Search*>(HeapAllocate(sizeof(Search)));
    if (search == nullptr) return kNoSearch;
    if (!StartSearch(mask, wideMask, search)) {
      // FindClose cannot be used here: StartSearch may have failed before setting `dir`, and
      // FindClose reads that field.
      HeapRelease(search);
      return kNoSearch;
    }
    handle = reinterpret_cast<intptr_t>(search);
  }
  bool found = false;
  if (search->dir == nullptr) {
    found = !search->done && FillEntry(*search, search->pattern, data);
    // Set after a failed lookup too, so a single-name search yields at most one entry.
    search->done = true;
  } else {
    while (dirent* entry = readdir(search->dir)) {
      // An entry that matches but cannot be examined, for instance because it was deleted
      // meanwhile, is passed over and the scan goes on.
      if (WildcardMatch(search->pattern, entry->d_name) && FillEntry(*search, entry->d_name, data)) {
        found = true;
        break;
      }
    }
  }
  if (found) return handle;
  // A search that found nothing at its start is closed here; a continuation keeps its handle.
  if (fresh) FindClose(handle);
  return kNoSearch;
}

// The handle must come from FindOne and be closed once. kNoSearch is not accepted, as the value is
// used as a pointer without a test.
void FindClose(intptr_t handle) {
  Search* search = reinterpret_cast<Search*>(handle);
  if (search->dir != nullptr) closedir(search->dir);
  HeapRelease(search);
}

int CreateDir(const char* name, const wchar_t* wideName) {
  char path[kPosixPathSize];
  if (!PosixName(name, wideName, path, sizeof(path)) || path[0] == 0) return 2;
  if (mkdir(path, 0777) == 0) return 0;
  // ENOTDIR means that a component above the new folder is not a folder, so it counts as a missing
  // parent. An existing name gives 1.
  return errno == ENOENT || errno == ENOTDIR ? 2 : 1;
}

// stat follows links, so a link without a target gives kInvalidAttributes here although a folder
// scan lists it.
uint32_t GetAttributes(const char* name, const wchar_t* wideName) {
  char path[kPosixPathSize];
  struct stat info;
  if (!PosixName(name, wideName, path, sizeof(path)) || path[0] == 0 || stat(path, &info) != 0) {
    return kInvalidAttributes;
  }
  return AttributesOf(info);
}

bool SetAttributes(const char* name, const wchar_t* wideName, uint32_t attributes) {
  char path[kPosixPathSize];
  struct stat info;
  if (!PosixName(name, wideName, path, sizeof(path)) || stat(path, &info) != 0) return false;
  mode_t mode = info.st_mode & 07777;
  // Setting read-only removes write permission for everyone, but clearing it returns only the
  // owner's: 0664 becomes 0444 and then 0644. The other attribute bits have no effect.
  mode = (attributes & kAttrReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
  return chmod(path, mode) == 0;
}

// unlink removes a symbolic link itself, not its target.
bool RemoveFile(const char* name, const wchar_t* wideName) {
  char path[kPosixPathSize];
  return PosixName(name, wideName, path, sizeof(path)) && path[0] != 0 && unlink(path) == 0;
}

bool Identity(const char* name, const wchar_t* wideName, FileIdentity* identity) {
  char path[kPosixPathSize];
  struct stat info;
  if (!PosixName(name, wideName, path, sizeof(path)) || path[0] == 0 || stat(path, &info) != 0) return false;
  identity->volume = uint64_t(info.st_dev);
  identity->index = uint64_t(info.st_ino);
  identity->links = uint32_t(info.st_nlink);
  return true;
}

// rename replaces an existing target in one step, but fails when the two paths are on different
// file systems.
bool RenameFile(const char* from, const wchar_t* wideFrom, const char* to, const wchar_t* wideTo) {
  char fromPath[kPosixPathSize], toPath[kPosixPathSize];
  return PosixName(from, wideFrom, fromPath, sizeof(fromPath)) && PosixName(to, wideTo, toPath, sizeof(toPath)) &&
         fromPath[0] != 0 && toPath[0] != 0 && rename(fromPath, toPath) == 0;
}

// With flags 0 a link's target gets the times. `creation` is not used.
bool SetTimesByName(const char* name, const wchar_t* wideName, const FileTimeValue* creation,
                    const FileTimeValue* access, const FileTimeValue* modification) {
  char path[kPosixPathSize];
  if (!PosixName(name, wideName, path, sizeof(path)) || path[0] == 0) return false;
  timespec times[2];
  ToTimespecs(access, modification, times);
  return utimensat(AT_FDCWD, path, times, 0) == 0;
}

// Works on the text alone: the path need not exist, and links are not followed when ".." is
// resolved. Only a relative `src` needs the current folder.
bool FullPath(const char* src, char* dst) {
  char joined[2 * kNameSize];
  if (src[0] == '/' || src[0] == '\\') {
    CopyBounded(joined, src, sizeof(joined));
  } else {
    if (getcwd(joined, sizeof(joined)) == nullptr) return false;
    AppendBounded(joined, "/", sizeof(joined));
    AppendBounded(joined, src, sizeof(joined));
  }
  // Drop "." components and resolve ".." textually, as GetFullPathName does.
  char out[2 * kNameSize];
  size_t length = 0;
  // Each round takes one component and appends it to `out` behind a slash, so repeated separators
  // collapse and backslashes become slashes.
  for (const char* p = joined; *p != 0;) {
    while (IsPathSeparator(*p)) p++;
    const char* end = p;
    while (*end != 0 && !IsPathSeparator(*end)) end++;
    size_t n = size_t(end - p);
    if (n == 0) break;
    if (n == 1 && p[0] == '.') {
    } else if (n == 2 && p[0] == '.' && p[1] == '.') {
      while (length > 0 && out[length - 1] != '/') length--;
      // Drops the slash before the removed component too: at ".." in "/a/b/../c", `out` shrinks
      // from "/a/b" to "/a", and "c" then makes "/a/c". At the root there is nothing left to
      // remove.
      if (length > 0) length--;
    } else {
      if (length + 1 + n >= sizeof(out)) return false;
      out[length++] = '/';
      std::memcpy(out + length, p, n);
      length += n;
    }
    p = end;
  }
  // When no component is left, as for "/a/..", the result is the root.
  if (length == 0) out[length++] = '/';
  // A trailing separator is kept, since it marks the path as a folder. The root already ends in
  // one and gets no second.
  bool trailing = joined[0] != 0 && IsPathSeparator(joined[std::strlen(joined) - 1]);
  if (trailing && out[length - 1] != '/') out[length++] = '/';
  out[length] = 0;
  // The limit applies to the resolved path, so a longer input can still fit once its ".." parts
  // are gone. `dst` is untouched on failure.
  if (length >= kNameSize) return false;
  CopyBounded(dst, out, kNameSize);
  return true;
}

}  // namespace fs_backend
