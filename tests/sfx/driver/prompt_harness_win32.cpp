// The prompts of the module on their own, for the end-to-end tests: shows one prompt with the
// module's real templates and dialog procedures and prints what it answered.
//   prompt_harness [-c CATALOG] [-pPASSWORD] replace FILE NEWSIZE COUNT
//   prompt_harness [-c CATALOG] password SUBJECT
//   prompt_harness [-c CATALOG] volume NAME
//   prompt_harness [-c CATALOG] license SCRIPTFILE   (the script in UTF-8, as the module holds it)
//   prompt_harness shutdown   (shows the start view, releases the interface as the module's
//                              shutdown does and prints whether OLE was let go)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "htmlview/html_view.h"
#include "platform/charset.h"
#include "platform/system_libs_win32.h"
#include "sfx/sfx_win32.h"
#include "sfx/wide_text_win32.h"
#include "texts/load_message.h"
#include "texts/message_catalog.h"

namespace {

// The prompts take and give names in UTF-8 (buffers of kUtf8NameSize bytes); the arguments
// come in the ANSI code page and the answers are printed in UTF-8.
int Replace(const char* file, uint64_t size, int count) {
  for (int i = 0; i < count; ++i) {
    char name[kUtf8NameSize];
    AnsiToFrontEnd(file, name, int(sizeof name));
    char answer = AskReplace(name, size, 0x5A8C6000);  // 2025-04-12 12:00
    std::printf("%c %d %s\n", answer ? answer : '-', int(std::strlen(name)), name);
    std::fflush(stdout);
  }
  return 0;
}

int License(const char* scriptFile) {
  static char script[65536];
  FILE* f = std::fopen(scriptFile, "rb");
  if (!f) return 2;
  size_t got = std::fread(script, 1, sizeof(script) - 1, f);
  std::fclose(f);
  script[got] = 0;
  sfxState.scriptText = script;
  sfxState.scriptLength = int32_t(got);
  // The picture as the module loads it: drawn for the screen's DPI.
  HDC screen = GetDC(nullptr);
  sfxState.appBitmap = LoadScaledPicture(GetModuleHandleW(nullptr), screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96);
  if (screen) ReleaseDC(nullptr, screen);
  InstallScriptHost();
  INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), L"LICENSEDLG", nullptr, LicenseDialogProc, 0);
  std::printf("%d\n", int(result));
  return 0;
}

// The start view shown over a text area, then the shutdown's ReleaseUi: OLE initialised again
// gives S_OK only when every earlier initialisation was released.
int Shutdown() {
  HINSTANCE module = GetModuleHandleW(nullptr);
  HWND owner = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, module, nullptr);
  HWND area = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 300, 200, owner, nullptr, module, nullptr);
  if (!owner || !area) return 2;
  StartView().Show(module, area, "<html><body><b>shutdown</b></body></html>");
  ReleaseUi();
  if (!systemLibs.OleInitialize || !systemLibs.OleUninitialize) return 2;
  HRESULT again = systemLibs.OleInitialize(nullptr);
  std::printf("%s\n", again == S_OK ? "ole-released" : "ole-held");
  if (SUCCEEDED(again)) systemLibs.OleUninitialize();
  DestroyWindow(owner);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  RestrictDllSearch();
  LoadSystemLibs();
  InitUiLibs();
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "-c") == 0 && i + 1 < argc) {
      MessageCatalog::Load(WideText(argv[++i], true));
    } else if (argv[i][1] == 'p') {
      CopyBounded(sfxState.switchPassword, argv[i] + 2, kSfxPasswordSize);
    }
  }
  if (i >= argc) return 2;
  // As in the module: a catalog wins, else the user's language.
  SetTextLanguage(MessageCatalog::Text() != nullptr ? TextLanguage::Chinese : UserTextLanguage());
  UseFrontEndLeadBytes();
  const char* what = argv[i];
  if (std::strcmp(what, "shutdown") == 0) return Shutdown();
  if (std::strcmp(what, "replace") == 0 && i + 3 < argc)
    return Replace(argv[i + 1], std::strtoull(argv[i + 2], nullptr, 10), std::atoi(argv[i + 3]));
  if (std::strcmp(what, "password") == 0 && i + 1 < argc) {
    char out[kSfxPasswordSize];
    char subject[kUtf8NameSize];
    AnsiToFrontEnd(argv[i + 1], subject, int(sizeof subject));
    bool ok = AskPassword(1, subject, out, sizeof(out));
    std::printf("%d %s %d\n", ok ? 1 : 0, out, sfxState.cancelState);
    return 0;
  }
  if (std::strcmp(what, "volume") == 0 && i + 1 < argc) {
    char name[kUtf8NameSize];
    AnsiToFrontEnd(argv[i + 1], name, int(sizeof name));
    int result = AskNextVolume(name);
    std::printf("%d %s\n", result, name);
    return 0;
  }
  if (std::strcmp(what, "license") == 0 && i + 1 < argc) return License(argv[i + 1]);
  return 2;
}
