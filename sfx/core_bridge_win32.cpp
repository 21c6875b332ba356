// The front end's link to the core. The archive reader and the extraction driver are not part
// of the module yet: until they are, no comment is found and an extraction run reports that it
// cannot run (exit code 2), so the dialogs and their workflow can be exercised on their own.
#include "sfx/core_bridge_win32.h"

#include "extract/error_state.h"
#include "texts/load_message.h"
#include "texts/message_catalog.h"

namespace {

void TranslateForLoadMessage(char* text, size_t size) { TranslateCatalogMessage(text, int(size)); }

}  // namespace

int CoreExitCode() { return ErrorState::ExitCode(); }
void CoreSetCode(int code) { ErrorState::SetCode(code); }
void CoreResetErrors() { ErrorState::Reset(); }

const char* CoreMessage(int id) {
  static bool hooked = false;
  if (!hooked) {
    SetMessageTranslator(TranslateForLoadMessage);
    hooked = true;
  }
  return LoadMessage(id);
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
