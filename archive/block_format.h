// The records that hold parsed headers of the KEX block format: the common prefix, the main
// header, file headers and subheaders (EntryHeader), the end-of-archive header. Every Part that
// looks at headers uses these; the constants and flags are in archive/block_types.h.
#ifndef KEX_ARCHIVE_BLOCK_FORMAT_H
#define KEX_ARCHIVE_BLOCK_FORMAT_H

#include <cstdint>

#include "archive/block_types.h"
#include "archive/growable_array.h"
#include "platform/charset.h"
#include "platform/file_time.h"

// The 7 bytes at the start of every block after the marker.
struct BlockPrefix {
  uint16_t crc16 = 0;       // low 16 bits of the complemented CRC-32 from offset 2
  uint8_t type = 0;         // BlockType
  uint16_t flags = 0;       // meaning depends on the type
  uint16_t headerSize = 0;  // whole header, prefix included; at least 7
};

struct MainHeader : BlockPrefix {
  MainHeader() {
    type = BlockType::Main;
    headerSize = kMainHeaderSize;
  }
  uint16_t reservedWord = 0;  // read, not interpreted
  uint32_t reservedLong = 0;  // read, not interpreted
  uint8_t cryptVersion = 0;   // with HasCryptVersion (and no OldStyleComment); else 0
};

// A file header (0x74) or subheader (0x7A).
struct EntryHeader : BlockPrefix {
  uint32_t packedSize = 0;        // low half of the packed size in this volume
  uint32_t unpackedSize = 0;      // low half of the whole entry's unpacked size
  uint8_t hostSystem = 0;         // 0..2: Windows attribute bits
  uint32_t dataCrc = 0;           // CRC-32 of the data (of this part's packed bytes when split)
  uint32_t dosTime = 0;           // modification time, MS-DOS format, local time
  uint8_t unpackVersion = 0;      // 29 and 36 are decoded
  uint8_t method = 0;             // 0x30 stored, 0x31..0x35 compressed
  uint16_t nameLength = 0;        // bytes of the name field
  uint32_t attributes = 0;        // file attributes; for subheaders, flags of their kind
  uint32_t packedSizeHigh = 0;    // with LargeSizes, else 0
  uint32_t unpackedSizeHigh = 0;  // with LargeSizes, else 0 (0x7FFFFFFF for an unknown size)
  uint64_t packedSize64 = 0;      // the two halves together
  uint64_t unpackedSize64 = 0;
  char name[kNameSize] = {};      // OEM name, file headers with `\` separators and no `:`
  wchar_t wideName[kNameSize] = {};  // UTF-16 name, empty without UnicodeName
  uint8_t salt[kBlockSaltSize] = {};   // with HasSalt
  FileTime modified;              // from dosTime and the extended time record
  FileTime created;               // the other three only from the extended time record
  FileTime accessed;
  FileTime archived;
  ByteArray extraData;            // subheaders: bytes after the name ("STM": the stream name)

  bool IsFolder() const { return (flags & EntryFlag::WindowBits) == EntryFlag::Directory; }
  bool Has(uint16_t flag) const { return (flags & flag) != 0; }
};

struct EndHeader : BlockPrefix {
  uint32_t dataCrc = 0;       // with HasDataCrc; read, not used
  uint16_t volumeNumber = 0;  // with HasVolumeNumber; read, not used
};

// Turns the packed form of a wide name back into UTF-16. Every read is bounded: bytes past
// the packed count read as 0 and OEM bytes past the OEM name as 0.
class PackedNameDecoder {
 public:
  // `oem`: the `oemLength` bytes before the zero byte of the name field; `packed`: the
  // `packedCount` bytes after it. Writes at most `capacity` units into `out` (capacity > 0),
  // always terminated; returns the units before the terminator.
  size_t Decode(const uint8_t* oem, size_t oemLength, const uint8_t* packed, size_t packedCount,
                wchar_t* out, size_t capacity);

 private:
  uint8_t flagByte = 0;  // actions of the coming units, two bits each from the top
  int flagBits = 0;      // bits of flagByte still to use
};

#endif
