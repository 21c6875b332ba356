// The front end's link to the core. The archive reader and the extraction driver are not part
// of the module yet: until they are, no comment is found and an extraction run reports that it
// cannot run (exit code 2), so the dialogs and their workflow can be exercised on their own.
#include "sfx/core_bridge_win32.h"

#include "texts/message_catalog.h"

namespace {

int exitCode = 0;

constexpr int kMessageBuffers = 8;
constexpr int kMessageSize = 256;
char messageBuffers[kMessageBuffers][kMessageSize];
int messageIndex = 0;

}  // namespace

int CoreExitCode() { return exitCode; }

void CoreSetCode(int code) {
  if (code == 1 || code == 255) {
    if (exitCode == 0) exitCode = code;
  } else if (code == 2) {
    if (exitCode == 0 || exitCode == 1) exitCode = code;
  } else {
    exitCode = code;
  }
}

void CoreResetErrors() { exitCode = 0; }

const char* CoreMessage(int id) {
  messageIndex = (messageIndex + 1) % kMessageBuffers;
  char* buffer = messageBuffers[messageIndex];
  buffer[0] = 0;
  if (LoadStringA(GetModuleHandleA(nullptr), UINT(id), buffer, kMessageSize) <= 0) buffer[0] = 0;
  TranslateCatalogMessage(buffer, kMessageSize);
  return buffer;
}

bool CoreLoadComment(const char* name, const wchar_t* wideName, char** text, int* length) {
  *text = nullptr;
  *length = 0;
  return false;
}

void CoreRunExtraction(const char* name, const wchar_t* wideName, bool freshenOnly,
                       bool updateOnly) {
  CoreSetCode(2);
}
