// Win32 message texts: the module's string tables, read from the resource of the chosen language
// (LoadStringW would pick the language by the thread's own rules, which a forced language and
// the tests must override). The user's language is the user interface language.
#include <windows.h>

#include "texts/message_source.h"

namespace {

constexpr int kStringsPerBlock = 16;  // a string table resource holds ids 16*(n-1) .. 16*n-1

WORD ResourceLanguage(TextLanguage language) {
  return language == TextLanguage::Chinese ? MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)
                                           : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

}  // namespace

void LoadDefaultMessage(int id, TextLanguage language, wchar_t* buffer, size_t size) {
  buffer[0] = 0;
  if (id < 0 || id > 0xFFFF || size == 0) return;
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceExW(module, MAKEINTRESOURCEW(6),  // RT_STRING
                               MAKEINTRESOURCEW(id / kStringsPerBlock + 1), ResourceLanguage(language));
  HGLOBAL data = info ? LoadResource(module, info) : nullptr;
  const WCHAR* p = data ? static_cast<const WCHAR*>(LockResource(data)) : nullptr;
  if (p == nullptr) return;
  // The block: 16 strings, each a length in characters followed by that many characters.
  const WCHAR* end = p + SizeofResource(module, info) / sizeof(WCHAR);
  for (int skip = id % kStringsPerBlock; skip > 0 && p < end; --skip) p += 1 + *p;
  if (p >= end) return;
  size_t length = *p++;
  if (length > size_t(end - p)) return;
  if (length > size - 1) length = size - 1;
  for (size_t i = 0; i < length; ++i) buffer[i] = p[i];
  buffer[length] = 0;
}

TextLanguage UserTextLanguage() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? TextLanguage::Chinese
                                                                   : TextLanguage::English;
}
