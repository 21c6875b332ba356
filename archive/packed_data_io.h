// PackedDataIO: between an entry's stored bytes and the code that turns them into output. It
// hands out packed bytes within the entry's packed size (following split entries into the next
// volume), keeps the CRC of each split part's packed bytes and decrypts what it read; it sends
// decoded bytes to a File or to memory, keeps their CRC-32, honours test mode and reports
// progress. Its CRC values are running values: owners compare their complements.
#ifndef KEX_ARCHIVE_PACKED_DATA_IO_H
#define KEX_ARCHIVE_PACKED_DATA_IO_H

#include <cstddef>
#include <cstdint>

#include "crypt/aes_decryptor.h"
#include "unpack/packed_stream.h"

class Archive;
class File;
struct EntryHeader;

class PackedDataIO : public PackedStream {
 public:
  PackedDataIO();

  // Back to the start state of an entry; `volumeSize` is kept.
  void Reset();
  // Stores each argument that is not null.
  void AttachFiles(Archive* source, File* destination);
  // Decoded bytes go to `buffer` (room for `capacity` bytes) instead of a file.
  void SetMemoryOutput(uint8_t* buffer, uint32_t capacity);
  // `method` (the entry's unpack version; 0 when not encrypted) is kept only with a non-empty
  // password; the key is made from the password and `salt` (8 bytes, or null).
  void SetDecryption(int method, const char* password, const uint8_t* salt, bool preserveInput);

  int ReadPacked(uint8_t* buffer, int count) override;
  void WriteUnpacked(const uint8_t* buffer, size_t count) override;

  // Set directly by the owners between entries.
  bool memoryOutput;            // decoded bytes go to memory
  uint8_t* memoryCursor;        // where the next decoded block is copied in memory mode
  uint32_t memoryLeft;          // room left at memoryCursor
  int64_t packedLeft;           // packed bytes of the entry still to read in this volume
  bool showProgress;            // reads are reported to the progress display
  bool testMode;                // decoded bytes are counted and summed, not written
  bool skipChecksum;            // outputCrc is not computed
  Archive* sourceArchive;       // where packed bytes come from; not owned, may be null
  File* destFile;               // where decoded bytes go; not owned, may be null
  const EntryHeader* flagsHeader;  // whose ContinuesInNext decides packedCrc; null: the
                                   // archive's current file header
  AesDecryptor decryptor;       // key and chaining value of the current entry
  bool continuesInNextVolume;   // at packedLeft 0 the data goes on in the next volume
  bool nextVolumeMissing;       // opening the next volume failed
  char commandLetter;           // the running command, for the volume switch
  uint64_t volumeSize;          // length of the current volume file
  uint64_t packedReadCount;     // packed bytes read for this part in this volume
  uint64_t unpackedWriteCount;  // decoded bytes taken for this entry
  uint64_t doneVolumesSize;     // total length of the volumes already left
  uint64_t allVolumesSize;      // total length of the set; 0 when unknown
  // The furthest position reported in this archive (the extractor sets 0 for each archive). A
  // reading again after a new password reports this one until it gets further: the progress
  // shown only goes forward, and the front end is still called as often.
  uint64_t progressReached = 0;
  uint32_t outputCrc;           // running CRC-32 of the decoded bytes
  uint32_t packedCrc;           // running CRC-32 of this volume's packed bytes (as stored)
  int decryptMethod;            // 0: not encrypted, else the entry's unpack version

 private:
  void ReportProgress(uint64_t size, uint64_t position);
  bool ContinuesInNext() const;
};

// The copy loop of stored entries (method 0x30): packed bytes straight to WriteUnpacked,
// `size` bytes at most; reads until ReadPacked gives 0 or -1.
void CopyStoredData(PackedDataIO& io, int64_t size);

#endif
