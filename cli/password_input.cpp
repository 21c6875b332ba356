// The password switches and the twice-asked password of a new archive; the terminal itself is
// in password_input_posix.cpp and password_input_win32.cpp.
#include "cli/kex_text.h"
#include "cli/password_input.h"

#include <cstdio>
#include <cstring>

#include "crypt/wipe.h"

PasswordSwitches::~PasswordSwitches() { WipeMemory(password, sizeof password); }

bool PasswordSwitches::Take(char* arg, bool allowHeaders) {
  size_t letters;
  // Only the start is compared: "-pabc" gives letters = 2 and the value "abc", and a bare "-p"
  // gives an empty value.
  if (std::strncmp(arg, "-p", 2) == 0) {
    letters = 2;
  } else if (allowHeaders && std::strncmp(arg, "-hp", 3) == 0) {
    letters = 3;
    headers = true;
  } else {
    return false;
  }
  char* value = arg + letters;
  const size_t length = std::strlen(value);
  if (length > 0) {
    char copy[kCliPasswordSize];
    CopyPasswordText(copy, sizeof copy, value);
    // Both sides are already cut copies, so passwords that differ only past the cut do not
    // conflict. "-pa -hpb" sets the flag and keeps "b".
    if (password[0] && std::strcmp(password, copy) != 0) conflict = true;
    std::memcpy(password, copy, sizeof copy);
    WipeMemory(copy, sizeof copy);
    WipeMemory(value, length);
  }
  given = true;
  return true;
}

bool ReadNewPassword(char* out, size_t size) {
  char again[kCliPasswordSize];
  if (ReadPasswordFromTerminal(KexText(kTxEnterPassword), out, size) != PasswordRead::Typed) {
    std::fputs(KexText(kTxNoPasswordToAdd), stderr);
    return false;
  }
  // A second prompt that is cancelled counts as a mismatch, and strcmp is then not reached.
  // `again` is wiped on either outcome, `out` only on a mismatch, since the caller needs it
  // otherwise.
  bool same = ReadPasswordFromTerminal(KexText(kTxRepeatPassword), again, sizeof again) == PasswordRead::Typed &&
              std::strcmp(out, again) == 0;
  WipeMemory(again, sizeof again);
  if (!same) {
    WipeMemory(out, size);
    std::fputs(KexText(kTxPasswordsDoNotMatch), stderr);
    return false;
  }
  return true;
}
