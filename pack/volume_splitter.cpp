// SplitIntoVolumes: walks a finished archive with the reader and copies its blocks into volume
// files, cutting entry data where a volume is full. Split parts get ContinuesInNext /
// ContinuedFromPrevious and, except the last part, the CRC-32 of their own packed bytes.
#include "pack/volume_splitter.h"

#include <cstdio>
#include <cstring>

#include "archive/archive.h"
#include "archive/volume.h"
#include "crypt/crc32.h"
#include "pack/block_writer.h"
#include "platform/file.h"
#include "platform/charset.h"
#include "platform/path.h"
#include "platform/strings.h"

namespace {

constexpr uint64_t kEndBlockSize = 7;  // an end header without optional fields
constexpr size_t kCopyChunk = 1 << 16;

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

class VolumeSet {
 public:
  VolumeSet(const char* firstName, const wchar_t* firstWide, uint64_t volumeSize, uint64_t firstVolumeSize,
            bool oldNaming, const MainSpec& main, std::vector<std::string>* names)
      : volumeSize(volumeSize), limit(firstVolumeSize ? firstVolumeSize : volumeSize),
        oldNaming(oldNaming), main(main), names(names) {
    CopyBounded(nextName, firstName, kNameSize);
    CopyBounded(nextWide, firstWide ? firstWide : L"", kNameSize);
  }

  bool Start() {
    if (out.IsOpen() && !Finish(true)) return false;
    if (!names->empty()) limit = volumeSize;
    const wchar_t* wide = nextWide[0] ? nextWide : nullptr;
    if (!out.CreateOrReport(nextName, wide)) return false;
    char shown[kUtf8NameSize];
    NameToUtf8(nextName, wide, shown, sizeof shown);
    names->push_back(shown);
    MakeNextVolumeName(nextName, nextWide, kNameSize, oldNaming);
    BlockWriter w;
    w.WriteMarker();
    w.WriteMainHeader(main);
    Write(w.Output().data(), w.Size());
    startUsed = used;
    return true;
  }
  // Room left for headers and data before the end block.
  uint64_t Room() const { return used + kEndBlockSize >= limit ? 0 : limit - kEndBlockSize - used; }
  bool Empty() const { return used == startUsed; }
  void Write(const uint8_t* data, size_t size) {
    out.Write(data, uint32_t(size));
    used += size;
  }
  bool Finish(bool moreVolumes) {
    BlockWriter w;
    EndSpec end;
    end.flags = moreVolumes ? EndFlag::MoreVolumes : 0;
    w.WriteEnd(end);
    out.Write(w.Output().data(), uint32_t(w.Size()));
    used = 0;
    return out.Close();
  }

 private:
  char nextName[kNameSize];     // name of the volume that Start opens next (ANSI)
  wchar_t nextWide[kNameSize];  // and its wide form (empty: none)
  uint64_t volumeSize;       // the most bytes a volume may have
  uint64_t limit;            // the most bytes the volume being written may have
  bool oldNaming;
  MainSpec main;             // main header of every volume
  std::vector<std::string>* names;
  File out;                  // the volume being written
  uint64_t used = 0;         // bytes written to it
  uint64_t startUsed = 0;    // bytes of its marker and main header
};

// Reads `size` bytes of `in` from `offset`, handing each piece to `use`.
template <typename Use>
bool ReadRange(File& in, int64_t offset, uint64_t size, Use use) {
  static uint8_t buffer[kCopyChunk];
  if (!in.Seek(offset, kSeekBegin)) return false;
  while (size > 0) {
    int32_t want = int32_t(size < kCopyChunk ? size : kCopyChunk);
    int32_t got = in.Read(buffer, want);
    if (got <= 0) return false;
    use(buffer, size_t(got));
    size -= uint64_t(got);
  }
  return true;
}

// Writes one entry (file header or subheader) with its data, split where volumes fill up.
bool CopyEntry(Archive& archive, File& in, const Bytes& rawHeader, VolumeSet& set) {
  const EntryHeader& header =
      archive.currentType == BlockType::Subheader ? archive.subHeader : archive.fileHeader;
  uint64_t remaining = header.packedSize64;
  int64_t dataAt = archive.nextBlockStart - int64_t(remaining);
  bool first = true;
  do {
    // A part needs its header and at least one byte of data (or none, for empty entries).
    if (set.Room() < rawHeader.size() + (remaining ? 1 : 0)) {
      if (set.Empty()) {
        std::fprintf(stderr, "kex: the volume size is too small for the header of %s\n",
                     header.name);
        return false;
      }
      if (!set.Start()) return false;
      continue;
    }
    uint64_t room = set.Room() - rawHeader.size();
    uint64_t part = remaining < room ? remaining : room;
    bool continues = part < remaining;
    Bytes h = rawHeader;
    uint16_t flags = header.flags & ~(EntryFlag::ContinuedFromPrevious | EntryFlag::ContinuesInNext);
    if (!first) flags |= EntryFlag::ContinuedFromPrevious;
    if (continues) flags |= EntryFlag::ContinuesInNext;
    Put16(h, 3, flags);
    Put32(h, 7, uint32_t(part));
    if (flags & EntryFlag::LargeSizes) Put32(h, 32, uint32_t(part >> 32));
    if (continues) {
      // A part that continues carries the CRC-32 of its own packed bytes.
      uint32_t crc = 0xFFFFFFFFu;
      if (!ReadRange(in, dataAt, part,
                     [&](const uint8_t* d, size_t n) { crc = Crc32(crc, d, n); }))
        return false;
      Put32(h, 16, ~crc);
    } else {
      Put32(h, 16, header.dataCrc);
    }
    Put16(h, 0, HeaderChecksum(h.data(), h.size()));
    set.Write(h.data(), h.size());
    if (!ReadRange(in, dataAt, part, [&](const uint8_t* d, size_t n) { set.Write(d, n); }))
      return false;
    dataAt += int64_t(part);
    remaining -= part;
    first = false;
  } while (remaining > 0);
  return true;
}

// Copies a block that is never split (generic blocks, signatures, old-style comments).
bool CopyWhole(Archive& archive, File& in, VolumeSet& set) {
  uint64_t size = uint64_t(archive.nextBlockStart - archive.blockStart);
  if (set.Room() < size) {
    if (set.Empty()) {
      std::fprintf(stderr, "kex: the volume size is too small for a block of %llu bytes\n",
                   static_cast<unsigned long long>(size));
      return false;
    }
    if (!set.Start()) return false;
  }
  return ReadRange(in, archive.blockStart, size, [&](const uint8_t* d, size_t n) { set.Write(d, n); });
}

bool ReadHeaderBytes(Archive& archive, File& in, Bytes* raw) {
  raw->clear();
  return ReadRange(in, archive.blockStart, archive.prefix.headerSize,
                   [&](const uint8_t* d, size_t n) { raw->insert(raw->end(), d, d + n); });
}

}  // namespace

std::string FirstVolumeName(const std::string& archiveName, bool oldNaming) {
  if (oldNaming) return archiveName;
  // The last dot of the last part, found byte by byte: in UTF-8 no byte of a character beyond
  // ASCII is a dot or a separator (the ANSI lead-byte table does not apply to it).
  const size_t part = archiveName.find_last_of("/\\");
  const size_t dot = archiveName.rfind('.');
  const bool ext = dot != std::string::npos && (part == std::string::npos || dot > part);
  return ext ? archiveName.substr(0, dot) + ".part1" + archiveName.substr(dot) : archiveName + ".part1.kex";
}

bool SplitIntoVolumes(const char* source, const wchar_t* wideSource, const char* firstName,
                      const wchar_t* firstWide, uint64_t volumeSize, bool oldNaming,
                      std::vector<std::string>* names, uint64_t firstVolumeSize) {
  Archive archive;
  if (!archive.OpenArchive(source, wideSource)) return false;
  if (archive.headersEncrypted) {
    std::fprintf(stderr, "kex: an archive with encrypted headers cannot be split into volumes\n");
    return false;
  }
  File in;
  if (!in.OpenOrReport(source, wideSource)) return false;
  MainSpec main;
  main.flags = uint16_t((archive.mainHeader.flags & ~MainFlag::NewVolumeNaming) |
                        MainFlag::MultiVolume | (oldNaming ? 0 : MainFlag::NewVolumeNaming));
  main.reservedWord = archive.mainHeader.reservedWord;
  main.reservedLong = archive.mainHeader.reservedLong;
  main.cryptVersion = archive.mainHeader.cryptVersion;
  VolumeSet set(firstName, firstWide, volumeSize, firstVolumeSize, oldNaming, main, names);
  if (!set.Start()) return false;
  Bytes raw;
  while (archive.ReadBlockHeader() != 0 && archive.currentType != BlockType::EndOfArchive) {
    bool ok;
    if (archive.currentType == BlockType::FileEntry || archive.currentType == BlockType::Subheader)
      ok = ReadHeaderBytes(archive, in, &raw) && CopyEntry(archive, in, raw, set);
    else
      ok = CopyWhole(archive, in, set);
    if (!ok) return false;
    archive.SkipToNextBlock();
  }
  return set.Finish(false);
}
