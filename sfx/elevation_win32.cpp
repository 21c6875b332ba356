// The elevated relaunch: the copy started with "runas", the password handed to it over a named
// pipe that only the current user may open and that serves only the process it started, paths
// on mapped drives passed in their UNC form, and the wait for the copy's exit code.
#include <windows.h>
#include <winnetwk.h>

#include "sfx/core_bridge_win32.h"
#include "sfx/elevation.h"
#include "sfx/install_log.h"
#include "sfx/sfx_win32.h"
#include "platform/system_libs_win32.h"
#include "sfx/wide_text_win32.h"
#include "texts/message_ids.h"

namespace {

constexpr DWORD kElevatedIdleWait = 10000;  // ms for the elevated copy to become idle
constexpr DWORD kHandOverWait = 60000;      // ms for the copy to connect (it does so at start-up)
constexpr DWORD kConnectWait = 10000;       // ms the copy waits for a busy pipe
constexpr int kNameBytes = 16;              // random bytes in a pipe name: 128 bits, 32 hex digits
constexpr int kParameterSize = 4 * kSfxNameSize;
constexpr int kHandOverHeader = 2;          // the password's length before its UTF-8 bytes

const wchar_t kPipePrefix[] = L"\\\\.\\pipe\\";

bool WNetResolver(const wchar_t* path, wchar_t* out, int size) {
  using GetUniversalName = DWORD(WINAPI*)(const wchar_t*, DWORD, void*, DWORD*);
  static GetUniversalName getUniversalName = nullptr;
  static bool looked = false;
  if (!looked) {
    looked = true;
    HMODULE mpr = LoadSystemLibrary("mpr.dll");
    if (mpr)
      getUniversalName = reinterpret_cast<GetUniversalName>(
          reinterpret_cast<void*>(GetProcAddress(mpr, "WNetGetUniversalNameW")));
  }
  if (!getUniversalName) return false;
  union {
    UNIVERSAL_NAME_INFOW info;
    BYTE bytes[sizeof(UNIVERSAL_NAME_INFOW) + 2 * kSfxNameSize * sizeof(wchar_t)];
  } buffer;
  DWORD bytes = sizeof buffer;
  if (getUniversalName(path, UNIVERSAL_NAME_INFO_LEVEL, &buffer, &bytes) != NO_ERROR ||
      !buffer.info.lpUniversalName || lstrlenW(buffer.info.lpUniversalName) + 1 > size)
    return false;
  lstrcpyW(out, buffer.info.lpUniversalName);
  return true;
}

bool RandomPipeName(wchar_t* out) {
  HCRYPTPROV provider;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return false;
  BYTE random[kNameBytes];
  bool ok = CryptGenRandom(provider, sizeof random, random) != 0;
  CryptReleaseContext(provider, 0);
  if (!ok) return false;
  lstrcpyW(out, L"kexsfx-");
  wchar_t* p = out + lstrlenW(out);
  for (BYTE b : random) {
    *p++ = L"0123456789abcdef"[b >> 4];
    *p++ = L"0123456789abcdef"[b & 15];
  }
  *p = 0;
  return true;
}

// A DACL with one entry: full access for the current user's SID. `storage` keeps the SID and
// the list alive while the descriptor is used.
struct UserOnlyDescriptor {
  SECURITY_DESCRIPTOR descriptor;
  BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  BYTE acl[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];

  bool Build() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD got = 0;
    bool ok = GetTokenInformation(token, TokenUser, user, sizeof user, &got) != 0;
    CloseHandle(token);
    if (!ok) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
    PACL list = reinterpret_cast<PACL>(acl);
    return InitializeAcl(list, sizeof acl, ACL_REVISION) && AddAccessAllowedAce(list, ACL_REVISION, GENERIC_ALL, sid) &&
           InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE);
  }
};

// The first process's end of the hand-over: one pipe instance, outbound, local clients only.
class PasswordPipe {
 public:
  ~PasswordPipe() { Close(); }
  bool Create() {
    UserOnlyDescriptor security;
    if (!security.Build() || !RandomPipeName(name)) return false;
    wchar_t path[64];
    lstrcpyW(path, kPipePrefix);
    lstrcatW(path, name);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), &security.descriptor, FALSE};
    pipe = CreateNamedPipeW(path, PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                            PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kHandOverHeader + kSfxPasswordSize, 0, 0,
                            &attributes);
    if (pipe == INVALID_HANDLE_VALUE) return false;
    connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return connected != nullptr;
  }
  // Waits for `process` to connect; any other client is disconnected unserved. Sends the
  // password once. False when the process ended or the wait ran out first.
  bool Serve(HANDLE process, const char* password);
  void Close() {
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
    if (connected) CloseHandle(connected);
    pipe = INVALID_HANDLE_VALUE;
    connected = nullptr;
  }
  const wchar_t* Name() const { return name; }

 private:
  bool WaitForClient(HANDLE process, DWORD deadline);

  HANDLE pipe = INVALID_HANDLE_VALUE;  // the server end
  HANDLE connected = nullptr;          // signalled when a client has connected
  wchar_t name[48] = L"";              // below \\.\pipe\, "kexsfx-" and 32 hex digits
};

bool PasswordPipe::WaitForClient(HANDLE process, DWORD deadline) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = connected;
  ResetEvent(connected);
  if (ConnectNamedPipe(pipe, &overlapped)) return true;
  DWORD error = GetLastError();
  if (error == ERROR_PIPE_CONNECTED) return true;
  if (error != ERROR_IO_PENDING) return false;
  HANDLE waits[2] = {connected, process};
  DWORD now = GetTickCount();
  DWORD left = int(deadline - now) > 0 ? deadline - now : 0;
  DWORD result = WaitForMultipleObjects(2, waits, FALSE, left);
  DWORD unused = 0;
  if (result == WAIT_OBJECT_0) return GetOverlappedResult(pipe, &overlapped, &unused, FALSE) != 0;
  // The copy ended or the wait ran out: the pending connect is cancelled before `overlapped`
  // goes out of scope.
  CancelIo(pipe);
  GetOverlappedResult(pipe, &overlapped, &unused, TRUE);
  return false;
}

bool PasswordPipe::Serve(HANDLE process, const char* password) {
  DWORD expected = GetProcessId(process);
  DWORD deadline = GetTickCount() + kHandOverWait;
  while (WaitForClient(process, deadline)) {
    ULONG client = 0;
    if (expected != 0 && GetNamedPipeClientProcessId(pipe, &client) && client == expected) {
      // The length in two bytes, low byte first, then the UTF-8 bytes.
      BYTE message[kHandOverHeader + kSfxPasswordSize];
      int length = lstrlenA(password);
      if (length > kSfxPasswordSize - 1) length = kSfxPasswordSize - 1;
      message[0] = BYTE(length);
      message[1] = BYTE(length >> 8);
      CopyMemory(message + kHandOverHeader, password, length);
      DWORD written = 0;
      OVERLAPPED overlapped{};
      overlapped.hEvent = connected;
      bool ok = WriteFile(pipe, message, DWORD(length + kHandOverHeader), &written, &overlapped) ||
                (GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(pipe, &overlapped, &written, TRUE));
      SecureZeroMemory(message, sizeof message);
      ok = ok && written == DWORD(length + kHandOverHeader);
      if (ok) FlushFileBuffers(pipe);
      DisconnectNamedPipe(pipe);
      return ok;
    }
    DisconnectNamedPipe(pipe);  // not the copy we started: it learns nothing
    LogMessage(kMsgLogPipeIntruder, nullptr);
  }
  return false;
}

}  // namespace

bool RelaunchElevated(HWND dialog, const wchar_t* program, const char* destination) {
  if (!systemLibs.ShellExecuteExW) return false;
  wchar_t universalProgram[kSfxNameSize];
  WideText wideDestination(destination), setupParams(sfxState.switchSetupParams);
  PasswordPipe pipe;
  bool handOver = sfxState.switchPassword[0] != 0 && pipe.Create();
  ElevatedLaunch launch{wideDestination, setupParams, InstallLogPath(), handOver ? pipe.Name() : nullptr,
                        sfxState.quietMode};
  wchar_t parameters[kParameterSize];
  if (!BuildElevatedParameters(launch, WNetResolver, parameters, kParameterSize)) return false;
  ToUniversalPath(program, WNetResolver, universalProgram, kSfxNameSize);
  char shown[kSfxNameSize];
  WideToFrontEnd(universalProgram, shown, sizeof shown);
  LogMessage(kMsgLogElevating, shown);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = dialog;
  info.lpVerb = L"runas";
  info.lpFile = universalProgram;
  info.lpParameters = parameters;
  info.lpDirectory = L".";
  info.nShow = SW_SHOWNORMAL;
  if (!systemLibs.ShellExecuteExW(&info) || !info.hProcess) {
    LogMessage(kMsgLogElevationFailed, nullptr);
    return false;
  }
  if (handOver && pipe.Serve(info.hProcess, sfxState.switchPassword)) LogMessage(kMsgLogPasswordHandedOver, nullptr);
  pipe.Close();
  WaitForInputIdle(info.hProcess, kElevatedIdleWait);
  Sleep(500);
  sfxState.elevatedProcess = info.hProcess;
  return true;
}

int WaitForElevatedCopy(HANDLE process) {
  WaitForProcess(process);
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return CoreExitCode();
  LogMessageCode(kMsgLogElevatedExit, int(code));
  return int(code);
}

void ReceiveHandedOverPassword() {
  if (!sfxState.elevatedRun || !sfxState.handOverPipe[0]) return;
  wchar_t path[kSfxPipeNameSize + 16];
  lstrcpyW(path, kPipePrefix);
  lstrcatW(path, WideText(sfxState.handOverPipe));
  HANDLE pipe = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY && WaitNamedPipeW(path, kConnectWait))
    pipe = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return;
  BYTE message[kHandOverHeader + kSfxPasswordSize];
  DWORD got = 0, total = 0;
  while (total < sizeof message && ReadFile(pipe, message + total, DWORD(sizeof message - total), &got, nullptr) && got)
    total += got;
  CloseHandle(pipe);
  const DWORD length = total >= DWORD(kHandOverHeader) ? DWORD(message[0] | message[1] << 8) : 0;
  if (length > 0 && length < DWORD(kSfxPasswordSize) && total >= length + kHandOverHeader) {
    message[kHandOverHeader + length] = 0;  // within the buffer: length < kSfxPasswordSize
    CopyPasswordText(sfxState.switchPassword, kSfxPasswordSize, reinterpret_cast<const char*>(message + kHandOverHeader));
  }
  SecureZeroMemory(message, sizeof message);
}
