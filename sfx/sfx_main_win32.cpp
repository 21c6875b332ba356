// The module's process entry: start-up, the modal start dialog that runs everything, and the
// shutdown order that ends the process with the error state's exit code.
#include <windows.h>

#include <cstring>

#include "htmlview/html_view.h"
#include "resource_ids.h"
#include "sfx/core_bridge_win32.h"
#include "sfx/sfx_win32.h"
#include "sfx/switches.h"
#include "sfx/system_libs_win32.h"
#include "texts/load_message.h"
#include "texts/message_catalog.h"

namespace {

// The two text views; "constructed" between start-up and shutdown (they hold no resources
// before their first Show).
HtmlView startView;    // text area of the start dialog
HtmlView licenseView;  // text area of the licence dialog

// "sfxcmd" for the programs the installer starts: the command line without its password.
void PublishCommandLine(const char* commandLine) {
  int size = lstrlenA(commandLine) + 1;
  char* published = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size_t(size)));
  if (published == nullptr) return;
  CommandLineWithoutPasswords(commandLine, published, size);
  SetEnvironmentVariableA("sfxcmd", published);
  HeapFree(GetProcessHeap(), 0, published);
}

void StartUp() {
  if (systemLibs.OleInitialize) systemLibs.OleInitialize(nullptr);
  const char* commandLine = GetCommandLineA();
  if (commandLine) {
    ParseSwitches(commandLine, sfxState);
    PublishCommandLine(commandLine);
  }
  DWORD got = GetModuleFileNameA(nullptr, sfxState.moduleName, kSfxNameSize);
  if (got >= DWORD(kSfxNameSize)) sfxState.moduleName[kSfxNameSize - 1] = 0;
  SetEnvironmentVariableA("sfxname", sfxState.moduleName);
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    got = GetModuleFileNameW(nullptr, sfxState.moduleWideName, kSfxNameSize);
    if (got >= DWORD(kSfxNameSize)) sfxState.moduleWideName[kSfxNameSize - 1] = 0;
  }
  HINSTANCE module = GetModuleHandleA(nullptr);
  sfxState.appIcon = LoadIconA(module, MAKEINTRESOURCEA(IDI_APP));
  sfxState.appBitmap = LoadBitmapA(module, MAKEINTRESOURCEA(IDB_PICTURE));
  InitUiLibs();
  MessageCatalog::Load(sfxState.moduleName);
  // An appended catalog translates the Chinese texts, so it wins over the user's language.
  SetTextLanguage(MessageCatalog::Text() != nullptr ? TextLanguage::Chinese : UserTextLanguage());
}

[[noreturn]] void ShutDown() {
  sfxState.startDialog = nullptr;
  startView.Close();
  licenseView.Close();
  FreeUiLibs();
  if (sfxState.tempMode) RemoveTempFolder();
  SecureZeroMemory(sfxState.typedPassword, sizeof(sfxState.typedPassword));
  SecureZeroMemory(sfxState.switchPassword, sizeof(sfxState.switchPassword));
  if (sfxState.scriptLength > 0 && sfxState.scriptText)
    HeapFree(GetProcessHeap(), 0, sfxState.scriptText);
  if (sfxState.appBitmap) DeleteObject(static_cast<HGDIOBJ>(sfxState.appBitmap));
  if (CoreExitCode() == 0 && sfxState.cancelState != 0) CoreSetCode(255);
  sfxState.cancelState = 2;
  if (sfxState.elevatedProcess) WaitForProcess(static_cast<HANDLE>(sfxState.elevatedProcess));
  if (systemLibs.OleUninitialize) systemLibs.OleUninitialize();
  ExitProcess(UINT(CoreExitCode()));
}

}  // namespace

HtmlView& StartView() { return startView; }
HtmlView& LicenseView() { return licenseView; }

void PumpMessage() {
  MSG msg;
  if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

void WaitForProcess(HANDLE process) {
  // Messages are taken out of the queue but not dispatched: no dialog procedure runs meanwhile.
  while (WaitForSingleObject(process, 10) == WAIT_TIMEOUT) {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
  }
}

void SfxMain() {
  StartUp();
  InstallScriptHost();
  InstallFrontEnd();
  // No dialog (no window station or display): nothing can have run, which is no success.
  if (DialogBoxParamA(GetModuleHandleA(nullptr), "STARTDLG", nullptr, StartDialogProc, 0) == -1 &&
      CoreExitCode() == 0)
    CoreSetCode(2);
  ShutDown();
}
