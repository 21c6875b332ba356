// PackedDataIO: bounded packed reads that may span volumes, the CRC of split parts, the
// decryption hook, memory or file output with its CRC-32, test mode and progress.
#include "archive/packed_data_io.h"

#include <cstring>

#include "archive/archive.h"
#include "archive/volume.h"
#include "crypt/crc32.h"
#include "crypt/key_derivation.h"
#include "platform/file.h"
#include "platform/heap.h"
#include "run/error_state.h"
#include "run/front_end.h"

namespace {
constexpr int kCryptBlock = 16;
constexpr int kCopyBufferSize = 65536;
}  // namespace

PackedDataIO::PackedDataIO() : volumeSize(0) {
  AesDecryptor::EnsureTables();
  Reset();
}

// Both CRCs start at all ones, the seed of a running CRC-32 whose complement is the final value.
// progressReached is left alone too, so the reported position does not fall back when a new entry
// begins.
void PackedDataIO::Reset() {
  memoryOutput = false;
  memoryCursor = nullptr;
  memoryLeft = 0;
  packedLeft = 0;
  showProgress = true;
  testMode = false;
  skipChecksum = false;
  sourceArchive = nullptr;
  destFile = nullptr;
  flagsHeader = nullptr;
  continuesInNextVolume = false;
  nextVolumeMissing = false;
  commandLetter = 0;
  packedReadCount = 0;
  unpackedWriteCount = 0;
  doneVolumesSize = 0;
  allVolumesSize = 0;
  outputCrc = 0xFFFFFFFFu;
  packedCrc = 0xFFFFFFFFu;
  decryptMethod = 0;
}

void PackedDataIO::AttachFiles(Archive* source, File* destination) {
  if (source) sourceArchive = source;
  if (destination) destFile = destination;
}

void PackedDataIO::SetMemoryOutput(uint8_t* buffer, uint32_t capacity) {
  memoryOutput = true;
  memoryCursor = buffer;
  memoryLeft = capacity;
}

void PackedDataIO::SetDecryption(int method, const char* password, const uint8_t* salt,
                                 bool preserveInput) {
  // A null or empty password leaves decryptMethod at 0, so ReadPacked hands the bytes out as
  // stored and the key derivation is skipped.
  bool havePassword = password && password[0] != 0;
  decryptMethod = havePassword ? method : 0;
  if (havePassword) DeriveKey(decryptor, password, salt, method < 29, preserveInput);
}

bool PackedDataIO::ContinuesInNext() const {
  const EntryHeader* header = flagsHeader;
  if (!header && sourceArchive) header = &sourceArchive->fileHeader;
  return header && header->Has(EntryFlag::ContinuesInNext);
}

// Usually does one file read per call, capped at packedLeft, and loops only when that read ends a
// split part. With count 65536 and 40000 bytes left in this volume, it reads 40000, switches
// volume and asks the next one for the remaining 25536. Returns the bytes delivered, 0 at the end
// of the entry, or -1 on failure.
int PackedDataIO::ReadPacked(uint8_t* buffer, int count) {
  const int requested = count;
  int total = 0;
  int got = 0;
  uint8_t* at = buffer;
  while (count > 0) {
    int size = count;
    if (int64_t(count) > packedLeft) size = packedLeft > 0 ? int(packedLeft) : 0;
    if (!sourceArchive || !sourceArchive->IsOpen()) return -1;
    got = size > 0 ? sourceArchive->Read(at, size) : 0;
    if (got < 0) break;
    // The sum covers the bytes as stored, so it has to be taken before DecryptCbc changes them,
    // and before SwitchVolume, which compares packedCrc with the header's value and then restarts
    // it.
    if (ContinuesInNext()) packedCrc = Crc32(packedCrc, at, size_t(got));
    packedReadCount += uint64_t(got);
    total += got;
    at += got;
    count -= got;
    packedLeft -= got;
    // On success SwitchVolume has set packedLeft, packedReadCount and continuesInNextVolume for
    // the new part, so the loop can simply go on filling the same buffer.
    if (packedLeft == 0 && continuesInNextVolume) {
      if (!SwitchVolume(*sourceArchive, this, commandLetter)) {
        nextVolumeMissing = true;
        return -1;
      }
      continue;
    }
    break;
  }
  if (sourceArchive) ReportProgress(volumeSize, uint64_t(sourceArchive->blockStart) + packedReadCount);
  int result = total;
  if (got == -1) {
    result = -1;
  } else if (decryptMethod != 0 && total > 0) {
    // Callers ask for multiples of 16 and encrypted parts are multiples of 16, so rounding up
    // stays inside the buffer; a caller that asks otherwise never gets bytes written past it.
    int rounded = (total + kCryptBlock - 1) / kCryptBlock * kCryptBlock;
    // With total 20, a request of 64 decrypts 32 bytes, but a request of 24 decrypts only 16.
    if (rounded > requested) rounded = requested / kCryptBlock * kCryptBlock;
    decryptor.DecryptCbc(buffer, rounded);
  }
  UserBreakCheck();
  return result;
}

void PackedDataIO::WriteUnpacked(const uint8_t* buffer, size_t count) {
  if (memoryOutput) {
    // A block larger than the room left is not copied even in part, though the count and CRC below
    // still include it.
    if (count <= memoryLeft) {
      if (count) std::memcpy(memoryCursor, buffer, count);
      memoryCursor += count;
      memoryLeft -= uint32_t(count);
    }
  } else if (!testMode && destFile) {
    destFile->Write(buffer, uint32_t(count));
  }
  unpackedWriteCount += count;
  if (!skipChecksum) outputCrc = Crc32(outputCrc, buffer, count);
  UserBreakCheck();
}

void PackedDataIO::ReportProgress(uint64_t size, uint64_t position) {
  if (!showProgress || !sourceArchive) return;
  if (allVolumesSize != 0) {
    size = allVolumesSize;
    position += doneVolumesSize;
  }
  if (position < progressReached) position = progressReached;
  progressReached = position;
  CurrentFrontEnd().UpdateProgress(size, position, sourceArchive->fileHeader.unpackedSize64,
                                   unpackedWriteCount);
}

void CopyStoredData(PackedDataIO& io, int64_t size) {
  uint8_t* buffer = static_cast<uint8_t*>(HeapAllocate(kCopyBufferSize));
  if (!buffer) ErrorState::OutOfMemory();
  for (;;) {
    int got = io.ReadPacked(buffer, kCopyBufferSize);
    if (got <= 0) break;
    int64_t piece = got;
    // Once `size` is used up, pieces are empty but reading goes on until the packed data ends. For
    // size 100000 and full reads, the writes are 65536, 34464, then 0.
    if (size < piece) piece = size > 0 ? size : 0;
    io.WriteUnpacked(buffer, size_t(piece));
    if (size >= 0) size -= piece;
  }
  HeapRelease(buffer);
}
