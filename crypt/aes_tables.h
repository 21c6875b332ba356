// The process-wide AES tables, computed once at run time from logarithm and antilogarithm
// tables of GF(2^8) (polynomial 0x11B, generator 3), and the AES-128 key expansion. Column
// words are little-endian: byte r of a word is row r of the state, so a word loaded from four
// block bytes is one column.
#ifndef KEX_CRYPT_AES_TABLES_H
#define KEX_CRYPT_AES_TABLES_H

#include <cstdint>

struct AesTables {
  uint8_t sbox[256];            // SubBytes
  uint8_t invSbox[256];         // InvSubBytes
  uint8_t rcon[10];             // round constants of the key expansion: 1, 2, 4, ..., 0x36
  uint32_t invRound[4][256];    // InvSubBytes + InvMixColumns of byte x in row i, as a column
  uint32_t invMix[4][256];      // InvMixColumns of byte x in row i: converts round keys
  uint32_t fwdRound[4][256];    // SubBytes + MixColumns of byte x in row i (the packer's side)
};

// Builds the tables on the first call; later calls return at once. Not thread-safe (the
// program has one thread).
void AesEnsureTables();
// The tables; AesEnsureTables must have run.
const AesTables& AesGetTables();

constexpr int kAesRounds = 10;            // AES-128
constexpr int kAesRoundKeyWords = 4 * (kAesRounds + 1);  // 11 round keys of 4 columns

// The AES instruction path (64-bit x86 native builds, where the processor has it) is chosen at
// first use; tests and the benchmark can force the table code.
bool AesUsesAccelerated();
void AesUsePortable(bool portable);

// Expands a 16-byte key into the 44 column words of the encryption round keys.
void AesExpandKey(const uint8_t key[16], uint32_t roundKeys[kAesRoundKeyWords]);

inline uint32_t AesLoadColumn(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void AesStoreColumn(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

#endif
