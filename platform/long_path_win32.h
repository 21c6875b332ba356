// SystemPath: a name as the Win32 file calls take it. Every wide file-system
// call of the Win32 backends (platform/, extract/, sfx/) passes its path
// through it, so a path whose full form reaches kLongPathLimit characters goes
// in the \\?\ form and shorter ones go as they are. The long form lives on the
// heap, only while the object does: the object itself is two words, so
// recursive callers (the tree deletion) may hold one per call without growing
// their frames.
#ifndef KEX_PLATFORM_LONG_PATH_WIN32_H
#define KEX_PLATFORM_LONG_PATH_WIN32_H

#include "platform/long_path.h"

class SystemPath {
 public:
  // A wide name (never null) for a call that has only a wide form.
  explicit SystemPath(const wchar_t* wideName);
  // A narrow/wide pair as the backends get it: the wide name when UseWideName
  // holds; on the NT family a narrow-only name that is long is converted, so
  // that it can take the long form.
  SystemPath(const char* name, const wchar_t* wideName);
  ~SystemPath();
  SystemPath(const SystemPath&) = delete;
  SystemPath& operator=(const SystemPath&) = delete;

  // Whether the wide call is to be made with Wide(); otherwise the narrow call
  // with the name.
  bool UseWide() const { return wide_ != nullptr; }
  const wchar_t* Wide() const { return wide_; }
  operator const wchar_t*() const { return wide_; }

 private:
  // Points wide_ at `wideName` itself when it stays as it is, else at the long
  // form; `owned` tells whether `wideName` outlives the object (false: a
  // converted narrow name).
  void Take(const wchar_t* wideName, bool owned);

  const wchar_t* wide_ = nullptr;  // the name for the wide call; null: make the narrow call
  wchar_t* form_ = nullptr;        // the long form on the heap (kLongPathSize), or null
};

#endif
