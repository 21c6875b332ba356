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
// a folder part replaces it whole (relative to the current folder). For either form of a name.
template <typename Char>
void ApplyRename(Char* name, const Char* answer) {
  Char result[kNameSize];
  if (PointToName(answer) == answer) {
    CopyBounded(result, name, kNameSize);
    *PointToName(result) = 0;
    AppendBounded(result, answer, kNameSize);
  } else {
    CopyBounded(result, answer, kNameSize);
  }
  std::memcpy(name, result, sizeof result);
}

// The answer of the replace prompt (UTF-8) as the new name in both forms. The wide form is
// kept whole, so a new name outside the ANSI code page is created as typed; without a wide
// buffer only the ANSI form changes.
void ApplyRenameAnswer(char* name, wchar_t* wideName, const char* answer) {
  char narrowAnswer[kNameSize];
  wchar_t wideAnswer[kNameSize];
  Utf8ToNames(answer, narrowAnswer, wideAnswer);
  if (wideName != nullptr) {
    if (wideName[0] == 0 && !AnsiToWide(name, wideName, kNameSize)) wideName[0] = 0;
    ApplyRename(wideName, static_cast<const wchar_t*>(wideAnswer));
  }
  ApplyRename(name, static_cast<const char*>(narrowAnswer));
}

}  // namespace

bool CreateOutputFile(File* file, char* name, wchar_t* wideName,
uint64_t size,
                      uint32_t dosTime, bool* declined) {
  *declined = false;
  // Most names are free: one system call makes the file, and no lookup before it finds nothing
  // (a name that misses costs a scan of its folder where names are matched without case). A
  // taken name, or any other failure, goes the long way below.
  if (file != nullptr && file->CreateNew(name, wideName, true)) return true;
  bool shortNameTried = false;
  while (FileExists(name, wideName)) {
    if (!shortNameTried) {
      shortNameTried = true;
      if (FreeShortName(name, wideName)) continue;
    }
    // Freeing the short name does not work everywhere (where the alias is derived from the long
    // name it stays): a name that still opens another file is never written through.
    if (IsShortNameOfOther(name, wideName)) {
      ErrorState::Report(kMsgShortNameOfOther, name, wideName);
      ErrorState::SetCode(kExitWarning);
      *declined = true;
      return false;
    }
    char answerName[kUtf8NameSize];
    NameToUtf8(name, wideName, answerName, sizeof answerName);
    switch (CurrentFrontEnd().AskReplace(answerName, size, dosTime)) {
      case 'Y':
        break;
      case 'R':
        ApplyRenameAnswer(name, wideName, answerName);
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
