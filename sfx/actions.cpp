// The installer actions' portable rules: command splitting, waits, the TempMode and Delete
// guards, shortcut targets and link paths, registry value names.
#include "sfx/actions.h"

#include <cstring>

#include "platform/charset.h"
#include "platform/path.h"

namespace {

constexpr int kTempModeWait = 7000;  // ms: a document's viewer reads it before the folder goes
constexpr int kPresetupWait = 200;
constexpr int kSetupWait = 1000;

// Appends `text` to `out` (size bytes) as far as it fits; false when it was cut.
bool Append(char* out, const char* text, int size) {
  size_t used = std::strlen(out);
  size_t length = std::strlen(text);
  // The 1 is for the terminator. With size 8 and 5 bytes used, "ab" just fits; "abc" does not, so
  // 8 - 5 - 1 = 2 bytes of it are copied and the result is false.
  if (used + length + 1 > size_t(size)) {
    if (used + 1 < size_t(size)) {
      std::memcpy(out + used, text, size_t(size) - used - 1);
      out[size - 1] = 0;
    }
    return false;
  }
  std::memcpy(out + used, text, length + 1);
  return true;
}

}  // namespace

bool SplitLaunchCommand(const char* command, const char* setupParams, LaunchCommand& out) {
  // Cleared before the length test, so a refused command leaves three empty strings.
  out.file[0] = out.retryFile[0] = out.parameters[0] = 0;
  if (std::strlen(command) >= size_t(kLaunchCommandLimit)) return false;
  char buffer[kSfxNameSize];
  CopyBounded(buffer, command, kSfxNameSize);
  for (char* p = buffer; *p; p = NextChar(p)) {
    // The closing mark is turned into a space so that the test below ends the file there. For
    // "C:\My App\setup.exe" /S in quotation marks, retryFile keeps the opening mark, file loses
    // it, and the parameters are " /S" with their space.
    if (*p == '"') {
      char* close = FindCharMb(p + 1, '"');
      if (!close) break;  // no closing mark: the rest is all file
      *close = ' ';
      p = close;
    }
    if (*p == ' ') {
      *p = 0;
      CopyBounded(out.parameters, p + 1, kSfxNameSize);
      break;
    }
    char* next = NextChar(p);
    if (*next == '/') {
      // Copied before the cut, which overwrites the "/". Any "/" after the first character ends an
      // unquoted file, so "dir/setup.exe" gives the file "dir".
      CopyBounded(out.parameters, next, kSfxNameSize);
      *next = 0;
      break;
    }
  }
  CopyBounded(out.retryFile, buffer, kSfxNameSize);
  CopyBounded(out.file, buffer[0] == '"' ? buffer + 1 : buffer, kSfxNameSize);
  // Replaces the command's own parameters instead of adding to them.
  if (setupParams && setupParams[0]) CopyBounded(out.parameters, setupParams, kSfxNameSize);
  return true;
}

bool IsInfFile(const char* file) {
  const char* extension = GetExtension(file);
  return extension && CompareNoCase(extension, ".inf") == 0;
}

int DocumentWait(const char* file, bool tempMode, bool presetup) {
  const char* extension = GetExtension(file);
  if (extension && CompareNoCase(extension, ".exe") == 0) return 0;
  // Presetup takes precedence over TempMode: "readme.txt" with both set waits 200 ms, not 7,000.
  if (tempMode && !presetup) return kTempModeWait;
  return presetup ? kPresetupWait : kSetupWait;
}

bool IsTempFolderName(const char* folder) {
  const char* name = PointToName(folder);
  return std::strlen(name) >= 6 && CompareNoCaseN(name, "KexSFX", 6) == 0;
}

bool DeleteStopsAtRoot(const char* currentFolder, const char* mask) {
  if (!HasWildcards(mask, nullptr)) return false;
  size_t length = std::strlen(currentFolder);
  if (length < 4) return true;
  char root[kSfxNameSize];
  GetPathRoot(currentFolder, root, sizeof root);
  size_t rootLength = std::strlen(root);
  // The added backslash makes the lengths comparable: a root of "\\srv\share" grows to 12, which
  // covers the folder "\\srv\share" (11) but not "\\srv\share\a" (13).
  if (rootLength > 0 && root[rootLength - 1] != '\\' && rootLength + 1 < sizeof root) {
    root[rootLength++] = '\\';
    root[rootLength] = 0;
  }
  return rootLength >= length;
}

// "C:\Games" becomes "C%%Games". Loading and storing both use this mapping, so changing it orphans
// destinations already remembered.
void PathValueName(const char* path, char* out, int size) {
  CopyBounded(out, path, size);
  for (char* p = out; *p; p = NextChar(p))
    if (*p == ':' || *p == '\\' || *p == '/') *p = '%';
}

int ShortcutFolderId(const char* where) {
  switch (ToUpperOem(static_cast<unsigned char>(where[0]))) {
    case 'P':
      return 2;   // CSIDL_PROGRAMS
    case 'S':
      return 11;  // CSIDL_STARTMENU
    case 'T':
      return 7;   // CSIDL_STARTUP
    default:
      return 16;  // CSIDL_DESKTOPDIRECTORY
  }
}

void SplitShortcutTarget(const char* target, bool (*exists)(const char* name, void* context),
                         void* context, char* file, char* arguments) {
  CopyBounded(file, target, kSfxNameSize);
  arguments[0] = 0;
  if (file[0] == '"') {
    // After the shift, strlen(file) bytes are exactly the remaining text plus its terminator.
    std::memmove(file, file + 1, std::strlen(file));
    char* close = FindCharMb(file + 1, '"');
    if (close) {
      *close = 0;
      CopyBounded(arguments, close + 1, kSfxNameSize);
    }
    return;
  }
  // A whole target that exists is never cut, even when its name contains spaces.
  if (exists(file, context)) return;
  char* cut = nullptr;  // end of the longest existing beginning
  for (char* p = file; *p; p = NextChar(p)) {
    if (*p != ' ' && *p != '/') continue;
    char saved = *p;
    *p = 0;
    // The text is ended at p for the test only. For C:\My App\run.exe -a b, "C:\My" fails and
    // "C:\My App\run.exe" succeeds, giving "-a b"; a later, longer match would overwrite both cut
    // and arguments.
    if (exists(file, context)) {
      cut = p;
      const char* rest = p + 1;
      if (saved == ' ') {
        while (*rest == ' ') ++rest;
      } else {
        rest = p;  // the "/" belongs to the arguments; put back below
      }
      *p = saved;
      CopyBounded(arguments, rest, kSfxNameSize);
      continue;
    }
    *p = saved;
  }
  // Cut only now, because the loop needed the full text to try longer beginnings. Without a match,
  // file stays the whole target and arguments stays empty.
  if (cut) *cut = 0;
}

bool ShortcutLinkPath(const char* special, const char* folder, const char* name, const char* target,
                      char* link, char* folderPath) {
  link[0] = folderPath[0] = 0;
  bool fits = Append(link, special, kSfxNameSize);
  size_t length = std::strlen(link);
  // Append stands before "&& fits" so that it runs even after an earlier failure, and one failure
  // keeps the result false.
  if (length == 0 || link[length - 1] != '\\') fits = Append(link, "\\", kSfxNameSize) && fits;
  if (folder[0]) {
    fits = Append(link, folder, kSfxNameSize) && fits;
    fits = Append(link, "\\", kSfxNameSize) && fits;
  }
  // Taken before the name is added, so it ends in a backslash. Special "C:\Desk", folder "Games",
  // no name and target "bin\run.exe" give "C:\Desk\Games\" here and the link
  // "C:\Desk\Games\run.exe.lnk".
  if (special[0]) CopyBounded(folderPath, link, kSfxNameSize);
  fits = Append(link, PointToName(name[0] ? name : target), kSfxNameSize) && fits;
  const char* extension = GetExtension(link);
  if (!extension || CompareNoCase(extension, ".lnk") != 0) fits = Append(link, ".lnk", kSfxNameSize) && fits;
  return fits;
}
