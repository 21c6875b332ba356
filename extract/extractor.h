// Extractor: walks an archive from its first header to its end and turns every selected entry
// into a folder or a file below the current folder, across volumes, decrypting, decoding or
// copying the data, checking its CRC-32 and restoring times and attributes.
#ifndef KEX_EXTRACT_EXTRACTOR_H
#define KEX_EXTRACT_EXTRACTOR_H

#include <cstddef>
#include <cstdint>

#include "archive/packed_data_io.h"
#include "extract/extract_options.h"
#include "extract/name_list.h"
#include "platform/charset.h"
#include "platform/file_time.h"

class Archive;
class File;
class Unpacker;
struct EntryHeader;

class Extractor {
 public:
  Extractor();
  ~Extractor();
  Extractor(const Extractor&) = delete;
  Extractor& operator=(const Extractor&) = delete;

  // Extracts (or, with command 'T', tests) every archive of `options.archiveNames`.
  void Run(ExtractOptions& options);

  // What the run made (or tested): folders, files that passed their check, and their bytes.
  struct Totals {
    unsigned folders = 0;
    unsigned files = 0;
    uint64_t bytes = 0;
  };
  const Totals& RunTotals() const { return totals; }
  // Folders and files selected for output, 0 when no entry matched.
  int OutputCount() const { return outputCount; }

 private:
  void ExtractOneArchive(ExtractOptions& options, const char* name, const wchar_t* wideName);
  // One header read by the archive (`readSize` 0: none); false ends the archive.
  bool ExtractEntry(ExtractOptions& options, Archive& archive, size_t readSize);
  bool HandleNonFileBlock(ExtractOptions& options, Archive& archive);
  void AddVolumeSetSize(Archive& archive);
  // destName and destWideName for the current entry: its names, below options' destination
  // when one is given; false when a name would not fit kNameSize (nothing is then written).
  bool SetDestNames(const ExtractOptions& options);
  bool UpdateAllows(const ExtractOptions& options, const EntryHeader& header);
  void MakeFolder(Archive& archive, bool extract, bool testMode);
  bool CreateOutput(File& output, const EntryHeader& header);
  bool ExtractFile(ExtractOptions& options, Archive& archive, bool extract, bool testMode,
                   bool decodeOnly);
  // After an encrypted entry failed its check: whether the password may be asked for again, and
  // the answer. kRetry sets `restartArchive`.
  enum class Retry { kNone, kRetry, kCancelled };
  Retry AskPasswordAgain();
  // Gives every folder of `madeFolders` its archived times and attributes.
  void FinishFolders();

  // A folder's archived times and attributes, set once its contents are written: writing into a
  // folder moves its modification time, and a read-only folder would refuse the files.
  struct FolderStamp {
    FileTime modified;
    FileTime created;
    FileTime accessed;
    uint32_t attributes;
  };

  FileTime runStarted;             // when the extraction of the current archive began
  PackedDataIO io;                 // data stream of the current entry
  Unpacker* unpacker;              // owned; its state carries from entry to entry of a solid archive
  int outputCount = 0;             // folders and files handled for output over the whole run
  char archiveName[kNameSize];     // the archive being extracted
  wchar_t archiveWideName[kNameSize];
  char password[kPasswordSize];    // for encrypted entries; wiped at destruction
  bool lastFileDone = false;       // the last file entry was written and closed completely
  char destName[kNameSize];        // output names of the current entry
  wchar_t destWideName[kNameSize]; // empty when the entry has no wide name
  char entryName[kNameSize];       // the entry's name as reported
  wchar_t entryWideName[kNameSize];
  bool promptCancelled = false;    // the user cancelled a password prompt
  // A password typed at the prompt may be wrong until an entry passes its check with it. When
  // one fails first, the prompt comes back (kPasswordTries passwords in all) and the archive is
  // read again from its start: the file headers before the failed entry are passed over (in a
  // solid archive decoded without output, to rebuild the stream), so nothing is written twice.
  bool passwordTyped = false;      // `password` came from the prompt of this run
  bool passwordConfirmed = false;  // an encrypted entry passed its check with `password`
  int passwordTries = 0;           // passwords typed for this run
  bool restartArchive = false;     // a new password was typed: read the archive again
  bool retryCancelled = false;     // the prompt after a failure was cancelled: the archive ends
  unsigned entryOrdinal = 0;       // file headers met in this reading of the archive
  unsigned redoOrdinal = 0;        // the entry to redo (those before it are passed over); 0: none
  char redoDestName[kNameSize];    // the output names the entry to redo had chosen (after a
  wchar_t redoDestWideName[kNameSize];  // rename answer or a repair): its prompt is not asked again
  bool signatureSeen = false;      // a signature block was met: no further entry is extracted
  Totals totals;                   // of the whole run
  NameList madeFolders;            // folders made or met in this run, in archive order
  GrowableArray<FolderStamp> folderStamps;  // their stamps, one per name of `madeFolders`
};

// Whether `name` is selected by one of the masks; `*exact` when that mask equals it ignoring case.
// A mask with a UTF-16 form (typed outside the ANSI code page) is matched against `wideName`, or
// the ANSI name converted when the entry has none; the others against `name`.
bool SelectEntry(ExtractOptions& options, const char* name, const wchar_t* wideName, bool* exact);

#endif
