// Command-line splitting and the switch table of the module.
#include "sfx/switches.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Switch letters compare without regard to case; only ASCII letters are switch letters.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

void ReadSwitch(const char* arg, SfxState& state) {
  if (arg[0] != '-' && arg[0] != '/') return;
  switch (UpperAscii(arg[1])) {
    case 'D':
      CopyBounded(state.switchDestination, arg + 2, kSfxNameSize);
      break;
    case 'E':
      if (UpperAscii(arg[2]) == 'L' && arg[3] == 0) state.elevatedRun = true;
      break;
    case 'P':
      CopyBounded(state.switchPassword, arg + 2, kSfxPasswordSize);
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

void ParseSwitches(const char* commandLine, SfxState& state) {
  char arg[kArgumentSize];
  const char* cursor = commandLine ? NextArgument(commandLine, arg) : nullptr;
  // The first argument is the program's own path.
  while (cursor && (cursor = NextArgument(cursor, arg)) != nullptr) ReadSwitch(arg, state);
}
