// Passwords for `kex`: the -p[PASSWORD] and -hp[PASSWORD] switches, and reading a password from
// the terminal without echo. Passwords are never printed; every buffer that held one is wiped
// by its owner (WipeMemory).
#ifndef KEX_CLI_PASSWORD_INPUT_H
#define KEX_CLI_PASSWORD_INPUT_H

#include <cstddef>

#include "crypt/password_text.h"

constexpr size_t kCliPasswordSize = kPasswordSize;  // UTF-8: 127 UTF-16 units and the terminator

enum class PasswordRead {
  Typed,       // `out` holds the password
  Cancelled,   // the input ended or the line was empty
  NoTerminal,  // there is no terminal to ask on
};

// Reads one line from the terminal (not from standard input, which may be a pipe) with echo
// off, after writing `prompt` to the terminal. Unless Typed, `out` is empty. A longer line is
// cut to size - 1 bytes.
PasswordRead ReadPasswordFromTerminal(const char* prompt, char* out, size_t size);

// For a new archive: asks twice; false with a message on stderr when there is no terminal,
// the answers differ or the password is empty.
bool ReadNewPassword(char* out, size_t size);

// The password switches of one command line: -p[PASSWORD], and -hp[PASSWORD] where headers
// can be encrypted. The value follows the letters directly; without one the password is asked
// for on the terminal.
struct PasswordSwitches {
  char password[kCliPasswordSize] = {};  // the value given, empty when none; wiped at the end
  bool given = false;     // -p or -hp appeared
  bool headers = false;   // -hp appeared
  bool conflict = false;  // two different passwords were given

  PasswordSwitches() = default;
  PasswordSwitches(const PasswordSwitches&) = delete;
  PasswordSwitches& operator=(const PasswordSwitches&) = delete;
  ~PasswordSwitches();

  // True when `arg` is one of the switches (-hp only with `allowHeaders`). Its value is
  // copied (cut to 127 bytes) and then overwritten in `arg`, so that it no longer shows in the
  // process's command line.
  bool Take(char* arg, bool allowHeaders);
};

#endif
