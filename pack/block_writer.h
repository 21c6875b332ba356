// BlockWriter: writes KEX archives into memory block by block, with every field and flag of the
// format under the caller's control (including layouts a packer would never make), plus
// deliberate damage for tests. `kex a` and the tests build on it.
#ifndef KEX_PACK_BLOCK_WRITER_H
#define KEX_PACK_BLOCK_WRITER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/block_types.h"

using Bytes = std::vector<uint8_t>;

// One of the four times of the extended time record (0 modified, 1 created, 2 accessed,
// 3 archived).
struct ExtTimeSlot {
  bool present = false;     // group bit 8: the slot is stored
  uint32_t dosTime = 0;     // slots 1 to 3: the MS-DOS time written before the fraction
  bool addSecond = false;   // group bit 4: one second is added to the time
  int fractionBytes = 0;    // 0 to 3 bytes of the 24-bit fraction, most significant kept
  uint32_t fraction = 0;    // 100-nanosecond units below the second (24 bits)
};

struct ExtendedTimes {
  ExtTimeSlot slot[4];
};

enum class NameForm {
  Oem,         // the name in the OEM code page, UnicodeName clear
  Utf8,        // UnicodeName set, the field is UTF-8 without a zero byte
  PackedWide,  // UnicodeName set, OEM name, a zero byte, then the packed UTF-16 name
};

// Everything that goes into a file header (type 0x74) or a subheader (0x7A). Fields left at
// their defaults are derived from the data: sizes, CRC and the flags of optional parts.
struct EntrySpec {
  uint8_t type = BlockType::FileEntry;
  uint16_t flags = 0;              // added to the flags the writer derives from the fields
  bool largeSizes = false;         // write the size halves even when the sizes fit 32 bits
  std::optional<uint64_t> packedSize;    // default: the data's size
  std::optional<uint64_t> unpackedSize;  // default: the data's size
  uint8_t hostSystem = 2;
  std::optional<uint32_t> dataCrc;       // default: CRC-32 of the data
  uint32_t dosTime = 0;
  uint8_t unpackVersion = 29;
  uint8_t method = kMethodStore;
  uint32_t attributes = kEntryAttrFile;
  NameForm nameForm = NameForm::Oem;
  std::string name;                // OEM bytes (Oem, PackedWide) or UTF-8 (Utf8)
  std::u16string wideName;         // PackedWide: the name that is packed
  std::optional<Bytes> rawNameField;  // replaces the whole name field (flags as given)
  Bytes extraData;                 // subheaders: bytes after the name ("STM" stream name)
  std::optional<std::array<uint8_t, 8>> salt;
  std::optional<ExtendedTimes> times;
  Bytes inlineComment;             // with InlineComment: bytes after the fields, not summed
};

struct MainSpec {
  uint16_t flags = 0;
  uint16_t reservedWord = 0;
  uint32_t reservedLong = 0;
  uint8_t cryptVersion = 0;        // written with HasCryptVersion when OldStyleComment is clear
};

struct EndSpec {
  uint16_t flags = 0;
  uint32_t dataCrc = 0;            // written with HasDataCrc
  uint16_t volumeNumber = 0;       // written with HasVolumeNumber
  Bytes tail;                      // further header bytes (e.g. seven zeros for ZeroTail)
};

// Encrypts one header in place (CBC over `size` bytes, a multiple of 16) with the key made
// from the archive password and the block's `salt`. Supplied by the encryption code; tests may
// pass a transform of their own.
class HeaderCipher {
 public:
  virtual ~HeaderCipher() = default;
  virtual void EncryptHeader(const uint8_t salt[8], uint8_t* data, size_t size) = 0;
};

// Layout of a header as written: where it starts, its size and the range its checksum covers.
struct WrittenBlock {
  size_t start = 0;          // first byte of the block (its salt with encrypted headers)
  size_t header = 0;         // first byte of the header proper
  size_t headerSize = 0;     // `headerSize` as stored
  size_t dataStart = 0;      // first byte after the header (and its padding)
  size_t end = 0;            // first byte after the block's data
};

class BlockWriter {
 public:
  // Output so far.
  Bytes& Output() { return out; }
  const Bytes& Output() const { return out; }
  size_t Size() const { return out.size(); }

  // Leading data (an executable image, junk before the marker).
  void AppendRaw(const void* data, size_t size);
  // The marker; remembers its position as the archive's start.
  void WriteMarker();
  WrittenBlock WriteMainHeader(const MainSpec& desc);
  // A file header or subheader followed by `data` (stored as given: the packed bytes).
  // Returns a block with `header` == npos when the header would exceed 65535 bytes.
  WrittenBlock WriteEntry(const EntrySpec& desc, const Bytes& data);
  // A subheader named `name` carrying `data` stored.
  WrittenBlock WriteSubheader(const std::string& name, const Bytes& data, const Bytes& extraData = {},
                              uint32_t attributes = 0);
  // A "CMT" subheader with the comment stored; `unicode` stores `text` as UTF-16 LE bytes
  // (the caller passes the bytes) and sets UnicodeComment.
  WrittenBlock WriteComment(const Bytes& text, bool unicode = false);
  // A generic block of any type: with HasData in `flags` a payloadSize (the payload's size
  // unless given) and the payload follow; `headerExtra` goes after the fixed part.
  WrittenBlock WriteGeneric(uint8_t type, uint16_t flags, const Bytes& payload = {},
                            const Bytes& headerExtra = {},
                            std::optional<uint32_t> payloadSize = std::nullopt);
  // The old-style comment block 0x75: 13-byte header whose size covers `comment`.
  WrittenBlock WriteOldComment(const Bytes& comment);
  WrittenBlock WriteEnd(const EndSpec& desc);

  // Encrypts every header that starts 20 or more bytes after the marker from now on; each
  // gets a salt (`salt` + the block's index in its last byte, or `salt` itself for every
  // header when `varySalt` is off, which lets a reader derive the key once) and zero padding
  // to 16 bytes.
  void EncryptHeaders(HeaderCipher* cipher, const std::array<uint8_t, 8>& salt, bool varySalt = true);
  // The output continues an archive whose marker and main header are already written
  // elsewhere, so with EncryptHeaders every header is encrypted, from the first.
  void ContinueArchive() { continues = true; }

  // Damage for tests.
  void DamageChecksum(const WrittenBlock& block);      // flips the stored crc16
  void Patch8(size_t at, uint8_t value);
  void Patch16(size_t at, uint16_t value);
  void Patch32(size_t at, uint32_t value);
  void Truncate(size_t size);
  // Recomputes the stored checksum of a plain (unencrypted) header over `covered` bytes
  // from its offset 2 (0: the whole header).
  void RefreshChecksum(const WrittenBlock& block, size_t covered = 0);

  static constexpr size_t npos = size_t(-1);

 private:
  // Appends a finished header (bytes 0..size, crc16 filled) and `data`, encrypting when on.
  WrittenBlock Emit(Bytes header, const Bytes& data);

  Bytes out;                       // the archive image
  size_t archiveStart = 0;         // offset of the marker
  HeaderCipher* cipher = nullptr; // header encryption, null when off
  std::array<uint8_t, 8> salt{};   // base salt of encrypted headers
  uint32_t blockIndex = 0;         // counts encrypted headers for distinct salts
  bool varySalt = true;            // distinct salts per header (else `salt` for all)
  bool continues = false;          // every header lies past the archive's first 20 bytes
};

// The checksum stored in a header: low 16 bits of the complement of the CRC-32 over `size`
// bytes from offset 2 of `header`.
uint16_t HeaderChecksum(const uint8_t* header, size_t size);

// The packed form of `wide` against the OEM name `oem`, as PackedNameDecoder reads it back.
Bytes EncodePackedName(const std::string& oem, const std::u16string& wide);

// UTF-16 code units to UTF-8 and back (lone surrogates are written as 3-byte forms).
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);
// UTF-16 little-endian bytes of `text` (for Unicode comments).
Bytes Utf16LeBytes(const std::u16string& text);

#endif
