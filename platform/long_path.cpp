// Building the \\?\ form: a root (drive or \\server\share) written with its
// prefix, then the segments of the current folder and of the path, each after a
// '\', with "." and ".." applied.
#include "platform/long_path.h"

#include <cstring>

#include "platform/path.h"
#include "platform/strings.h"

namespace {

bool IsLetter(wchar_t c) { return (c | 0x20) >= L'a' && (c | 0x20) <= L'z'; }

// \\?\ and \\.\ (Win32 forms the system passes on as they are) and \??\ (the
// native form).
bool IsPrefixed(const wchar_t* p) {
  // In this order, so that a shorter string stops at its terminator.
  return p[0] == L'\\' && ((p[1] == L'\\' && (p[2] == L'?' || p[2] == L'.')) || (p[1] == L'?' && p[2] == L'?')) &&
         p[3] == L'\\';
}

class FormBuilder {
 public:
  FormBuilder(wchar_t* out, size_t size) : out_(out), size_(size) { out_[0] = 0; }

  void Put(const wchar_t* text, size_t count) {
    if (!fits_ || length_ + count >= size_) {
      fits_ = false;
      return;
    }
    std::memcpy(out_ + length_, text, count * sizeof(wchar_t));
    length_ += count;
    out_[length_] = 0;
  }
  void Put(const wchar_t* text) { Put(text, WideLength(text)); }
  void MarkRoot() { rootEnd_ = length_; }

  // Writes the prefix and root of an absolute path; returns where its segments
  // begin, or null when `p` has no drive or server root of its own.
  const wchar_t* PutRoot(const wchar_t* p) {
    if (IsPrefixed(p)) {
      p += 4;
      if ((p[0] | 0x20) == L'u' && (p[1] | 0x20) == L'n' && (p[2] | 0x20) == L'c' && p[3] == L'\\')
        return PutServerShare(p + 4);
      if (!IsLetter(p[0]) || p[1] != L':') return nullptr;
      return PutDrive(p);
    }
    if (IsPathSeparator(p[0]) && IsPathSeparator(p[1])) return PutServerShare(p + 2);
    if (IsLetter(p[0]) && p[1] == L':' && IsPathSeparator(p[2])) return PutDrive(p);
    return nullptr;
  }
  const wchar_t* PutDrive(const wchar_t* p) {
    Put(L"\\\\?\\");
    Put(p, 2);
    MarkRoot();
    return p + 2;
  }

  // Appends the segments of `p`: "." dropped, ".." takes the last segment off
  // (never the root), a single '.' ending a segment dropped.
  void PutSegments(const wchar_t* p) {
    while (*p != 0) {
      while (IsPathSeparator(*p)) ++p;
      const wchar_t* start = p;
      while (*p != 0 && !IsPathSeparator(*p)) ++p;
      size_t count = size_t(p - start);
      if (count == 0 || (count == 1 && start[0] == L'.')) continue;
      if (count == 2 && start[0] == L'.' && start[1] == L'.') {
        while (length_ > rootEnd_ && out_[length_ - 1] != L'\\') --length_;
        if (length_ > rootEnd_) --length_;
        out_[length_] = 0;
        continue;
      }
      if (count >= 2 && start[count - 1] == L'.' && start[count - 2] != L'.') --count;
      Put(L"\\", 1);
      Put(start, count);
    }
  }

  // The ending: trailing dots and spaces dropped unless the path ends with a
  // separator, then a
  // '\' after a bare root or where the path asked for one.
  void Finish(bool endsWithSeparator) {
    if (!endsWithSeparator) {
      while (length_ > rootEnd_ && (out_[length_ - 1] == L'.' || out_[length_ - 1] == L' ')) --length_;
      out_[length_] = 0;
    }
    if ((length_ == rootEnd_ || endsWithSeparator) && out_[length_ - 1] != L'\\') Put(L"\\", 1);
  }

  bool Fits() const { return fits_; }
  // The drive letter of a drive root just written, else 0.
  wchar_t DriveLetter() const { return rootEnd_ == 6 && out_[5] == L':' ? out_[4] : 0; }
  void Reset() {
    length_ = rootEnd_ = 0;
    out_[0] = 0;
  }

 private:
  const wchar_t* PutServerShare(const wchar_t* p) {
    Put(L"\\\\?\\UNC");
    for (int part = 0; part < 2; ++part) {  // the server, then the share
      while (IsPathSeparator(*p)) ++p;
      const wchar_t* start = p;
      while (*p != 0 && !IsPathSeparator(*p)) ++p;
      if (p == start) break;
      Put(L"\\", 1);
      Put(start, size_t(p - start));
    }
    MarkRoot();
    return p;
  }

  wchar_t* out_;        // the result, always terminated
  size_t size_;         // capacity of out_ in characters, terminator included
  size_t length_ = 0;   // characters written
  size_t rootEnd_ = 0;  // end of prefix + root: ".." and the trimming stop here
  bool fits_ = true;    // false once a Put did not fit
};

}  // namespace

bool PathNeedsCurrentFolder(const wchar_t* path) {
  if (IsPrefixed(path)) return false;
  if (IsPathSeparator(path[0])) return !IsPathSeparator(path[1]);
  return !(IsLetter(path[0]) && path[1] == L':' && IsPathSeparator(path[2]));
}

bool LongPathForm(const wchar_t* path, const wchar_t* currentFolder, wchar_t* out, size_t outSize) {
  if (outSize == 0) return false;
  const size_t length = WideLength(path);
  const bool relative = PathNeedsCurrentFolder(path);
  const size_t base = relative && currentFolder != nullptr ? WideLength(currentFolder) + 1 : 0;
  // Resolving only shortens, so a path whose unresolved length is under the
  // limit stays as it is.
  if (IsPrefixed(path) || length + base < kLongPathLimit) {
    if (length >= outSize) {
      out[0] = 0;
      return false;
    }
    std::memcpy(out, path, (length + 1) * sizeof(wchar_t));
    return true;
  }
  FormBuilder form(out, outSize);
  const wchar_t* rest = form.PutRoot(path);
  if (rest == nullptr) {
    const wchar_t* currentRest = currentFolder != nullptr ? form.PutRoot(currentFolder) : nullptr;
    if (currentRest == nullptr) {
      out[0] = 0;
      return false;
    }
    rest = path;
    if (IsLetter(path[0]) && path[1] == L':') {
      rest = path + 2;
      if ((form.DriveLetter() | 0x20) == (path[0] | 0x20)) {
        form.PutSegments(currentRest);
      } else {
        form.Reset();
        form.PutDrive(path);
      }
    } else if (!IsPathSeparator(path[0])) {
      form.PutSegments(currentRest);
    }
  }
  form.PutSegments(rest);
  form.Finish(length > 0 && IsPathSeparator(path[length - 1]));
  if (!form.Fits()) {
    out[0] = 0;
    return false;
  }
  return true;
}
