// DeriveKey and KeyCache. The hashed stream is, round after round, the password's UTF-16 bytes
// (low byte first), the salt and the round number's three low bytes. In the in-place SHA-1 mode
// a long enough `raw` is rewritten by the hash as it goes, so that mode is run round by round;
// everywhere else 64 rounds are laid out in one buffer and hashed with one update.
#include "crypt/key_derivation.h"

#include <cstring>

#include "crypt/sha1.h"
#include "crypt/wipe.h"
#include "platform/charset.h"

namespace {

constexpr size_t kRawMax = 2 * kPasswordUnits + kKdfSaltSize;  // 262 bytes
constexpr size_t kRoundsPerChunk = 64;  // 64 rounds of raw + 3 bytes end on a block boundary
static_assert(kKdfIvStep % kRoundsPerChunk == 0, "vector rounds fall on chunk starts");

uint64_t derivations = 0;

// `raw`: the units as bytes, then the salt. Returns its length.
size_t MakeRaw(const uint16_t* units, size_t count, const uint8_t* salt, uint8_t raw[kRawMax]) {
  if (count > size_t(kPasswordUnits)) count = kPasswordUnits;
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    raw[n++] = uint8_t(units[i]);
    raw[n++] = uint8_t(units[i] >> 8);
  }
  if (salt) {
    std::memcpy(raw + n, salt, kKdfSaltSize);
    n += kKdfSaltSize;
  }
  return n;
}

// Byte i / 16,384 of the vector: the low byte of word 4 of the digest so far.
void TakeIvByte(const Sha1& sha, uint32_t round, bool preserveInput, uint8_t iv[16]) {
  Sha1 copy = sha;
  uint32_t digest[5];
  copy.Final(digest, preserveInput);
  iv[round / kKdfIvStep] = uint8_t(digest[4]);
  WipeMemory(digest, sizeof digest);
}

void TakeKey(Sha1& sha, bool preserveInput, uint8_t key[16]) {
  uint32_t digest[5];
  sha.Final(digest, preserveInput);
  for (int w = 0; w < 4; ++w) {
    for (int b = 0; b < 4; ++b) key[4 * w + b] = uint8_t(digest[w] >> (8 * b));
  }
  WipeMemory(digest, sizeof digest);
}

void RunRounds(uint8_t* raw, size_t rawLength, bool preserveInput, uint8_t key[16],
               uint8_t iv[16]) {
  Sha1 sha;
  for (uint32_t i = 0; i < kKdfRounds; ++i) {
    uint8_t counter[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
    sha.Update(raw, rawLength, preserveInput);
    sha.Update(counter, 3, preserveInput);
    if (i % kKdfIvStep == 0) TakeIvByte(sha, i, preserveInput, iv);
  }
  TakeKey(sha, preserveInput, key);
}

// The same stream in chunks of 64 rounds. Valid when no block of `raw` is ever rewritten: in
// the standard mode, or when `raw` is at most 64 bytes (a rewrite needs a whole block of the
// caller's data after the bytes that complete the hash buffer).
void RunChunks(const uint8_t* raw, size_t rawLength, uint8_t key[16], uint8_t iv[16]) {
  const size_t roundLength = rawLength + 3;
  uint8_t chunk[kRoundsPerChunk * (kRawMax + 3)];
  for (size_t k = 0; k < kRoundsPerChunk; ++k) std::memcpy(chunk + k * roundLength, raw, rawLength);
  const size_t chunkLength = kRoundsPerChunk * roundLength;
  Sha1 sha;
  for (uint32_t base = 0; base < kKdfRounds; base += kRoundsPerChunk) {
    for (size_t k = 0; k < kRoundsPerChunk; ++k) {
      uint8_t* counter = chunk + k * roundLength + rawLength;
      const uint32_t i = base + uint32_t(k);
      counter[0] = uint8_t(i);
      counter[1] = uint8_t(i >> 8);
      counter[2] = uint8_t(i >> 16);
    }
    if (base % kKdfIvStep == 0) {
      sha.Update(static_cast<const uint8_t*>(chunk), roundLength);
      TakeIvByte(sha, base, true, iv);
      sha.Update(static_cast<const uint8_t*>(chunk) + roundLength, chunkLength - roundLength);
    } else {
      sha.Update(static_cast<const uint8_t*>(chunk), chunkLength);
    }
  }
  TakeKey(sha, true, key);
  WipeMemory(chunk, chunkLength);
}

// The password's UTF-16 units. Passwords are UTF-8 (PasswordTextUnits); for every character of
// the ANSI code page that gives the units the conversion from that code page gave, so keys of
// archives made from ANSI passwords stay the same. Bytes that are not UTF-8 (from a source still
// in the ANSI code page) take that conversion on their first 127 bytes, given the whole
// 128-unit buffer; should it fail, each byte becomes one unit, so the key is still defined.
size_t PasswordUnits(const char* password, uint16_t units[kPasswordUnits + 1]) {
  size_t count = 0;
  if (PasswordTextUnits(password, units, &count)) return count;
  size_t length = 0;
  while (length < size_t(kPasswordUnits) && password[length]) ++length;
  char narrow[kPasswordUnits + 1];
  std::memcpy(narrow, password, length);
  narrow[length] = 0;
  wchar_t wide[kPasswordUnits + 1] = {};
  if (AnsiToWide(narrow, wide, kPasswordUnits + 1)) {
    wide[kPasswordUnits] = 0;
    while (count < size_t(kPasswordUnits) && wide[count]) {
      units[count] = uint16_t(wide[count]);
      ++count;
    }
  } else {
    for (; count < length; ++count) units[count] = uint8_t(narrow[count]);
  }
  units[count] = 0;
  WipeMemory(narrow, sizeof narrow);
  WipeMemory(wide, sizeof wide);
  return count;
}

// The part of the password that counts (PasswordTextLength), zero-filled to kPasswordSize.
void CopyPassword(char out[kPasswordSize], const char* password) { CopyPasswordText(out, kPasswordSize, password); }

}  // namespace

void DeriveKeyFromUnitsByRounds(const uint16_t* units, size_t count, const uint8_t* salt,
                                bool preserveInput, uint8_t key[16], uint8_t iv[16]) {
  uint8_t raw[kRawMax];
  const size_t rawLength = MakeRaw(units, count, salt, raw);
  RunRounds(raw, rawLength, preserveInput, key, iv);
  WipeMemory(raw, sizeof raw);
  ++derivations;
}

void DeriveKeyFromUnits(const uint16_t* units, size_t count, const uint8_t* salt,
                        bool preserveInput, uint8_t key[16], uint8_t iv[16]) {
  uint8_t raw[kRawMax];
  const size_t rawLength = MakeRaw(units, count, salt, raw);
  if (preserveInput || rawLength <= Sha1::kBlockSize)
    RunChunks(raw, rawLength, key, iv);
  else
    RunRounds(raw, rawLength, preserveInput, key, iv);
  WipeMemory(raw, sizeof raw);
  ++derivations;
}

uint64_t KeyDerivationCount() { return derivations; }

bool DeriveKeyBytes(const char* password, const uint8_t* salt, bool preserveInput,
                    uint8_t key[16], uint8_t iv[16]) {
  if (!password || !password[0]) return false;
  char copy[kPasswordSize];
  CopyPassword(copy, password);
  KeyCache& cache = ProcessKeyCache();
  if (!cache.Find(copy, salt, preserveInput, key, iv)) {
    uint16_t units[kPasswordUnits + 1];
    const size_t count = PasswordUnits(copy, units);
    DeriveKeyFromUnits(units, count, salt, preserveInput, key, iv);
    cache.Store(copy, salt, preserveInput, key, iv);
    WipeMemory(units, sizeof units);
  }
  WipeMemory(copy, sizeof copy);
  return true;
}

void DeriveKey(AesDecryptor& decryptor, const char* password, const uint8_t* salt,
               bool olderThan29, bool preserveInput) {
  if (olderThan29) return;
  uint8_t key[16], iv[16];
  if (!DeriveKeyBytes(password, salt, preserveInput, key, iv)) return;
  decryptor.Init(key, iv);
  WipeMemory(key, sizeof key);
  WipeMemory(iv, sizeof iv);
}

KeyCache::KeyCache() { Wipe(); }

KeyCache::~KeyCache() { Wipe(); }

void KeyCache::Wipe() {
  WipeMemory(entries, sizeof entries);
  next = 0;
}

bool KeyCache::Find(const char* password, const uint8_t* salt, bool preserveInput,
                    uint8_t key[16], uint8_t iv[16]) const {
  if (!password[0]) return false;
  for (const Entry& e : entries) {
    if (!e.password[0] || std::strncmp(e.password, password, kPasswordSize) != 0) continue;
    if (bool(e.hasSalt) != (salt != nullptr)) continue;
    if (salt && std::memcmp(e.salt, salt, kKdfSaltSize) != 0) continue;
    if (bool(e.preserveInput) != preserveInput) continue;
    std::memcpy(key, e.key, 16);
    std::memcpy(iv, e.iv, 16);
    return true;
  }
  return false;
}

void KeyCache::Store(const char* password, const uint8_t* salt, bool preserveInput,
                     const uint8_t key[16], const uint8_t iv[16]) {
  Entry& e = entries[next];
  WipeMemory(&e, sizeof e);
  CopyPassword(e.password, password);
  e.hasSalt = salt != nullptr;
  if (salt) std::memcpy(e.salt, salt, kKdfSaltSize);
  e.preserveInput = preserveInput;
  std::memcpy(e.key, key, 16);
  std::memcpy(e.iv, iv, 16);
  next = (next + 1) % kEntries;
}

KeyCache& ProcessKeyCache() {
  static KeyCache cache;
  return cache;
}
