// The module's process entry: start-up, the modal start dialog that runs everything, and the
// shutdown order that ends the process with the error state's exit code.
#include <windows.h>

#include <cstring>

#include "htmlview/html_view.h"
#include "platform/system_libs_win32.h"
#include "resource_ids.h"
#include "sfx/core_bridge_win32.h"
#include "sfx/dpi_scale.h"
#include "sfx/sfx_win32.h"
#include "sfx/switches.h"
#include "sfx/wide_text_win32.h"
#include "texts/load_message.h"
#include "texts/message_catalog.h"
#include "texts/message_ids.h"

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
  SetEnvironmentVariableW(L"sfxcmd", WideText(published));
  HeapFree(GetProcessHeap(), 0, published);
}

// The command line in UTF-8 (a heap text, or null), read wide so that every name survives.
char* CommandLineText() {
  const wchar_t* wide = GetCommandLineW();
  if (wide == nullptr) return nullptr;
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  char* text = bytes > 0 ? static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size_t(bytes))) : nullptr;
  if (text && WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, bytes, nullptr, nullptr) <= 0) text[0] = 0;
  return text;
}

}  // namespace

// The picture at a DPI: the dialogs grow with the DPI (their units follow the font), the bitmap
// would not. Drawn with halftone filtering, which averages the source pixels instead of
// dropping or doubling them; at 96 DPI and below the bitmap stays as it is.
HBITMAP LoadScaledPicture(HINSTANCE module, int dpi) {
  HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(IDB_PICTURE));
  HDC screen = GetDC(nullptr);
  BITMAP info;
  if (!bitmap || dpi <= kBaseDpi || !GetObjectW(bitmap, sizeof info, &info)) {
    if (screen) ReleaseDC(nullptr, screen);
    return bitmap;
  }
  int width = ScaleForDpi(info.bmWidth, dpi), height = ScaleForDpi(info.bmHeight, dpi);
  HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
  HBITMAP scaled = CreateCompatibleBitmap(screen, width, height);
  bool drawn = false;
  if (from && to && scaled) {
    HGDIOBJ oldFrom = SelectObject(from, bitmap), oldTo = SelectObject(to, scaled);
    SetStretchBltMode(to, HALFTONE);
    SetBrushOrgEx(to, 0, 0, nullptr);
    drawn = StretchBlt(to, 0, 0, width, height, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY) != 0;
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
  }
  if (from) DeleteDC(from);
  if (to) DeleteDC(to);
  ReleaseDC(nullptr, screen);
  if (!drawn) {
    if (scaled) DeleteObject(scaled);
    return bitmap;
  }
  DeleteObject(bitmap);
  return scaled;
}

void DpiPicture::Redraw(HWND dialog, int id, int dpi) {
  HBITMAP picture = LoadScaledPicture(GetModuleHandleW(nullptr), dpi);
  if (!picture) return;
  HANDLE previous = HANDLE(SendDlgItemMessageW(dialog, id, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(picture)));
  // The control hands back a copy it made of a bitmap with alpha.
  if (previous && previous != drawn && previous != sfxState.appBitmap) DeleteObject(previous);
  if (drawn) DeleteObject(drawn);
  drawn = picture;
}

void DpiPicture::Release(HWND dialog, int id) {
  if (!drawn) return;
  HANDLE previous = HANDLE(SendDlgItemMessageW(dialog, id, STM_SETIMAGE, IMAGE_BITMAP, 0));
  if (previous && previous != drawn && previous != sfxState.appBitmap) DeleteObject(previous);
  DeleteObject(drawn);
  drawn = nullptr;
}

namespace {

void StartUp() {
  UseFrontEndLeadBytes();
  if (systemLibs.OleInitialize) systemLibs.OleInitialize(nullptr);
  char* commandLine = CommandLineText();
  if (commandLine) {
    ParseSwitches(commandLine, sfxState);
    ReceiveHandedOverPassword();
    PublishCommandLine(commandLine);
  }
  DWORD got = GetModuleFileNameW(nullptr, sfxState.moduleWideName, kSfxNameSize);
  if (got >= DWORD(kSfxNameSize)) sfxState.moduleWideName[kSfxNameSize - 1] = 0;
  if (got == 0) sfxState.moduleWideName[0] = 0;
  SetEnvironmentVariableW(L"sfxname", sfxState.moduleWideName);
  // The core's messages name the file in the ANSI code page.
  if (!WideCharToMultiByte(CP_ACP, 0, sfxState.moduleWideName, -1, sfxState.moduleName, kSfxNameSize, nullptr,
                           nullptr))
    sfxState.moduleName[0] = 0;
  HINSTANCE module = GetModuleHandleW(nullptr);
  sfxState.appIcon = LoadIconW(module, MAKEINTRESOURCEW(IDI_APP));
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kBaseDpi;
  if (screen) ReleaseDC(nullptr, screen);
  sfxState.appBitmap = LoadScaledPicture(module, dpi);
  InitUiLibs();
  MessageCatalog::Load(sfxState.moduleWideName);
  // An appended catalog translates the Chinese texts, so it wins over the user's language.
  SetTextLanguage(MessageCatalog::Text() != nullptr ? TextLanguage::Chinese : UserTextLanguage());
  // The log's lines are in the run's language: it starts once the texts are chosen.
  StartInstallLog(commandLine ? commandLine : "");
  if (commandLine) HeapFree(GetProcessHeap(), 0, commandLine);
}

[[noreturn]] void ShutDown() {
  sfxState.startDialog = nullptr;
  ReleaseUi();
  if (sfxState.tempMode) RemoveTempFolder();
  SecureZeroMemory(sfxState.typedPassword, sizeof(sfxState.typedPassword));
  SecureZeroMemory(sfxState.switchPassword, sizeof(sfxState.switchPassword));
  if (sfxState.scriptLength > 0 && sfxState.scriptText)
    HeapFree(GetProcessHeap(), 0, sfxState.scriptText);
  if (sfxState.appBitmap) DeleteObject(static_cast<HGDIOBJ>(sfxState.appBitmap));
  if (CoreExitCode() == 0 && sfxState.cancelState != 0) CoreSetCode(255);
  sfxState.cancelState = 2;
  int code = CoreExitCode();
  if (sfxState.elevatedProcess) code = WaitForElevatedCopy(static_cast<HANDLE>(sfxState.elevatedProcess));
  LogMessageCode(kMsgLogExitCode, code);
  if (systemLibs.OleUninitialize) systemLibs.OleUninitialize();
  ExitProcess(UINT(code));
}

}  // namespace

HtmlView& StartView() { return startView; }

void ReleaseUi() {
  // The views are destroyed, not only closed: their control, site and OLE initialisation go.
  startView.Destroy();
  licenseView.Destroy();
  FreeUiLibs();
}
HtmlView& LicenseView() { return licenseView; }

void WaitForProcess(HANDLE process) {
  // Messages are taken out of the queue but not dispatched: no dialog procedure runs meanwhile.
  while (WaitForSingleObject(process, 10) == WAIT_TIMEOUT) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
  }
}

namespace {

// The start dialog, modal. In silent mode 1 the whole run happens inside its initialisation and
// a clean run ends it there; the template then goes without WS_VISIBLE, so the window is never
// mapped (the system shows a visible template once the initialisation returns, and hiding it
// again waits for the window manager: 2 s under Wine). A run with errors shows it itself.
INT_PTR RunStartDialog() {
  HINSTANCE module = GetModuleHandleW(nullptr);
  HRSRC found = sfxState.silentMode == 1 ? FindResourceW(module, L"STARTDLG", MAKEINTRESOURCEW(5)) : nullptr;  // RT_DIALOG
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  DWORD size = found ? SizeofResource(module, found) : 0;
  void* copy = data && size >= 16 ? HeapAlloc(GetProcessHeap(), 0, size) : nullptr;
  if (!copy) return DialogBoxParamW(module, L"STARTDLG", nullptr, StartDialogProc, 0);
  std::memcpy(copy, data, size);
  // A DLGTEMPLATEEX (0xFFFF after its version word) holds the style at byte 12, a DLGTEMPLATE
  // at byte 0.
  BYTE* bytes = static_cast<BYTE*>(copy);
  bool extended = bytes[2] == 0xFF && bytes[3] == 0xFF;
  DWORD style;
  std::memcpy(&style, bytes + (extended ? 12 : 0), 4);
  style &= ~DWORD(WS_VISIBLE);
  std::memcpy(bytes + (extended ? 12 : 0), &style, 4);
  INT_PTR result =
      DialogBoxIndirectParamW(module, static_cast<LPCDLGTEMPLATEW>(copy), nullptr, StartDialogProc, 0);
  HeapFree(GetProcessHeap(), 0, copy);
  return result;
}

}  // namespace

void SfxMain() {
  StartUp();
  InstallScriptHost();
  InstallFrontEnd();
  // No dialog (no window station or display): nothing can have run, which is no success.
  if (RunStartDialog() == -1 &&
      CoreExitCode() == 0)
    CoreSetCode(2);
  ShutDown();
}
