// AES table construction: GF(2^8) logarithms with generator 3 give the multiplicative inverse,
// the affine map gives the S-box, and the round tables are the S-box outputs multiplied by the
// MixColumns (02 03 01 01) and InvMixColumns (0e 0b 0d 09) coefficients.
#include "crypt/aes_tables.h"

#include "crypt/aes_x86.h"

namespace {

AesTables tables;
bool built = false;
int accelerated = -1;  // -1: not chosen yet; 0: tables; 1: AES instructions

inline uint32_t Rol(uint32_t x, int n) { return n ? (x << n) | (x >> (32 - n)) : x; }
inline uint8_t Rol8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }
inline uint8_t Xtime(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

struct GaloisLogs {
  uint8_t log[256];   // log[x] for x != 0, base 3
  uint8_t alog[255];  // 3^i
  uint8_t Mul(uint8_t a, uint8_t b) const {
    return (a && b) ? alog[(log[a] + log[b]) % 255] : 0;
  }
};

void BuildLogs(GaloisLogs& g) {
  uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {
    g.alog[i] = x;
    g.log[x] = uint8_t(i);
    x = uint8_t(x ^ Xtime(x));  // x * 3
  }
  g.log[0] = 0;
}

// A column word from the four row bytes.
inline uint32_t Column(uint8_t r0, uint8_t r1, uint8_t r2, uint8_t r3) {
  return uint32_t(r0) | uint32_t(r1) << 8 | uint32_t(r2) << 16 | uint32_t(r3) << 24;
}

void Build() {
  GaloisLogs g;
  BuildLogs(g);
  for (int x = 0; x < 256; ++x) {
    uint8_t inv = x ? g.alog[(255 - g.log[x]) % 255] : 0;
    uint8_t s = uint8_t(inv ^ Rol8(inv, 1) ^ Rol8(inv, 2) ^ Rol8(inv, 3) ^ Rol8(inv, 4) ^ 0x63);
    tables.sbox[x] = s;
    tables.invSbox[s] = uint8_t(x);
  }
  uint8_t rc = 1;
  for (int i = 0; i < 10; ++i, rc = Xtime(rc)) tables.rcon[i] = rc;
  for (int x = 0; x < 256; ++x) {
    const uint8_t b = uint8_t(x), s = tables.sbox[x], is = tables.invSbox[x];
    // Row 0's input byte feeds the output rows with the first column of the matrix.
    uint32_t inv = Column(g.Mul(is, 0x0E), g.Mul(is, 0x09), g.Mul(is, 0x0D), g.Mul(is, 0x0B));
    uint32_t mix = Column(g.Mul(b, 0x0E), g.Mul(b, 0x09), g.Mul(b, 0x0D), g.Mul(b, 0x0B));
    uint32_t fwd = Column(g.Mul(s, 0x02), s, s, g.Mul(s, 0x03));
    for (int r = 0; r < 4; ++r) {
      tables.invRound[r][x] = Rol(inv, 8 * r);
      tables.invMix[r][x] = Rol(mix, 8 * r);
      tables.fwdRound[r][x] = Rol(fwd, 8 * r);
    }
  }
  built = true;
}

}  // namespace

void AesEnsureTables() {
  if (!built) Build();
}

const AesTables& AesGetTables() { return tables; }

bool AesUsesAccelerated() {
  if (accelerated < 0) accelerated = AesNiAvailable() ? 1 : 0;
  return accelerated == 1;
}

void AesUsePortable(bool portable) { accelerated = portable ? 0 : (AesNiAvailable() ? 1 : 0); }

void AesExpandKey(const uint8_t key[16], uint32_t w[kAesRoundKeyWords]) {
  AesEnsureTables();
  const uint8_t* sbox = tables.sbox;
  for (int i = 0; i < 4; ++i) w[i] = AesLoadColumn(key + 4 * i);
  for (int i = 4; i < kAesRoundKeyWords; ++i) {
    uint32_t t = w[i - 1];
    if (i % 4 == 0) {
      // RotWord moves row 1 to row 0: a right rotation of the little-endian column.
      t = (t >> 8) | (t << 24);
      t = Column(sbox[t & 0xFF], sbox[(t >> 8) & 0xFF], sbox[(t >> 16) & 0xFF], sbox[t >> 24]);
      t ^= tables.rcon[i / 4 - 1];
    }
    w[i] = w[i - 4] ^ t;
  }
}
