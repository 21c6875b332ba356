// CreateOutputFile: the replace loop in front of File::Create.
#include "extract/output_file.h"

#include <cstring>

#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/front_end.h"
#include "texts/message_ids.h"

namespace {

// Applies the prompt's new name: a bare name replaces only the name part of `name`, a name with
// a folder part replaces it whole (relative to the current folder).
void ApplyRename(char* name, const char* answer) {
  char result[kNameSize];
  if (PointToName(answer) == answer) {
    FormatText(result, sizeof result, "%s", name);
    *PointToName(result) = 0;
    AppendBounded(result, answer, sizeof result);
  } else {
    FormatText(result, sizeof result, "%s", answer);
  }
  std::memcpy(name, result, kNameSize);
}

}  // namespace

bool CreateOutputFile(File* file, char* name, wchar_t* wideName,
uint64_t size,
                      uint32_t dosTime, bool* declined) {
  *declined = false;
  bool shortNameTried = false;
  while (FileExists(name, wideName)) {
    if (!shortNameTried) {
      shortNameTried = true;
      if (FreeShortName(name, wideName)) continue;
    }
    // Freeing the short name does not work everywhere (where the alias is derived from the long
    // name it stays): a name that still opens another file is never written through.
    if (IsShortNameOfOther(name, wideName)) {
      ErrorState::Report(kMsgShortNameOfOther, name);
      ErrorState::SetCode(kExitWarning);
      *declined = true;
      return false;
    }
    char answerName[kNameSize];
    FormatText(answerName, sizeof answerName, "%s", name);
    switch (CurrentFrontEnd().AskReplace(answerName, size, dosTime)) {
      case 'Y':
        break;
      case 'R':
        ApplyRename(name, answerName);
        if (wideName) wideName[0] = 0;
        continue;
      case 'C':
        ErrorState::SetCode(kExitUserBreak);
        ErrorState::Abort(kExitUserBreak);
        return false;
      default:  // 'N'
        *declined = true;
        return false;
    }
    break;
  }
  if (file != nullptr && file->Create(name, wideName, true)) return true;
  ClearFileAttr(name, wideName);
  CreatePath(name, wideName, true);
  if (file != nullptr) return file->Create(name, wideName, true);
  return DeleteFileByName(name, wideName);
}
