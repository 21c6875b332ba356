// The module's install log: the file it goes to (-log=FILE, or the installer's name with ".log"
// in the temporary folder), appended to and closed again for every line so that the elevated
// copy can add its lines to the same file, and the events the front end logs. Texts are UTF-8,
// as everywhere in the front end; the core hands its names over in UTF-8 as well.
#include <windows.h>

#include "platform/long_path_win32.h"
#include "sfx/core_bridge_win32.h"
#include "sfx/install_log.h"
#include "sfx/sfx_win32.h"
#include "sfx/switches.h"
#include "sfx/wide_text_win32.h"
#include "texts/message_ids.h"

namespace {

wchar_t logPath[kSfxNameSize];  // full path of the log file; empty until one is chosen

class FileLogSink : public LogSink {
 public:
  bool Append(const char* bytes, size_t size) override {
    HANDLE file = CreateFileW(SystemPath(logPath), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes, DWORD(size), &written, nullptr) && written == size;
    return CloseHandle(file) && ok;
  }
  LogTime Now() override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
  }
};

FileLogSink fileSink;
bool failureToReport = false;  // the log failed before the start dialog could show it

// The default log: the installer's file name, its extension replaced by ".log", in %TEMP%.
bool DefaultLogPath(wchar_t* out) {
  wchar_t module[kSfxNameSize];
  DWORD got = GetModuleFileNameW(nullptr, module, kSfxNameSize);
  if (got == 0 || got >= DWORD(kSfxNameSize)) return false;
  const wchar_t* name = module;
  for (const wchar_t* p = module; *p; ++p)
    if (*p == L'\\' || *p == L'/' || *p == L':') name = p + 1;
  wchar_t* dot = nullptr;
  for (wchar_t* p = const_cast<wchar_t*>(name); *p; ++p)
    if (*p == L'.') dot = p;
  if (dot) *dot = 0;
  got = GetTempPathW(kSfxNameSize, out);
  if (got == 0 || got >= DWORD(kSfxNameSize)) return false;
  return lstrlenW(out) + lstrlenW(name) + 5 < kSfxNameSize && lstrcatW(out, name) && lstrcatW(out, L".log");
}

bool ChooseLogPath(wchar_t* out) {
  if (!sfxState.logSwitchFile[0]) return DefaultLogPath(out);
  WideText given(sfxState.logSwitchFile);
  // A full path, so that the elevated copy, which starts in another folder, finds the same file.
  DWORD got = GetFullPathNameW(given, kSfxNameSize, out, nullptr);
  return got > 0 && got < DWORD(kSfxNameSize);
}

void ReportLogFailure() {
  if (!StartDialogExists()) {
    failureToReport = true;
    return;
  }
  char name[kSfxNameSize];
  if (logPath[0]) {
    WideToFrontEnd(logPath, name, sizeof name);
  } else {
    CopyBounded(name, sfxState.logSwitchFile, kSfxNameSize);
  }
  ShowInfoLine(CoreMessage(kMsgLogCannotWrite), name);
}

}  // namespace

void StartInstallLog(const char* commandLine) {
  if (!sfxState.logRequested) return;
  if (!ChooseLogPath(logPath)) {
    failureToReport = true;
    return;
  }
  installLog.Start(&fileSink, ReportLogFailure);
  char module[kSfxNameSize];
  WideToFrontEnd(sfxState.moduleWideName, module, sizeof module);
  LogMessage(kMsgLogInstaller, module);
  char shown[kSfxNameSize];
  CommandLineWithoutPasswords(commandLine, shown, sizeof shown);
  LogMessage(kMsgLogCommandLine, shown);
}

const wchar_t* InstallLogPath() { return installLog.Active() ? logPath : nullptr; }

void ReportPendingLogFailure() {
  if (!failureToReport) return;
  failureToReport = false;
  ReportLogFailure();
}

void LogMessage(int id, const char* argument) {
  if (installLog.Active()) installLog.Event(CoreMessage(id), argument ? argument : "");
}

void LogMessageCode(int id, int code) {
  char number[16];
  wsprintfA(number, "%d", code);
  LogMessage(id, number);
}
