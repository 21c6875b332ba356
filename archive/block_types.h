// The vocabulary of the KEX block format: the marker, block types, flag names and fixed sizes.
// All multi-byte fields are little-endian; offsets count from the first byte of their block.
// The records that hold parsed headers are in archive/block_format.h.
#ifndef KEX_ARCHIVE_BLOCK_TYPES_H
#define KEX_ARCHIVE_BLOCK_TYPES_H

#include <cstdint>

// The seven bytes that open an archive; the main header follows directly.
constexpr uint8_t kArchiveMarker[7] = {0x4B, 0x80, 0x78, 0x21, 0x1A, 0x07, 0x00};
constexpr int kMarkerSize = 7;

// Fixed sizes. The marker and a 13-byte main header take 20 bytes; header encryption starts at
// archive offset 20 whatever the main header's size.
constexpr int kBlockPrefixSize = 7;
constexpr int kMainHeaderSize = 13;
constexpr int kMainHeaderSizeWithCryptVersion = 14;
constexpr int kOldCommentHeaderSize = 13;
constexpr int kEntryFixedSize = 32;        // prefix and fields up to `attributes`
constexpr int kEntryLargeSizesSize = 8;    // packedSizeHigh and unpackedSizeHigh
constexpr int kBlockSaltSize = 8;     // salt of an entry or of an encrypted header
constexpr int kEncryptedHeadersStart = 20;
constexpr int kHeaderCryptBlock = 16;      // encrypted headers are padded to this
constexpr int kMaxNameFieldRead = 4095;    // bytes of a name field that are read
constexpr int kNameCapacity = 1024;        // narrow and wide name buffers, terminator included
constexpr int kUtf8NameCapacity = 1023;    // UTF-16 units decoded from a UTF-8 name field
constexpr int kHighestCryptVersion = 36;
constexpr int kHighestUnpackVersion = 36;

namespace BlockType {
constexpr uint8_t Main = 0x73;
constexpr uint8_t FileEntry = 0x74;
constexpr uint8_t OldComment = 0x75;
constexpr uint8_t SignatureA = 0x76;
constexpr uint8_t SignatureB = 0x79;
constexpr uint8_t Subheader = 0x7A;
constexpr uint8_t EndOfArchive = 0x7B;
}  // namespace BlockType

// Flag 0x8000: a generic block (and 0x75, 0x76, 0x79) has a 32-bit payloadSize at offset 7 and
// that many data bytes after its header.
namespace BlockFlag {
constexpr uint16_t HasData = 0x8000;
}

namespace MainFlag {
constexpr uint16_t MultiVolume = 0x0001;
constexpr uint16_t OldStyleComment = 0x0002;  // a 0x75 block follows; main header read as 13 bytes
constexpr uint16_t SolidArchive = 0x0008;
constexpr uint16_t NewVolumeNaming = 0x0010;
constexpr uint16_t EncryptedHeaders = 0x0080;
constexpr uint16_t HasCryptVersion = 0x0200;
}  // namespace MainFlag

namespace EntryFlag {
constexpr uint16_t ContinuedFromPrevious = 0x0001;
constexpr uint16_t ContinuesInNext = 0x0002;
constexpr uint16_t EncryptedEntry = 0x0004;
constexpr uint16_t InlineComment = 0x0008;
constexpr uint16_t SolidEntry = 0x0010;
constexpr uint16_t WindowBits = 0x00E0;  // the value 0x00E0 of this field marks a directory
constexpr uint16_t Directory = 0x00E0;
constexpr uint16_t LargeSizes = 0x0100;
constexpr uint16_t UnicodeName = 0x0200;
constexpr uint16_t HasSalt = 0x0400;
constexpr uint16_t Versioned = 0x0800;
constexpr uint16_t ExtendedTime = 0x1000;
constexpr uint16_t HasData = 0x8000;
}  // namespace EntryFlag

namespace EndFlag {
constexpr uint16_t MoreVolumes = 0x0001;
constexpr uint16_t HasDataCrc = 0x0002;
constexpr uint16_t ZeroTail = 0x0004;
constexpr uint16_t HasVolumeNumber = 0x0008;
}  // namespace EndFlag

// `attributes` bit of a "CMT" subheader: the text is UTF-16 little-endian.
constexpr uint32_t kUnicodeComment = 0x0001;

// Methods: 0x30 stored, 0x31 to 0x35 compressed.
constexpr uint8_t kMethodStore = 0x30;
constexpr uint8_t kMethodBest = 0x35;

// Host systems 0 to 2 carry Windows attribute bits.
constexpr uint8_t kHighestWindowsHost = 2;
constexpr uint32_t kEntryAttrLabel = 0x08;      // a volume label entry, never extracted
constexpr uint32_t kEntryAttrDirectory = 0x10;  // a folder; also what other hosts' folders get
constexpr uint32_t kEntryAttrFile = 0x20;       // what other hosts' files get

// Subheader names (compared byte for byte).
constexpr char kSubComment[] = "CMT";
constexpr char kSubSecurity[] = "ACL";
constexpr char kSubStream[] = "STM";
constexpr char kSubRecovery[] = "RR";
constexpr char kSubAuthenticity[] = "AV";
// Appended to the name of a subheader whose checksum failed.
constexpr char kDamagedSuffix[] = "- ???";

#endif
