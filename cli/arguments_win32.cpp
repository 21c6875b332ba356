// kex.exe's command line: every word from the wide command line in UTF-8 (the ANSI argv has "?"
// for each character outside the code page), and names in both forms, opened by the wide one.
#include "cli/arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "crypt/wipe.h"
#include "platform/strings.h"

namespace {

bool IsPasswordWord(const char* word) {
  return std::strncmp(word, "-p", 2) == 0 || std::strncmp(word, "-hp", 3) == 0;
}

// A word of the process, kept to its end: the UTF-8 form of `wide` (or an empty word).
char* Utf8Word(const wchar_t* wide) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  char* word = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes > 0 ? size_t(bytes) : 1));
  if (word && bytes > 0 && WideCharToMultiByte(CP_UTF8, 0, wide, -1, word, bytes, nullptr, nullptr) <= 0) word[0] = 0;
  return word;
}

}  // namespace

void TakeWideArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // Only where the runtime split the line as the shell does; else each ANSI word converted.
  const bool split = wide != nullptr && count == argc;
  bool switches = true;  // before "--": a word may be a password
  for (int i = 1; i < argc; ++i) {
    wchar_t converted[kNameSize];
    const wchar_t* from = split ? wide[i] : converted;
    if (!split && !AnsiToWide(argv[i], converted, kNameSize)) continue;
    char* word = Utf8Word(from);
    if (word == nullptr) continue;
    if (switches && IsPasswordWord(argv[i])) WipeMemory(argv[i], std::strlen(argv[i]));
    if (std::strcmp(word, "--") == 0) switches = false;
    WipeMemory(converted, sizeof converted);
    argv[i] = word;  // lives to the end of the process (a password in it is wiped when taken)
  }
  if (wide == nullptr) return;
  for (int i = 0; i < count; ++i) WipeMemory(wide[i], sizeof(wchar_t) * size_t(lstrlenW(wide[i])));
  LocalFree(wide);
}

ArgumentName::ArgumentName(const char* utf8, bool full) {
  Utf8ToNames(utf8, name, wide);
  if (!full || wide[0] == 0) return;
  wchar_t path[kNameSize];
  const DWORD length = GetFullPathNameW(wide, DWORD(kNameSize), path, nullptr);
  if (length == 0 || length >= DWORD(kNameSize)) return;
  char text[kUtf8NameSize];
  if (WideToUtf8(path, text, sizeof text)) Utf8ToNames(text, name, wide);
}

FILE* OpenArgumentFile(const char* utf8, const char* mode) {
  const ArgumentName name(utf8);
  if (!name.Wide()) return std::fopen(name.Name(), mode);
  wchar_t wideMode[8];
  if (!AnsiToWide(mode, wideMode, 8)) return nullptr;
  return _wfopen(name.Wide(), wideMode);
}

bool EnterFolder(const ArgumentName& folder) {
  return folder.Wide() ? SetCurrentDirectoryW(folder.Wide()) != 0 : SetCurrentDirectoryA(folder.Name()) != 0;
}
