// Command-line splitting and the switch table of the module.
#include "sfx/switches.h"

#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Switch letters compare without regard to case; only ASCII letters are switch letters.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

void ReadSwitch(const char* arg, SfxState& state) {
  if (arg[0] != '-' && arg[0] != '/') return;
  switch (UpperAscii(arg[1])) {
    case 'C':
      if (UpperAscii(arg[2]) == 'H' && arg[3] == '=')
        CopyBounded(state.handOverPipe, arg + 4, kSfxPipeNameSize);
      break;
    case 'D':
      // "/D=FOLDER", as other installers take it, is "-dFOLDER": a folder name never starts
      // with "=" on purpose.
      CopyBounded(state.switchDestination, arg[2] == '=' ? arg + 3 : arg + 2, kSfxNameSize);
      break;
    case 'E':
      if (UpperAscii(arg[2]) == 'L' && arg[3] == 0) state.elevatedRun = true;
      break;
    case 'L':
      if (UpperAscii(arg[2]) != 'O' || UpperAscii(arg[3]) != 'G') break;
      if (arg[4] == 0) {
        state.logRequested = true;
        state.logSwitchFile[0] = 0;
      } else if (arg[4] == '=' && arg[5] != 0) {
        state.logRequested = true;
        CopyBounded(state.logSwitchFile, arg + 5, kSfxNameSize);
      }
      break;
    case 'P':
      CopyPasswordText(state.switchPassword, kSfxPasswordSize, arg + 2);
      break;
    case 'Q':
      if (arg[2] == 0) state.quietMode = true;
      break;
    case 'S': {
      // Only the third character counts: nothing or 1, 2, or P; whatever follows is ignored.
      char third = UpperAscii(arg[2]);
      if (third == 0 || third == '1') {
        state.silentMode = 1;
        state.silentSwitch = true;
      } else if (third == '2') {
        state.silentMode = 2;
        state.silentSwitch = true;
      } else if (third == 'P') {
        CopyBounded(state.switchSetupParams, arg + 3, kSfxNameSize);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

const char* NextArgument(const char* cursor, char* out) {
  while (IsBlank(*cursor)) ++cursor;
  if (*cursor == 0) return nullptr;
  bool inQuotes = false;
  int length = 0;
  while (*cursor && length < kArgumentSize - 1) {
    char c = *cursor;
    if (!inQuotes && IsBlank(c)) break;
    if (c == '"') {
      if (cursor[1] == '"') {
        if (!inQuotes && cursor[2] == '"') {
          // Three in a row outside quotes: the first opens, the next two are one literal.
          inQuotes = true;
          ++cursor;
          continue;
        }
        out[length++] = '"';
        cursor += 2;
        continue;
      }
      inQuotes = !inQuotes;
      ++cursor;
      continue;
    }
    out[length++] = c;
    ++cursor;
  }
  out[length] = 0;
  return cursor;
}

void CommandLineWithoutPasswords(const char* commandLine, char* out, int size) {
  int n = 0;
  auto put = [&](const char* from, const char* to) {
    for (; from < to; ++from)
      if (n + 1 < size) out[n++] = *from;
  };
  char arg[kArgumentSize];
  const char* cursor = commandLine;
  bool first = true;
  while (cursor) {
    const char* spanStart = cursor;  // blanks before the argument, then the argument
    const char* next = NextArgument(cursor, arg);
    if (next == nullptr) {
      put(spanStart, spanStart + std::strlen(spanStart));
      break;
    }
    bool password = !first && (arg[0] == '-' || arg[0] == '/') && UpperAscii(arg[1]) == 'P';
    // An argument cut at its 1023rd character goes on in the next one: leave that out too.
    while (password && std::strlen(arg) == size_t(kArgumentSize - 1) && *next && !IsBlank(*next))
      next = NextArgument(next, arg);
    if (!password) put(spanStart, next);
    cursor = next;
    first = false;
  }
  if (size > 0) out[n] = 0;
}

void ParseSwitches(const char* commandLine, SfxState& state) {
  char arg[kArgumentSize];
  const char* cursor = commandLine ? NextArgument(commandLine, arg) : nullptr;
  // The first argument is the program's own path.
  while (cursor && (cursor = NextArgument(cursor, arg)) != nullptr) ReadSwitch(arg, state);
  // A quiet run never waits for Install either: without a silent switch it is one.
  if (state.quietMode && !state.silentSwitch) {
    state.silentMode = 1;
    state.silentSwitch = true;
  }
}
