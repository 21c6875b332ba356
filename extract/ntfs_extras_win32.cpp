// NTFS security descriptors and alternate data streams on Win32.
#include <windows.h>

#include <cstring>

#include "archive/archive.h"
#include "extract/extract_options.h"
#include "extract/ntfs_extras.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/long_path_win32.h"
#include "run/error_state.h"
#include "texts/load_message.h"

namespace {

// Restores the NTFS extras of an extracted file from the subheader the archive currently holds.
// ApplyExtraInfo picks the handler by subheader name: one unpacks a security descriptor into
// memory and sets it on the file, the other unpacks straight into a named stream of it. The host
// file must already exist under the given name. Failures surface through ErrorState, not a return
// value.
bool privilegesTried = false;  // EnablePrivileges runs once per process
bool saclAllowed = false;      // the security privilege was enabled: the SACL may be set

bool EnablePrivilege(HANDLE token, const char* name) {
  TOKEN_PRIVILEGES privileges;
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid)) return false;
  // AdjustTokenPrivileges succeeds even when the token lacks the privilege; only the last error
  // then tells that nothing was enabled.
  return AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
         GetLastError() == ERROR_SUCCESS;
}

void EnablePrivileges() {
  if (privilegesTried) return;
  privilegesTried = true;
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
  saclAllowed = EnablePrivilege(token, "SeSecurityPrivilege");
  EnablePrivilege(token, "SeRestorePrivilege");
  CloseHandle(token);
}

void ApplySecurity(Archive& archive, const char* name, const wchar_t* wideName) {
  if (NtMajorVersion() == 0) return;
  ByteArray descriptor;
  if (!archive.UnpackSubheaderData(&descriptor, nullptr)) return;
  EnablePrivileges();
  SECURITY_INFORMATION parts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (saclAllowed) parts |= SACL_SECURITY_INFORMATION;
  auto* sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(descriptor.Data());
  SystemPath path(name, wideName);
  BOOL ok = path.UseWide() ? SetFileSecurityW(path, parts, sd) : SetFileSecurityA(name, parts, sd);
  if (!ok) {
    ErrorState::Report(kMsgSecurityNotApplied, name, wideName);
    ErrorState::SetCode(kExitWarning);
  }
}

void ApplyStream(Archive& archive, const char* name, const wchar_t* wideName) {
  if (NtMajorVersion() == 0) return;
  wchar_t streamPath[kStreamPathSize];
  const ByteArray& streamName = archive.subHeader.extraData;
  // The name is checked before the host is touched, so a rejected one leaves its attributes and
  // times unchanged.
  if (!BuildStreamPath(name, wideName, streamName.Data(), streamName.Size(), streamPath)) {
    ErrorState::SetCode(kExitCrc);
    return;
  }
  FindData host;
  // Taken before the stream is written, because that write changes the host's times and a
  // read-only host refuses it.
  bool hostFound = DirScanner::FastFind(name, wideName, &host);
  if (hostFound && (host.Attributes & kAttrReadOnly))
    SetFileAttr(name, wideName, host.Attributes & ~kAttrReadOnly);

  char narrowPath[kNameSize];
  if (!WideToAnsi(streamPath, narrowPath, sizeof narrowPath)) narrowPath[0] = 0;
  File stream;
  if (stream.CreateOrReport(narrowPath, streamPath, true) &&
      archive.UnpackSubheaderData(nullptr, &stream))
    stream.Close();

  if (hostFound) {
    File hostFile;
    if (hostFile.Open(name, wideName, true, true)) {
      // FILETIME takes the low half first: 0x01D9000012345678 becomes {0x12345678, 0x01D90000}.
      FILETIME created = {static_cast<DWORD>(host.RawCreationTime),
                          static_cast<DWORD>(host.RawCreationTime >> 32)};
      FILETIME accessed = {static_cast<DWORD>(host.RawAccessTime),
                           static_cast<DWORD>(host.RawAccessTime >> 32)};
      FILETIME modified = {static_cast<DWORD>(host.RawModificationTime),
                           static_cast<DWORD>(host.RawModificationTime >> 32)};
      SetFileTime(reinterpret_cast<HANDLE>(hostFile.Handle), &created, &accessed, &modified);
      hostFile.Close();
    }
    // Attributes go back last, since a restored read-only flag would block the open for writing
    // above.
    SetFileAttr(name, wideName, host.Attributes);
  }
}

}  // namespace

void ApplyExtraInfo(Archive& archive, const ExtractOptions& options, const char* name,
                    const wchar_t* wideName) {
  // With restoreSecurity off, a security subheader also fails the stream comparison and is
  // ignored.
  if (options.restoreSecurity && std::strcmp(archive.subHeader.name, kSubSecurity) == 0)
    ApplySecurity(archive, name, wideName);
  else if (std::strcmp(archive.subHeader.name, kSubStream) == 0)
    ApplyStream(archive, name, wideName);
}
