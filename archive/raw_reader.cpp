// RawReader and SavedPosition. Decrypted reads are rounded up to whole 16-byte blocks; the
// extra bytes stay in the buffer and serve the next Read before the file is touched again.
#include "archive/raw_reader.h"

#include <cstring>

#include "crypt/aes_decryptor.h"
#include "crypt/crc32.h"
#include "platform/file.h"
#include "platform/le_bytes.h"

namespace {
constexpr size_t kCryptBlock = 16;
}

void RawReader::Read(size_t count) {
  if (count == 0) return;
  if (!decryptor) {
    // After a short read the buffer is already larger than `filled`, and the next read overwrites
    // that unused tail.
    if (buffer.Size() < filled + count) buffer.Resize(filled + count);
    int32_t got = source->Read(buffer.Data() + filled, int32_t(count));
    if (got > 0) filled += size_t(got);
    return;
  }
  // Bytes already decrypted but not yet asked for; they must be used up first, as the file
  // position is already past them.
  size_t ready = buffer.Size() - filled;
  if (count <= ready) {
    filled += count;
    return;
  }
  // Read(7) fetches 16 bytes and leaves 9 ready; a following Read(25) lacks 16 and fetches one
  // more block.
  size_t missing = (count - ready + kCryptBlock - 1) / kCryptBlock * kCryptBlock;
  size_t at = buffer.Size();
  buffer.Grow(missing);
  // Data() is called again after Grow, which may have moved the block.
  int32_t got = source->Read(buffer.Data() + at, int32_t(missing));
  decryptor->DecryptCbc(buffer.Data() + at, int(missing));
  if (got > 0) filled += count;
}

uint8_t RawReader::Get8() {
  if (!Has(1)) return 0;
  return buffer[cursor++];
}

uint16_t RawReader::Get16() {
  if (!Has(2)) return 0;
  uint16_t v = LoadLe16(buffer.Data() + cursor);
  cursor += 2;
  return v;
}

uint32_t RawReader::Get32() {
  if (!Has(4)) return 0;
  uint32_t v = LoadLe32(buffer.Data() + cursor);
  cursor += 4;
  return v;
}

void RawReader::GetBytes(void* dst, size_t count) {
  if (count == 0) return;
  if (!Has(count)) {
    std::memset(dst, 0, count);
    return;
  }
  std::memcpy(dst, buffer.Data() + cursor, count);
  cursor += count;
}

// Too large a count stops at `filled`, and the cursor never moves back.
void RawReader::Skip(size_t count) { cursor = Has(count) ? cursor + count : filled > cursor ? filled : cursor; }

uint32_t RawReader::Checksum(bool processedOnly) const {
  if (filled < 3) return 0xFFFFFFFFu;
  size_t n = processedOnly ? cursor : filled;
  // With `processedOnly` the cursor may still be at 0 or 1, where n - 2 would wrap to a huge
  // length.
  if (n < 2) return 0xFFFFFFFFu;
  return Crc32(0xFFFFFFFFu, buffer.Data() + 2, n - 2);
}

SavedPosition::SavedPosition(File& file)
    : file(file), position(file.Tell()), closeCount(file.CloseCount) {}

SavedPosition::~SavedPosition() {
  // After a close, the File may hold another volume, where the old position means nothing.
  if (file.CloseCount == closeCount) file.Seek(position, kSeekBegin);
}
