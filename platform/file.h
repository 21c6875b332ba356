// File: the one class through which the system reads and writes files. It keeps the narrow
// (ANSI) and the UTF-16 name, works with 64-bit positions, and reports failures through the
// installed FileErrorReporter (platform/file_errors.h: the run's error state). Every open file
// sits in a process-wide table of 256 slots so that the fatal exit can close them all and
// delete output files still being written.
#ifndef KEX_PLATFORM_FILE_H
#define KEX_PLATFORM_FILE_H

#include <cstdint>

#include "platform/charset.h"
#include "platform/file_time.h"

// An operating-system file handle (a Win32 HANDLE, or a POSIX descriptor).
using FileHandle = intptr_t;
constexpr FileHandle kInvalidFileHandle = -1;

// Move methods of File::Seek, with the values of FILE_BEGIN, FILE_CURRENT and FILE_END.
enum SeekMethod : int { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

constexpr int kOpenFileTableSize = 256;

class File {
 public:
  File();
  virtual ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file (either name may be null).
  bool Open(const char* name, const wchar_t* wideName, bool update = false,
            bool shareWrite = false);
  // Open for reading; on failure reports message 109 (not fatal).
  bool OpenOrReport(const char* name, const wchar_t* wideName);
  // Creates or truncates. The names are kept also when it fails.
  bool Create(const char* name, const wchar_t* wideName, bool shareRead = false);
  // Creates a file that does not exist yet; false, with nothing changed, when the name is taken
  // (or on any other failure). Sets CreatedNew.
  bool CreateNew(const char* name, const wchar_t* wideName, bool shareRead = false);
  // Create; on failure sets exit code 9 and reports message 110 (not fatal).
  bool CreateOrReport(const char* name, const wchar_t* wideName, bool shareRead = false);
  bool Close();
  // Closes if open, then deletes the file by its names.
  bool Delete();

  // Bytes read, 0 at the end, -1 on a failure not handled by the error state.
  int32_t Read(void* buffer, int32_t count);
  int32_t ReadOnce(void* buffer, int32_t count);
  // One byte; 0 when nothing could be read.
  uint8_t ReadByte();
  // Writes the whole buffer; a failure offers Retry/Cancel while HandleErrors is set.
  void Write(const void* buffer, uint32_t count);

  bool Seek(int64_t position, SeekMethod method);
  bool SeekRaw(int64_t position, SeekMethod method);
  int64_t Tell();
  int64_t Length();
  bool Preallocate(int64_t length);
  bool Truncate();
  // Each time is used when not null and set (Year not 0).
  bool SetTimes(const FileTime* modification, const FileTime* creation, const FileTime* access);
  // Skips the call when the file was made by CreateNew and already has `attributes`.
  bool SetAttributes(uint32_t attributes);
  bool IsDevice();
  bool IsOpen() const { return Handle != kInvalidFileHandle; }

  // Closes every registered file (deleting created ones); false if any close failed.
  static bool CloseAll();
  // The registered file in `slot` (0..255), or null.
  static File* RegisteredFile(int slot);

  FileHandle Handle;       // kInvalidFileHandle when no file is open
  bool NewFile;            // opened by Create (decides deletion at destruction / CloseAll)
  bool CreatedNew;         // opened by CreateNew: nothing else had the name before
  bool HandleErrors;       // failures go to the FileErrorReporter; cleared by CloseAll only
  bool OpenShared;         // widens the share mode of Open and Create
  char Name[kNameSize];    // ANSI name as given, or converted from WideName
  wchar_t WideName[kNameSize];  // UTF-16 name as given; empty when only a narrow name was given
  int32_t CloseCount;      // incremented by every Close, also when nothing was open

 private:
  void StoreNames(const char* name, const wchar_t* wideName);
  void Register();
  void Unregister();
};

// Major version on the NT family, 0 on the other Windows family. Natively a fixed non-zero value,
// so wide names are used wherever they are given.
int NtMajorVersion();
// Test seam: forces the value NtMajorVersion returns (-1 restores the real one).
void SetNtMajorVersionForTest(int version);

// True when a call should use the wide name: NtMajorVersion non-zero and a non-empty wide name.
inline bool UseWideName(const wchar_t* wideName) {
  return NtMajorVersion() != 0 && wideName != nullptr && wideName[0] != 0;
}

#endif
