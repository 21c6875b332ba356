// AesEncryptor: the forward cipher on four 1 KB round tables, or on the AES instructions where
// a 64-bit x86 processor has them (the same choice AesDecryptor makes).
#include "pack/aes_encryptor.h"

#include <cstring>

#include "crypt/aes_x86.h"
#include "crypt/key_derivation.h"
#include "crypt/wipe.h"

namespace {

// One block with the tables; `in` and `out` may be the same. ShiftRows moves row r of column
// c + r into column c.
void EncryptBlock(const AesTables& t, const uint32_t* rk, const uint8_t* in, uint8_t* out) {
  // The whole input is read into s0 to s3 before anything is stored, which is what allows in and
  // out to be the same. Row 0 of a column is its low byte.
  uint32_t s0 = AesLoadColumn(in) ^ rk[0], s1 = AesLoadColumn(in + 4) ^ rk[1];
  uint32_t s2 = AesLoadColumn(in + 8) ^ rk[2], s3 = AesLoadColumn(in + 12) ^ rk[3];
  const auto& T = t.fwdRound;
  for (int r = 1; r < kAesRounds; ++r) {
    const uint32_t* k = rk + 4 * r;
    // Each table lookup does SubBytes and MixColumns for one byte. Column 0 takes row 0 from s0,
    // row 1 from s1, row 2 from s2 and row 3 from s3; the other columns start one further on.
    uint32_t t0 = T[0][s0 & 0xFF] ^ T[1][(s1 >> 8) & 0xFF] ^ T[2][(s2 >> 16) & 0xFF] ^ T[3][s3 >> 24] ^ k[0];
    uint32_t t1 = T[0][s1 & 0xFF] ^ T[1][(s2 >> 8) & 0xFF] ^ T[2][(s3 >> 16) & 0xFF] ^ T[3][s0 >> 24] ^ k[1];
    uint32_t t2 = T[0][s2 & 0xFF] ^ T[1][(s3 >> 8) & 0xFF] ^ T[2][(s0 >> 16) & 0xFF] ^ T[3][s1 >> 24] ^ k[2];
    uint32_t t3 = T[0][s3 & 0xFF] ^ T[1][(s0 >> 8) & 0xFF] ^ T[2][(s1 >> 16) & 0xFF] ^ T[3][s2 >> 24] ^ k[3];
    // Assigned only now, because all four new columns need the old ones.
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  const uint8_t* sb = t.sbox;
  const uint32_t* k = rk + 4 * kAesRounds;
  // The last round has no MixColumns, so it takes plain S-box bytes instead of the round tables.
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t key) {
    return (uint32_t(sb[a & 0xFF]) | uint32_t(sb[(b >> 8) & 0xFF]) << 8 |
            uint32_t(sb[(c >> 16) & 0xFF]) << 16 | uint32_t(sb[d >> 24]) << 24) ^ key;
  };
  AesStoreColumn(out, last(s0, s1, s2, s3, k[0]));
  AesStoreColumn(out + 4, last(s1, s2, s3, s0, k[1]));
  AesStoreColumn(out + 8, last(s2, s3, s0, s1, k[2]));
  AesStoreColumn(out + 12, last(s3, s0, s1, s2, k[3]));
}

}  // namespace

AesEncryptor::AesEncryptor() {
  const uint8_t zero[kBlockSize] = {};
  Init(zero, zero);
}

AesEncryptor::~AesEncryptor() { Wipe(); }

void AesEncryptor::Init(const uint8_t key[16], const uint8_t iv[16]) {
  AesExpandKey(key, roundKeys);
  std::memcpy(chain, iv, kBlockSize);
}

bool AesEncryptor::InitFromPassword(const char* password, const uint8_t* salt) {
  uint8_t key[16], iv[16];
  // On failure the earlier key and chain stay in force.
  if (!DeriveKeyBytes(password, salt, true, key, iv)) return false;
  Init(key, iv);
  WipeMemory(key, sizeof key);
  WipeMemory(iv, sizeof iv);
  return true;
}

size_t AesEncryptor::EncryptCbc(uint8_t* data, size_t size) {
  // A partial block at the end is left as it was: 40 bytes give 2 blocks, 32 bytes processed and 8
  // untouched.
  const size_t blocks = size / kBlockSize;
  if (!data || !blocks) return 0;
  if (AesUsesAccelerated()) {
    AesNiEncryptCbc(roundKeys, chain, data, blocks);
    return blocks * kBlockSize;
  }
  const AesTables& t = AesGetTables();
  for (size_t i = 0; i < blocks; ++i) {
    uint8_t* block = data + kBlockSize * i;
    for (size_t j = 0; j < kBlockSize; ++j) block[j] ^= chain[j];
    EncryptBlock(t, roundKeys, block, block);
    // Kept for the next block and the next call, so data split at block boundaries encrypts as if
    // given at once.
    std::memcpy(chain, block, kBlockSize);
  }
  return blocks * kBlockSize;
}

void AesEncryptor::Wipe() {
  // Init has to run again before further encryption.
  WipeMemory(roundKeys, sizeof roundKeys);
  WipeMemory(chain, sizeof chain);
}
