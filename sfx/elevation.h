// The elevated relaunch's command line: what the copy started with "runas" is told, with every
// path on a mapped network drive in its UNC form (an elevated process does not see the user's
// drive mappings). The password is never part of it: it goes over the hand-over pipe.
#ifndef KEX_SFX_ELEVATION_H
#define KEX_SFX_ELEVATION_H

// Gives the UNC form of `path` in `out` (`size` units) when the path is on a drive letter
// mapped to a network share; false otherwise (the path is then used as it is).
using UniversalNameResolver = bool (*)(const wchar_t* path, wchar_t* out, int size);

struct ElevatedLaunch {
  const wchar_t* destination;  // the folder that needs elevation
  const wchar_t* setupParams;  // -sp; may be empty
  const wchar_t* logFile;      // full path of the install log, or null when none is written
  const wchar_t* pipeName;     // the hand-over pipe below \\.\pipe\, or null without a password
  bool quiet;                  // -q: the copy runs with -s -q instead of -s2
};

// The copy's parameters: -el, -s2 (a quiet run: -s -q), "-dFOLDER", "-spPARAMS", then
// "-log=FILE" and -ch=NAME when given. False when they do not fit `size` units.
bool BuildElevatedParameters(const ElevatedLaunch& launch, UniversalNameResolver resolve, wchar_t* out,
                             int size);

// `path` in its UNC form when `resolve` knows one, else unchanged; `out` holds `size` units.
void ToUniversalPath(const wchar_t* path, UniversalNameResolver resolve, wchar_t* out, int size);

#endif
