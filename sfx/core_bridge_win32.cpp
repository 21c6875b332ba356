// The front end's link to the core: the error state, message texts, the script read from the
// archive comment of the own file, and one extraction run of the own file below the current
// folder, with the options the start dialog sets.
#include "sfx/core_bridge_win32.h"

#include <cstring>

#include "archive/archive.h"
#include "crypt/crc32.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "extract/space_check.h"
#include "platform/charset.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "sfx/wide_text_win32.h"
#include "texts/load_message.h"
#include "texts/message_catalog.h"

namespace {

const wchar_t* WideOrNull(const wchar_t* wideName) { return wideName && wideName[0] ? wideName : nullptr; }

}  // namespace

int CoreExitCode() { return ErrorState::ExitCode(); }
void CoreSetCode(int code) { ErrorState::SetCode(code); }
void CoreResetErrors() { ErrorState::Reset(); }

const char* CoreMessage(int id) {
  // Rotating UTF-8 buffers (256 UTF-16 units take at most 768 bytes), taken from the heap on
  // first use: zero-filled static arrays would be stored in the image.
  constexpr int kUtf8MessageSize = 3 * int(kMessageBufferSize);
  static char* buffers = nullptr;
  static int index = 0;
  if (buffers == nullptr) {
    SetMessageTranslator(TranslateCatalogMessageWide);
    buffers = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kMessageBufferCount * kUtf8MessageSize));
    if (buffers == nullptr) return "";
  }
  index = (index + 1) % kMessageBufferCount;
  char* buffer = buffers + index * kUtf8MessageSize;
  WideToFrontEnd(LoadMessageW(id), buffer, kUtf8MessageSize);
  return buffer;
}

bool CoreLoadComment(const char* name, const wchar_t* wideName, char** text, int* length) {
  AnsiLeadBytes ansi;
  *text = nullptr;
  *length = 0;
  ErrorState::Reset();
  InitCrc32Table();
  bool loaded = false;
  {
    Archive archive;  // no options: the reader's own defaults
    ByteArray comment;
    if (archive.OpenArchive(name, WideOrNull(wideName)) && archive.LoadCommentUtf8(comment)) {
      loaded = true;
      *length = int(comment.Size());
      char* copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, comment.Size() + 1));
      if (copy) {
        std::memcpy(copy, comment.Data(), comment.Size());
        copy[comment.Size()] = 0;
        *text = copy;
      }
    }
  }
  return loaded;
}

bool CoreSumUnpackedSizes(const char* name, const wchar_t* wideName, uint64_t* total) {
  InitCrc32Table();
  return SumUnpackedSizes(name, WideOrNull(wideName), total);
}

void CoreRunExtraction(const char* name, const wchar_t* wideName, bool freshenOnly, bool updateOnly,
                       const char* folder) {
  AnsiLeadBytes ansi;
  ErrorState::Reset();
  InitCrc32Table();
  ExtractOptions options;
  options.command = 'X';
  options.fileMasks.Append("*");
  options.archiveNames.Append(name, WideOrNull(wideName));
  options.freshenOnly = freshenOnly;
  options.updateOnly = updateOnly;
  options.restoreSecurity = true;
  options.shareArchive = false;
  if (folder != nullptr && folder[0] != 0) {
    WideText wideFolder(folder);
    CopyBounded(options.wideDestination, wideFolder.get(), kNameSize);
    // The narrow form only names files in messages; a folder outside the ANSI code page gets a
    // name no narrow call accepts.
    if (!WideToAnsi(options.wideDestination, options.destination, kNameSize)) CopyBounded(options.destination, "?", kNameSize);
  }
  // The password stays empty: the password prompt answers with the -p switch when it was
  // given, and asks otherwise.
  Extractor extractor;
  extractor.Run(options);
}
