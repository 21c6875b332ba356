// The module's command line: splitting it into arguments by its quoting rules and reading the
// switches -d (also /D=), -el, -p, -s, -s1, -s2, -sp, -q, -log and -ch into SfxState.
#ifndef KEX_SFX_SWITCHES_H
#define KEX_SFX_SWITCHES_H

#include "sfx/sfx_state.h"

// Longest argument kept: 1023 characters; the rest of a longer one is read as further arguments.
constexpr int kArgumentSize = 1024;

// Skips spaces and tabs and collects one argument into `out` (kArgumentSize chars). Returns the
// cursor after it, or null when the line holds no further argument.
const char* NextArgument(const char* cursor, char* out);

// Reads the switches of `commandLine` into `state`; the first argument (the program) is never a
// switch. Later switches overwrite earlier ones; unknown arguments are ignored.
void ParseSwitches(const char* commandLine, SfxState& state);

// The command line for the "sfxcmd" variable, which every program the installer starts can
// read, and for the install log: the line exactly as given, each password switch (with the blanks before it) left out,
// also one longer than an argument's 1023 characters. Cut to `size` - 1 characters.
void CommandLineWithoutPasswords(const char* commandLine, char* out, int size);

#endif
