// AesDecryptor: the equivalent inverse cipher on four 1 KB round tables (one lookup per state
// byte per round), or on the AES instructions where a 64-bit x86 processor has them.
#include "crypt/aes_decryptor.h"

#include <cstring>

#include "crypt/aes_x86.h"
#include "crypt/wipe.h"

namespace {

// InvMixColumns of one column word, through the byte tables.
inline uint32_t InvMixColumn(const AesTables& t, uint32_t w) {
  return t.invMix[0][w & 0xFF] ^ t.invMix[1][(w >> 8) & 0xFF] ^ t.invMix[2][(w >> 16) & 0xFF] ^
         t.invMix[3][w >> 24];
}

// One block with the tables; `in` and `out` may be the same.
void DecryptBlock(const AesTables& t, const uint32_t* rk, const uint8_t* in, uint8_t* out) {
  uint32_t s0 = AesLoadColumn(in) ^ rk[40], s1 = AesLoadColumn(in + 4) ^ rk[41];
  uint32_t s2 = AesLoadColumn(in + 8) ^ rk[42], s3 = AesLoadColumn(in + 12) ^ rk[43];
  const auto& T = t.invRound;
  // InvShiftRows moves row r of column c - r into column c.
  for (int r = kAesRounds - 1; r >= 1; --r) {
    const uint32_t* k = rk + 4 * r;
    uint32_t t0 = T[0][s0 & 0xFF] ^ T[1][(s3 >> 8) & 0xFF] ^ T[2][(s2 >> 16) & 0xFF] ^ T[3][s1 >> 24] ^ k[0];
    uint32_t t1 = T[0][s1 & 0xFF] ^ T[1][(s0 >> 8) & 0xFF] ^ T[2][(s3 >> 16) & 0xFF] ^ T[3][s2 >> 24] ^ k[1];
    uint32_t t2 = T[0][s2 & 0xFF] ^ T[1][(s1 >> 8) & 0xFF] ^ T[2][(s0 >> 16) & 0xFF] ^ T[3][s3 >> 24] ^ k[2];
    uint32_t t3 = T[0][s3 & 0xFF] ^ T[1][(s2 >> 8) & 0xFF] ^ T[2][(s1 >> 16) & 0xFF] ^ T[3][s0 >> 24] ^ k[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  const uint8_t* is = t.invSbox;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return (uint32_t(is[a & 0xFF]) | uint32_t(is[(b >> 8) & 0xFF]) << 8 |
            uint32_t(is[(c >> 16) & 0xFF]) << 16 | uint32_t(is[d >> 24]) << 24) ^ k;
  };
  AesStoreColumn(out, last(s0, s3, s2, s1, rk[0]));
  AesStoreColumn(out + 4, last(s1, s0, s3, s2, rk[1]));
  AesStoreColumn(out + 8, last(s2, s1, s0, s3, rk[2]));
  AesStoreColumn(out + 12, last(s3, s2, s1, s0, rk[3]));
}

}  // namespace

void AesDecryptor::EnsureTables() { AesEnsureTables(); }

AesDecryptor::AesDecryptor() {
  const uint8_t zero[kBlockSize] = {};
  Init(zero, zero);
}

AesDecryptor::~AesDecryptor() { Wipe(); }

void AesDecryptor::Init(const uint8_t key[16], const uint8_t iv[16]) {
  AesEnsureTables();
  AesExpandKey(key, roundKeys);
  const AesTables& t = AesGetTables();
  for (int i = 4; i < 4 * kAesRounds; ++i) roundKeys[i] = InvMixColumn(t, roundKeys[i]);
  std::memcpy(chain, iv, kBlockSize);
}

int AesDecryptor::DecryptCbc(uint8_t* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const int blocks = size / kBlockSize;
  if (AesUsesAccelerated()) {
    AesNiDecryptCbc(roundKeys, chain, buffer, size_t(blocks));
    return blocks * kBlockSize;
  }
  const AesTables& t = AesGetTables();
  uint8_t cipher[kBlockSize];
  for (int i = 0; i < blocks; ++i) {
    uint8_t* block = buffer + kBlockSize * i;
    std::memcpy(cipher, block, kBlockSize);
    DecryptBlock(t, roundKeys, block, block);
    for (int j = 0; j < kBlockSize; ++j) block[j] ^= chain[j];
    std::memcpy(chain, cipher, kBlockSize);
  }
  return blocks * kBlockSize;
}

void AesDecryptor::Wipe() {
  WipeMemory(roundKeys, sizeof roundKeys);
  WipeMemory(chain, sizeof chain);
}
