// Reading a password on Windows: the console input "CONIN$" with ENABLE_ECHO_INPUT cleared,
// read as UTF-16 and kept in UTF-8 like every password, the prompt on "CONOUT$". Without a
// console there is no terminal to ask on.
#include "cli/password_input.h"

#include <windows.h>

#include <cstring>

#include "crypt/password_text.h"
#include "crypt/wipe.h"

namespace {

void WriteConsoleText(HANDLE out, const char* text) {
  DWORD written;
  WriteFile(out, text, DWORD(lstrlenA(text)), &written, nullptr);
}

}  // namespace

PasswordRead ReadPasswordFromTerminal(const char* prompt, char* out, size_t size) {
  if (size == 0) return PasswordRead::Cancelled;
  out[0] = 0;
  HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return PasswordRead::NoTerminal;
  HANDLE con = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode;
  if (con == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) {
    if (con != INVALID_HANDLE_VALUE) CloseHandle(con);
    CloseHandle(in);
    return PasswordRead::NoTerminal;
  }
  SetConsoleMode(in, (mode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
  WriteConsoleText(con, prompt);
  wchar_t wide[kPasswordUnits + 2];  // 127 units, one more (a pair's second half), terminator
  size_t length = 0;
  bool complete = false;
  for (;;) {
    wchar_t c;
    DWORD got = 0;
    if (!ReadConsoleW(in, &c, 1, &got, nullptr) || got == 0) break;
    if (c == L'\r') continue;
    if (c == L'\n') {
      complete = true;
      break;
    }
    if (length < size_t(kPasswordUnits + 1)) wide[length++] = c;
  }
  wide[length] = 0;
  WriteConsoleText(con, "\r\n");
  SetConsoleMode(in, mode);
  CloseHandle(con);
  CloseHandle(in);
  char text[kPasswordSize];
  PasswordFromWide(wide, text);  // whole characters of the first 127 units
  CopyPasswordText(out, size, text);
  WipeMemory(text, sizeof text);
  WipeMemory(wide, sizeof wide);
  if (!complete || out[0] == 0) {
    WipeMemory(out, size);
    return PasswordRead::Cancelled;
  }
  return PasswordRead::Typed;
}
