// ExtractOptions: the settings of one extraction run, filled by the front end (the start dialog,
// `kex x`/`kex t`) and read by the Extractor, which hands the Archive it opens the password
// buffer and the shared-opening switch.
#ifndef KEX_EXTRACT_EXTRACT_OPTIONS_H
#define KEX_EXTRACT_EXTRACT_OPTIONS_H

#include "crypt/key_derivation.h"
#include "extract/name_list.h"
#include "platform/charset.h"

struct ExtractOptions {
  char command = 'X';            // 'X' extract, 'T' test without writing; handed to the volume switch
  NameList fileMasks;            // entries matching one of these are extracted
  NameList archiveNames;         // archives to extract, in order
  char password[kPasswordSize] = {};  // narrow, zero-terminated; filled by the header prompt
  bool freshenOnly = false;      // only existing files are replaced, and only when older
  bool updateOnly = false;       // new files, and existing files only when older
  bool restoreSecurity = true;   // "ACL" subheaders are applied
  bool shareArchive = false;     // the Archive is opened with OpenShared
  // The folder the entries are written below when it cannot be the current folder (a path too
  // long to enter: the current folder is limited to MAX_PATH - 2 characters without the system's
  // long-path setting). Empty: below the current folder. The file calls take the wide form (made
  // from the narrow one when not given); the narrow one names the files in messages and must be
  // given (a folder outside the ANSI code page: a name no call accepts, such as "?").
  char destination[kNameSize] = {};
  wchar_t wideDestination[kNameSize] = {};

  ExtractOptions() = default;
  ExtractOptions(const ExtractOptions&) = delete;
  ExtractOptions& operator=(const ExtractOptions&) = delete;
  // Wipes the password: it may have been typed by the user. The volatile writes cannot be
  // removed as dead stores.
  ~ExtractOptions() {
    volatile char* p = password;
    for (int i = 0; i < kPasswordSize; ++i) p[i] = 0;
  }
};

#endif
