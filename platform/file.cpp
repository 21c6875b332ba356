// File: names, the open-file table, CloseCount, the seek rules and the error handling. The
// system calls are in file_backend (file_win32.cpp / file_posix.cpp).
#include "platform/file.h"

#include <cstring>

#include "platform/file_backend.h"
#include "platform/file_errors.h"
#include "platform/file_system.h"
#include "platform/strings.h"

namespace {

// Applies the rules for names, seeking, retries and failures on top of the backend's system calls,
// and tracks open files in a process-wide table. Open and Create store handle and names and
// register the object; Close takes it out again, and CloseAll walks the table. Read, write, seek
// and close failures reach the installed reporter only while HandleErrors is set. A file made by
// Create counts as unfinished until it is closed: the destructor and CloseAll delete it if it is
// still open.
File* openFileTable[kOpenFileTableSize];  // registered open files, first free slot first
int closeAllRunning = 0;                  // number of File::CloseAll calls in progress
int ntVersionOverride = -1;               // test seam; -1: ask the system

constexpr int32_t kDeviceReadChunk = 20000;  // retry size for devices and pipes

FileErrorReporter silentReporter;                  // reports nothing: failures are only returned
FileErrorReporter* fileErrorReporter = &silentReporter;  // the installed reporter

// The narrow name for a system call: the given one, or the ANSI conversion of the wide name.
const char* NarrowFor(const char* name, const wchar_t* wideName, char* buffer) {
  if (name != nullptr) return name;
  buffer[0] = 0;
  if (wideName != nullptr) WideToAnsi(wideName, buffer, kNameSize);
  return buffer;
}

}  // namespace

FileErrorReporter& CurrentFileErrorReporter() { return *fileErrorReporter; }

FileErrorReporter* SetFileErrorReporter(FileErrorReporter* reporter) {
  FileErrorReporter* previous = fileErrorReporter;
  fileErrorReporter = reporter != nullptr ? reporter : &silentReporter;
  // Null stands for the silent default, so the result can be passed back in later to restore the
  // previous state.
  return previous == &silentReporter ? nullptr : previous;
}

int NtMajorVersion() {
  if (ntVersionOverride >= 0) return ntVersionOverride;
  return file_backend::SystemNtMajorVersion();
}

void SetNtMajorVersionForTest(int version) { ntVersionOverride = version; }

File::File()
    : Handle(kInvalidFileHandle),
      NewFile(false),
      CreatedNew(false),
      HandleErrors(true),
      OpenShared(false),
      CloseCount(0) {
  Name[0] = 0;
  WideName[0] = 0;
}

File::~File() {
  if (Handle == kInvalidFileHandle) return;
  if (NewFile) {
    Delete();
  } else {
    Close();
  }
}

void File::StoreNames(const char* name, const wchar_t* wideName) {
  CopyBounded(WideName, wideName != nullptr ? wideName : L"", kNameSize);
  if (name != nullptr) {
    CopyBounded(Name, name, kNameSize);
  } else if (wideName == nullptr || !WideToAnsi(wideName, Name, kNameSize)) {
    Name[0] = 0;
  }
}

void File::Register() {
  for (File*& slot : openFileTable) {
    if (slot == nullptr) {
      slot = this;
      return;
    }
  }
}

void File::Unregister() {
  for (File*& slot : openFileTable) {
    if (slot == this) slot = nullptr;
  }
}

File* File::RegisteredFile(int slot) {
  return slot >= 0 && slot < kOpenFileTableSize ? openFileTable[slot] : nullptr;
}

bool File::Open(const char* name, const wchar_t* wideName, bool update, bool shareWrite) {
  char converted[kNameSize];
  FileHandle handle = file_backend::OpenExisting(NarrowFor(name, wideName, converted), wideName,
                                                 update, shareWrite || OpenShared);
  NewFile = false;
  CreatedNew = false;
  if (handle == kInvalidFileHandle) return false;
  Handle = handle;
  StoreNames(name, wideName);
  Register();
  return true;
}

bool File::OpenOrReport(const char* name, const wchar_t* wideName) {
  if (Open(name, wideName, false, false)) return true;
  char converted[kNameSize];
  CurrentFileErrorReporter().CannotOpen(NarrowFor(name, wideName, converted), wideName);
  return false;
}

bool File::Create(const char* name, const wchar_t* wideName, bool shareRead) {
  char converted[kNameSize];
  Handle = file_backend::CreateAlways(NarrowFor(name, wideName, converted), wideName,
                                      shareRead || OpenShared);
  NewFile = true;
  CreatedNew = false;
  StoreNames(name, wideName);
  if (Handle == kInvalidFileHandle) return false;
  Register();
  return true;
}

bool File::CreateNew(const char* name, const wchar_t* wideName, bool shareRead) {
  char converted[kNameSize];
  FileHandle handle = file_backend::CreateNew(NarrowFor(name, wideName, converted), wideName,
                                              shareRead || OpenShared);
  if (handle == kInvalidFileHandle) return false;
  Handle = handle;
  NewFile = true;
  CreatedNew = true;
  StoreNames(name, wideName);
  Register();
  return true;
}

bool File::CreateOrReport(const char* name, const wchar_t* wideName, bool shareRead) {
  if (Create(name, wideName, shareRead)) return true;
  CurrentFileErrorReporter().CannotCreate(Name, WideName);
  return false;
}

bool File::Close() {
  bool ok = true;
  if (Handle != kInvalidFileHandle) {
    ok = file_backend::Close(Handle);
    if (ok || closeAllRunning == 0) Unregister();
    Handle = kInvalidFileHandle;
    if (!ok && HandleErrors) CurrentFileErrorReporter().CloseFailed(Name, WideName);
  }
  CloseCount++;
  return ok;
}

bool File::Delete() {
  // Closed first because Windows does not delete a file held open without delete sharing. The
  // result is that of the deletion alone; a failed close does not show in it.
  if (Handle != kInvalidFileHandle) Close();
  return DeleteFileByName(Name, WideName);
}

int32_t File::ReadOnce(void* buffer, int32_t count) {
  if (count < 0) return -1;
  uint32_t done = 0;
  if (file_backend::Read(Handle, buffer, uint32_t(count), &done)) return int32_t(done);
  // A device or pipe can refuse a large request, so one smaller try follows: a failed read of
  // 65536 bytes is repeated with 20000. The caller may get fewer bytes than asked for and must go
  // on by the returned count.
  if (IsDevice() && count > kDeviceReadChunk) {
    if (file_backend::Read(Handle, buffer, kDeviceReadChunk, &done)) return int32_t(done);
  }
  return -1;
}

int32_t File::Read(void* buffer, int32_t count) {
  for (;;) {
    int32_t done = ReadOnce(buffer, count);
    if (done != -1) return done;
    if (!HandleErrors) return -1;
    if (!CurrentFileErrorReporter().OfferReadRetry(Name, WideName)) break;
  }
  CurrentFileErrorReporter().ReadFailed(Name, WideName);
  return -1;
}

uint8_t File::ReadByte() {
  uint8_t byte = 0;
  Read(&byte, 1);
  return byte;
}

void File::Write(const void* buffer, uint32_t count) {
  if (count == 0) return;
  for (;;) {
    uint32_t done = 0;
    bool ok = file_backend::Write(Handle, buffer, count, &done);
    if (ok || !HandleErrors) return;
    if (!CurrentFileErrorReporter().OfferWriteRetry(Name, WideName)) break;
    // Write the whole buffer again at its place.
    if (done > 0 && done < count) Seek(Tell() - int64_t(done), kSeekBegin);
  }
  CurrentFileErrorReporter().WriteFailed(Name, WideName);
}

bool File::SeekRaw(int64_t position, SeekMethod method) {
  if (Handle == kInvalidFileHandle) return true;
  // A negative offset from the pointer or the end becomes an absolute position: -10 from the end
  // of a 100-byte file is 90 from the start. Length itself seeks with offset 0, which skips this
  // branch; otherwise the two would call each other without end.
  if (position < 0 && method != kSeekBegin) {
    position += method == kSeekCurrent ? Tell() : Length();
    method = kSeekBegin;
  }
  int64_t now;
  return file_backend::SetPointer(Handle, position, method, &now);
}

bool File::Seek(int64_t position, SeekMethod method) {
  bool ok = SeekRaw(position, method);
  if (!ok && HandleErrors) CurrentFileErrorReporter().SeekFailed(Name, WideName);
  return ok;
}

int64_t File::Tell() {
  int64_t position;
  if (file_backend::SetPointer(Handle, 0, kSeekCurrent, &position)) return position;
  if (HandleErrors) CurrentFileErrorReporter().SeekFailed(Name, WideName);
  return -1;
}

int64_t File::Length() {
  int64_t saved = Tell();
  // Tell and Seek can run the reporter, which may close this file; a changed CloseCount shows that
  // the saved position no longer applies.
  int32_t savedCloseCount = CloseCount;
  Seek(0, kSeekEnd);
  int64_t length = Tell();
  // Back to the saved position unless the file was closed in between.
  if (saved >= 0 && CloseCount == savedCloseCount) Seek(saved, kSeekBegin);
  return length;
}

bool File::Preallocate(int64_t length) {
  // Truncate sets the end at the pointer, so the pointer must reach `length` first. SeekRaw
  // returns a failure here without telling the reporter.
  if (!SeekRaw(length, kSeekBegin)) return false;
  Truncate();
  return Seek(0, kSeekBegin);
}

bool File::Truncate() { return file_backend::SetEnd(Handle); }

bool File::SetTimes(const FileTime* modification, const FileTime* creation,
                    const FileTime* access) {
  // TimesToSet and the backend take creation, access, modification, unlike this method's own
  // parameters.
  TimesToSet times(creation, access, modification);
  return file_backend::SetTimes(Handle, times.used[0], times.used[1], times.used[2]);
}

bool File::SetAttributes(uint32_t attributes) {
  // One call less per file: most files are archived with the attributes a new file has.
  if (CreatedNew && file_backend::NewFileHasAttributes(attributes)) return true;
  return SetFileAttr(Name, WideName, attributes);
}

bool File::IsDevice() {
  if (Handle == kInvalidFileHandle) return false;
  int type = file_backend::Type(Handle);
  return type == file_backend::kTypeChar || type == file_backend::kTypePipe;
}

bool File::CloseAll() {
  closeAllRunning++;
  bool allClosed = true;
  for (File*& slot : openFileTable) {
    File* file = slot;
    if (file == nullptr) continue;
    // Keeps a failing close from calling the reporter, which could end the run and enter CloseAll
    // again.
    file->HandleErrors = false;
    // Files made by Create are removed as incomplete, and for them the result of the deletion
    // decides.
    bool ok = file->NewFile ? file->Delete() : file->Close();
    if (ok) {
      slot = nullptr;
    } else {
      allClosed = false;
    }
  }
  closeAllRunning--;
  return allClosed;
}
