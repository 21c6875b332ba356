// Sha1: buffering, padding and the portable block transform, plus the choice between it and
// the SHA instruction path (sha1_x86.cpp) made once at first use.
#include "crypt/sha1.h"

#include <cstring>

#include "crypt/sha1_x86.h"
#include "crypt/wipe.h"
#include "platform/le_bytes.h"

namespace {

inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Word t of the message schedule lives in place t mod 16.
inline uint32_t Expand(uint32_t w[16], int t) {
  uint32_t v = Rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
  w[t & 15] = v;
  return v;
}

// Reads `block`; when `rewrite` is given (the same block in the in-place mode) stores W64..W79
// there afterwards.
void TransformPortable(uint32_t st[5], const uint8_t* block, uint8_t* rewrite) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = LoadBe32(block + 4 * i);
  uint32_t a = st[0], b = st[1], c = st[2], d = st[3], e = st[4];
  auto step = [&](uint32_t f, uint32_t k, uint32_t wt) {
    uint32_t t = Rol(a, 5) + f + e + k + wt;
    e = d;
    d = c;
    c = Rol(b, 30);
    b = a;
    a = t;
  };
  for (int t = 0; t < 16; ++t) step((b & c) | (~b & d), 0x5A827999, w[t]);
  for (int t = 16; t < 20; ++t) step((b & c) | (~b & d), 0x5A827999, Expand(w, t));
  for (int t = 20; t < 40; ++t) step(b ^ c ^ d, 0x6ED9EBA1, Expand(w, t));
  for (int t = 40; t < 60; ++t) step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, Expand(w, t));
  for (int t = 60; t < 80; ++t) step(b ^ c ^ d, 0xCA62C1D6, Expand(w, t));
  st[0] += a;
  st[1] += b;
  st[2] += c;
  st[3] += d;
  st[4] += e;
  if (rewrite) {
    for (int i = 0; i < 16; ++i) StoreLe32(rewrite + 4 * i, w[i]);
  }
}

// The rewrite of the in-place mode on its own: W64..W79 of the block, little-endian.
void ExpandInPlace(uint8_t* block) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = LoadBe32(block + 4 * i);
  for (int t = 16; t < 80; ++t) Expand(w, t);
  for (int i = 0; i < 16; ++i) StoreLe32(block + 4 * i, w[i]);
}

// -1: not chosen yet; 0: portable; 1: SHA instructions.
int accelerated = -1;

bool UseAccelerated() {
  if (accelerated < 0) accelerated = Sha1ShaNiAvailable() ? 1 : 0;
  return accelerated == 1;
}

}  // namespace

void Sha1UsePortable(bool portable) { accelerated = portable ? 0 : (Sha1ShaNiAvailable() ? 1 : 0); }

bool Sha1UsesAccelerated() { return UseAccelerated(); }

void Sha1Transform(uint32_t state[5], uint8_t* data, size_t blocks, bool inPlace) {
  if (UseAccelerated()) {
    if (!inPlace) {
      Sha1CompressShaNi(state, data, blocks);
      return;
    }
    for (size_t i = 0; i < blocks; ++i) {
      Sha1CompressShaNi(state, data + 64 * i, 1);
      ExpandInPlace(data + 64 * i);
    }
    return;
  }
  for (size_t i = 0; i < blocks; ++i)
    TransformPortable(state, data + 64 * i, inPlace ? data + 64 * i : nullptr);
}

void Sha1Transform(uint32_t state[5], const uint8_t* data, size_t blocks) {
  if (UseAccelerated()) {
    Sha1CompressShaNi(state, data, blocks);
    return;
  }
  for (size_t i = 0; i < blocks; ++i) TransformPortable(state, data + 64 * i, nullptr);
}

void Sha1::Init() {
  state[0] = 0x67452301;
  state[1] = 0xEFCDAB89;
  state[2] = 0x98BADCFE;
  state[3] = 0x10325476;
  state[4] = 0xC3D2E1F0;
  countLow = 0;
  countHigh = 0;
}

void Sha1::Absorb(uint8_t* data, size_t length, bool inPlace) {
  size_t j = (countLow >> 3) & 63;
  uint32_t bitsLow = uint32_t(length << 3);
  countLow += bitsLow;
  if (countLow < bitsLow) ++countHigh;
  countHigh += uint32_t(uint64_t(length) >> 29);
  size_t i = 0;
  if (j + length >= kBlockSize) {
    i = kBlockSize - j;
    std::memcpy(buffer + j, data, i);
    Sha1Transform(state, static_cast<const uint8_t*>(buffer), 1);
    size_t blocks = (length - i) / kBlockSize;
    if (blocks) {
      if (inPlace)
        Sha1Transform(state, data + i, blocks, true);
      else
        Sha1Transform(state, static_cast<const uint8_t*>(data + i), blocks);
    }
    i += blocks * kBlockSize;
    j = 0;
  }
  if (length > i) std::memcpy(buffer + j, data + i, length - i);
}

void Sha1::Update(uint8_t* data, size_t length, bool preserveInput) {
  Absorb(data, length, !preserveInput);
}

void Sha1::Update(const uint8_t* data, size_t length) {
  // Absorb writes to `data` only when told to rewrite in place, which this mode never does.
  Absorb(const_cast<uint8_t*>(data), length, false);
}

void Sha1::Final(uint32_t digest[5], bool preserveInput) {
  uint8_t count[8];
  for (int i = 0; i < 4; ++i) {
    count[i] = uint8_t(countHigh >> (24 - 8 * i));
    count[4 + i] = uint8_t(countLow >> (24 - 8 * i));
  }
  // 0x80, then zeros up to 56 bytes past a block boundary, then the big-endian bit count; only
  // the internal buffer is touched, so both modes pad alike.
  size_t j = (countLow >> 3) & 63;
  buffer[j++] = 0x80;
  if (j > 56) {
    std::memset(buffer + j, 0, kBlockSize - j);
    Sha1Transform(state, static_cast<const uint8_t*>(buffer), 1);
    j = 0;
  }
  std::memset(buffer + j, 0, 56 - j);
  std::memcpy(buffer + 56, count, 8);
  Sha1Transform(state, static_cast<const uint8_t*>(buffer), 1);
  for (int i = 0; i < 5; ++i) digest[i] = state[i];
  WipeMemory(state, sizeof state);
  WipeMemory(buffer, sizeof buffer);
  countLow = countHigh = 0;
}
