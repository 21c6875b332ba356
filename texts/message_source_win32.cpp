// Win32 message texts: the module's string table (UTF-16), converted to the ANSI code page.
#include <windows.h>

#include "platform/charset.h"
#include "platform/strings.h"
#include "texts/message_source.h"

void LoadDefaultMessage(int id, char* buffer, size_t size) {
  buffer[0] = 0;
  wchar_t wide[kNameSize];
  int length = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(id), wide, kNameSize);
  if (length <= 0) return;
  wide[length < int(kNameSize) ? length : int(kNameSize) - 1] = 0;
  char ansi[kNameSize];
  if (WideToAnsi(wide, ansi, sizeof(ansi))) CopyBounded(buffer, ansi, size);
}
