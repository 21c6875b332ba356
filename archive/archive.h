// Archive: the reader of the KEX block format. It is the File it reads: it finds the marker
// (also behind an executable image), checks the main header, hands out one block header at a
// time with its checksum checked, knows where the next block starts, reads the archive comment
// and unpacks subheader data.
#ifndef KEX_ARCHIVE_ARCHIVE_H
#define KEX_ARCHIVE_ARCHIVE_H

#include <cstddef>
#include <cstdint>

#include "archive/block_format.h"
#include "archive/growable_array.h"
#include "archive/packed_data_io.h"
#include "crypt/aes_decryptor.h"
#include "crypt/key_derivation.h"
#include "platform/file.h"

class RawReader;

// Marker search: one block of this many bytes is read from the position after the first 7
// (the buffer of 524,288 bytes less 16), so a marker starting at file offset 524,272 is the
// last one found.
constexpr int kMarkerSearchBuffer = 524288;
constexpr int kMarkerSearchRead = kMarkerSearchBuffer - 16;

// Memory output of subheader data is limited to this many bytes: a header claiming more is
// treated like an unsupported one instead of costing a huge allocation.
constexpr uint32_t kMaxSubheaderMemory = 16u << 20;

class Archive : public File {
 public:
  // `password` (kPasswordSize bytes; null: a buffer of its own) holds the password of encrypted
  // headers and takes the header prompt's answer; `openShared` sets OpenShared.
  explicit Archive(char* password = nullptr, bool openShared = false);
  ~Archive() override;

  // Opens and identifies; on failure reports (109 from the open, 120 when no archive is found).
  bool OpenArchive(const char* name, const wchar_t* wideName);
  // Identify; on failure message 120 and the program ends with code 2.
  bool IdentifyOrExit(bool continueOnDamage);
  bool Identify(bool continueOnDamage);
  // Reads the header at the current position: the header bytes read, 0 when there is none.
  size_t ReadBlockHeader();
  void SkipToNextBlock();
  size_t FindBlockOfType(uint8_t type);
  size_t FindSubheader(const char* name);
  // The comment as 8-bit ANSI text without terminator; false when there is none.
  bool LoadComment(ByteArray& text);
  // The same in UTF-8: a UTF-16 comment exactly, an ANSI (or old OEM) comment converted from its
  // code page. For front ends whose texts are UTF-8.
  bool LoadCommentUtf8(ByteArray& text);
  // The data of the current subheader into `out` (when `dest` is null) or into `dest`.
  bool UnpackSubheaderData(ByteArray* out, File* dest);
  bool EntryIsFolder() const;
  bool EntryIsLabel() const;
  void NormalizeAttributes();

  AesDecryptor blockDecryptor;        // decrypts headers when headersEncrypted is set
  uint8_t blockSalt[kBlockSaltSize];  // salt of the header being read
  PackedDataIO commentIo;             // stream of UnpackSubheaderData
  char* password;                     // kPasswordSize bytes: the given buffer, else ownPassword
  char ownPassword[kPasswordSize];    // used when none is given; wiped at destruction
  uint8_t marker[kMarkerSize];        // the marker as read
  int currentType;                    // type of the last header read
  BlockPrefix prefix;                 // prefix of the last header read
  MainHeader mainHeader;
  EntryHeader fileHeader;             // last file header read
  EndHeader endHeader;                // last end-of-archive header read
  EntryHeader subHeader;              // last subheader read
  int64_t blockStart;                 // where the last header began (at its salt if encrypted)
  int64_t nextBlockStart;             // where the block after it begins
  bool isVolume;                      // main flag MultiVolume
  bool isSolid;                       // main flag SolidArchive
  bool hasComment;                    // an old-style comment or a "CMT" before the first entry
  bool headersEncrypted;              // main flag EncryptedHeaders
  int64_t archiveOffset;              // file offset of the marker
  bool damagedHeader;                 // a damaged header was met
  uint16_t computedCrc;               // checksum over all bytes of the last header read
  // The header password typed at the prompt may be wrong until a header passes its check with
  // it: when the first one fails, the prompt comes back (kHeaderPasswordTries passwords in all)
  // and the header is read again with the new password. Nothing was extracted before it.
  static constexpr int kHeaderPasswordTries = 3;
  // Set by readers that must not ask: without a password an encrypted header reads as none.
  bool askNoPassword = false;
  bool headerPasswordTyped = false;      // `password` came from this archive's prompt
  bool headerPasswordConfirmed = false;  // an encrypted header passed its check with `password`
  int headerPasswordTries = 0;           // header passwords typed for this archive

 private:
  bool FindMarker();
  bool StartHeaderDecryption();
  // After an encrypted header failed its check: true when a new password was typed to read it
  // again with (a cancelled prompt ends the program with 255).
  bool AskHeaderPasswordAgain();
  // One reading of the header at the current position; kHeaderPasswordRetry: read it again.
  static constexpr size_t kHeaderPasswordRetry = ~size_t(0);
  size_t ReadOneBlockHeader();
  void ReadMainFields(RawReader& raw);
  void ReadEndFields(RawReader& raw);
  void ReadEntryFields(RawReader& raw, EntryHeader& header, bool isFile);
  void ReadEntryName(RawReader& raw, EntryHeader& header, bool isFile);
  void CheckEntryChecksum(RawReader& raw, EntryHeader& header, bool isFile);
  bool AcceptZeroTail();
  size_t FailHeader(int code);
};

// Asks the front end for a password once more after a typed one failed its check (kind 1: the
// entry `name`, 2: the archive `name`). 1: the new password is in `password` (kPasswordSize
// bytes); 0: not asked again; -1: cancelled (or nothing typed). The typed copy is wiped.
int AskPasswordOnceMore(int kind, const char* name, const wchar_t* wideName, char* password);

#endif
