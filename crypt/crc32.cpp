// CRC-32 by slicing: eight bytes per step once the pointer is 8-byte aligned, byte by byte
// before and after. Table 0 is the classic byte table; table k advances a byte k positions
// further, so one step folds eight bytes with eight lookups. Where the processor multiplies
// without carries, Crc32 takes a folding path of crc32_x86.cpp instead (the widest it has,
// chosen once).
#include "crypt/crc32.h"

#include "crypt/crc32_x86.h"
#include "platform/le_bytes.h"

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;
// 8 tables of 256 entries: crcTables[k][b] is the CRC of byte b followed by k zero bytes.
uint32_t crcTables[8][256];

void BuildTables() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    crcTables[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = crcTables[0][i];
    for (int k = 1; k < 8; ++k) {
      c = crcTables[0][c & 0xFF] ^ (c >> 8);
      crcTables[k][i] = c;
    }
  }
}

}  // namespace

void InitCrc32Table() {
  // A guarded static: packer threads may start on the tables together (the module, built
  // without thread-safe statics, has one thread).
  static const bool built = (BuildTables(), true);
  (void)built;
}

uint32_t Crc32Table(uint32_t start, const void* data, size_t length) {
  InitCrc32Table();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t c = start;
  while (length > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    c = crcTables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    --length;
  }
  for (; length >= 8; length -= 8, p += 8) {
    uint32_t low = LoadLe32(p) ^ c;
    uint32_t high = LoadLe32(p + 4);
    c = crcTables[7][low & 0xFF] ^ crcTables[6][(low >> 8) & 0xFF] ^
        crcTables[5][(low >> 16) & 0xFF] ^ crcTables[4][low >> 24] ^
        crcTables[3][high & 0xFF] ^ crcTables[2][(high >> 8) & 0xFF] ^
        crcTables[1][(high >> 16) & 0xFF] ^ crcTables[0][high >> 24];
  }
  while (length-- > 0) c = crcTables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return c;
}

uint32_t Crc32(uint32_t start, const void* data, size_t length) {
#if defined(__x86_64__)
  static const int fold = Crc32VpclmulAvailable() ? 2 : Crc32ClmulAvailable() ? 1 : 0;
  if (fold == 2) return Crc32Vpclmul(start, data, length);
  if (fold == 1) return Crc32Clmul(start, data, length);
#endif
  return Crc32Table(start, data, length);
}
