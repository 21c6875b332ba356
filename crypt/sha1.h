// Sha1: SHA-1 of FIPS 180-1 with two modes of Update. With `preserveInput` set the caller's data
// is only read (the standard behaviour). With it clear, every complete 64-byte block that is
// transformed where it lies in the caller's data is left holding the expanded message words
// W64..W79 (little-endian 32-bit values): the mode older archives derive their keys with.
#ifndef KEX_CRYPT_SHA1_H
#define KEX_CRYPT_SHA1_H

#include <cstddef>
#include <cstdint>

class Sha1 {
 public:
  static constexpr size_t kBlockSize = 64;

  Sha1() { Init(); }
  void Init();
  // Hashes `length` bytes of `data`; with `preserveInput` clear, may rewrite whole blocks of it.
  void Update(uint8_t* data, size_t length, bool preserveInput);
  // The standard mode for data that must not change.
  void Update(const uint8_t* data, size_t length);
  // Pads, writes the five digest words and clears the state (wiped: it may derive from a secret).
  void Final(uint32_t digest[5], bool preserveInput);

 private:
  // Takes `length` bytes of which the first ones complete `buffer`; shared by both Updates.
  void Absorb(uint8_t* data, size_t length, bool inPlace);

  uint32_t state[5];   // chaining words H0..H4
  uint32_t countLow;   // bits hashed so far, low half
  uint32_t countHigh;  // bits hashed so far, high half
  uint8_t buffer[kBlockSize];  // pending input: countLow / 8 % 64 bytes are valid
};

// The block transform on `blocks` consecutive 64-byte blocks. With `inPlace` each block is
// rewritten to W64..W79 afterwards; otherwise `data` is only read. Uses the processor's SHA
// instructions when it has them (64-bit native builds), with the same results.
void Sha1Transform(uint32_t state[5], uint8_t* data, size_t blocks, bool inPlace);
void Sha1Transform(uint32_t state[5], const uint8_t* data, size_t blocks);
// Chooses the portable transform even where the SHA instructions exist (tests and benchmark).
void Sha1UsePortable(bool portable);
// True when the SHA instruction path is in use.
bool Sha1UsesAccelerated();

#endif
