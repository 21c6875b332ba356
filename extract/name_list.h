// NameList: narrow strings back to back in one growable buffer, each with an optional UTF-16
// form kept in a second buffer. Used for the masks and the archive names of an extraction run.
#ifndef KEX_EXTRACT_NAME_LIST_H
#define KEX_EXTRACT_NAME_LIST_H

#include <cstddef>
#include <cstdint>

#include "archive/growable_array.h"

class NameList {
 public:
  NameList() = default;
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;

  // Adds a string; `wide` null or empty means it has no UTF-16 form.
  void Append(const char* narrow, const wchar_t* wide = nullptr);
  // Moves the reading positions back to the first string.
  void Restart();
  // The next string and its UTF-16 form (null when it has none); false after the last.
  bool Next(const char** narrow, const wchar_t** wide);
  // Copying form: the narrow string into `narrow` and the UTF-16 form (or an empty string) into
  // `wide`, both kNameSize characters, cut to fit.
  bool Next(char* narrow, wchar_t* wide);
  size_t Count() const { return count; }
  // Drops every string.
  void Clear();

 private:
  GrowableArray<char> names;        // narrow strings, each zero-terminated, back to back
  GrowableArray<wchar_t> wides;     // UTF-16 forms, each zero-terminated, back to back
  GrowableArray<size_t> wideOwners; // offset in `names` of each string that has a UTF-16 form
  size_t count = 0;                 // strings in the list
  size_t readName = 0;              // reading position in `names`
  size_t readWide = 0;              // reading position in `wides`
  size_t readOwner = 0;             // index of the next entry of `wideOwners`
};

#endif
