// RawReader: the bytes of one header, read from the archive file (decrypted when a decryptor
// is given) and parsed field by field. Reads past what was read give 0 and do not advance, so
// a short or damaged header can never make the parser leave its buffer.
#ifndef KEX_ARCHIVE_RAW_READER_H
#define KEX_ARCHIVE_RAW_READER_H

#include <cstddef>
#include <cstdint>

#include "archive/growable_array.h"

class File;
class AesDecryptor;

class RawReader {
 public:
  explicit RawReader(File* source, AesDecryptor* decryptor = nullptr)
      : source(source), decryptor(decryptor) {}

  // Reads `count` more header bytes after the `filled` ones.
  void Read(size_t count);
  uint8_t Get8();
  uint16_t Get16();
  uint32_t Get32();
  // Copies `count` bytes, or fills `dst` with zeros when fewer than `count` are left.
  void GetBytes(void* dst, size_t count);
  // Advances over `count` bytes, at most to `filled`.
  void Skip(size_t count);
  // Running CRC-32 from byte 2 over the parsed bytes (`processedOnly`) or all read bytes;
  // 0xFFFFFFFF when fewer than 3 bytes were read.
  uint32_t Checksum(bool processedOnly) const;

  size_t Filled() const { return filled; }
  size_t Cursor() const { return cursor; }
  // Bytes taken from the file, padding of encrypted headers included.
  size_t Stored() const { return buffer.Size(); }
  const uint8_t* Data() const { return buffer.Data(); }

 private:
  bool Has(size_t width) const { return cursor + width <= filled; }

  ByteArray buffer;           // header bytes as read (decrypted), possibly past `filled`
  File* source;               // the archive file
  AesDecryptor* decryptor;    // null for plain headers
  size_t filled = 0;          // header bytes read so far (logical; excludes padding)
  size_t cursor = 0;          // next byte to parse
};

// Seeks `file` back to where it was when this guard ends, unless the file was closed (its
// CloseCount changed) in between.
class SavedPosition {
 public:
  explicit SavedPosition(File& file);
  ~SavedPosition();
  SavedPosition(const SavedPosition&) = delete;
  SavedPosition& operator=(const SavedPosition&) = delete;

 private:
  File& file;          // the guarded file
  int64_t position;    // its position at construction
  int32_t closeCount;  // its CloseCount at construction
};

#endif
