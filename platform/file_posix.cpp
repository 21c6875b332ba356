// Native system calls under File: POSIX descriptors. Share modes are not enforced; a folder
// cannot be opened as a file, as on Win32.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_backend.h"
#include "platform/posix_names.h"

namespace file_backend {

namespace {

// Serves all three open calls, which differ only in `flags`. The path buffer holds four bytes per
// name unit because UTF-8 may need three. A name that cannot be converted, or that is empty, fails
// as if the file were missing.
FileHandle OpenName(const char* name, const wchar_t* wideName, int flags) {
  char path[4 * kNameSize];
  if (!PosixName(name, wideName, path, sizeof(path)) || path[0] == 0) {
    errno = ENOENT;
    return kInvalidFileHandle;
  }
  // The mode 0666 counts only when `flags` has O_CREAT, and the umask then reduces it. O_CLOEXEC
  // keeps the descriptor out of programs started by exec.
  int fd = ::open(path, flags | O_CLOEXEC, 0666);
  if (fd < 0) return kInvalidFileHandle;
  struct stat info;
  // Opening a folder with O_RDONLY succeeds on POSIX, so the type is checked on the open
  // descriptor. errno is set after the close, which could overwrite it.
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return kInvalidFileHandle;
  }
  return fd;
}

}  // namespace

FileHandle OpenExisting(const char* name, const wchar_t* wideName, bool update, bool shareWrite) {
  return OpenName(name, wideName, update ? O_RDWR : O_RDONLY);
}

FileHandle CreateAlways(const char* name, const wchar_t* wideName, bool shareRead) {
  return OpenName(name, wideName, O_RDWR | O_CREAT | O_TRUNC);
}

FileHandle CreateNew(const char* name, const wchar_t* wideName, bool shareRead) {
  return OpenName(name, wideName, O_RDWR | O_CREAT | O_EXCL);
}

bool NewFileHasAttributes(uint32_t) { return false; }

bool Close(FileHandle handle) { return ::close(int(handle)) == 0; }

// One successful system read is enough: `*done` may be less than `count`, and 0 with a true result
// means end of file. Only a call interrupted by a signal is repeated.
bool Read(FileHandle handle, void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  for (;;) {
    ssize_t n = ::read(int(handle), buffer, count);
    if (n >= 0) {
      *done = uint32_t(n);
      return true;
    }
    if (errno != EINTR) return false;
  }
}

bool Write(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done) {
  const char* p = static_cast<const char*>(buffer);
  *done = 0;
  // The system may accept only part of the data, so the loop goes on behind it: with `count` 100
  // and 60 accepted, the next call writes 40 bytes from p + 60. On failure `*done` still tells how
  // much was written.
  while (*done < count) {
    ssize_t n = ::write(int(handle), p + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure, since repeating it might never end.
    if (n <= 0) return false;
    *done += uint32_t(n);
  }
  return true;
}

bool SetPointer(FileHandle handle, int64_t position, SeekMethod method, int64_t* newPosition) {
  int whence = method == kSeekBegin ? SEEK_SET : method == kSeekCurrent ? SEEK_CUR : SEEK_END;
  off_t result = ::lseek(int(handle), off_t(position), whence);
  if (result < 0) return false;
  *newPosition = int64_t(result);
  return true;
}

// The current file pointer becomes the file's length, so a caller must seek first. A position
// beyond the end extends the file.
bool SetEnd(FileHandle handle) {
  off_t position = ::lseek(int(handle), 0, SEEK_CUR);
  return position >= 0 && ::ftruncate(int(handle), position) == 0;
}

bool SetTimes(FileHandle handle, const FileTimeValue* creation, const FileTimeValue* access,
              const FileTimeValue* modification) {
  timespec times[2];
  ToTimespecs(access, modification, times);
  return ::futimens(int(handle), times) == 0;
}

// Returns 0 when the descriptor cannot be examined. Whatever is neither a character device, a pipe
// nor a socket counts as disk.
int Type(FileHandle handle) {
  struct stat info;
  if (fstat(int(handle), &info) != 0) return 0;
  if (S_ISCHR(info.st_mode)) return kTypeChar;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return kTypePipe;
  return kTypeDisk;
}

int SystemNtMajorVersion() { return 10; }

}  // namespace file_backend
