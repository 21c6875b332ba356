// AesDecryptor: AES-128 decryption in CBC mode, in place, over whole 16-byte blocks, with the
// chaining value carried from one call to the next. Round keys are kept in the form of the
// equivalent inverse cipher (InvMixColumns applied to round keys 1 to 9).
#ifndef KEX_CRYPT_AES_DECRYPTOR_H
#define KEX_CRYPT_AES_DECRYPTOR_H

#include <cstdint>

#include "crypt/aes_tables.h"

class AesDecryptor {
 public:
  static constexpr int kBlockSize = 16;

  // Builds the shared tables when they do not exist yet.
  static void EnsureTables();

  // Starts with the all-zero key and vector, a defined state for data decrypted before any key
  // was derived (such data never passes its checksum).
  AesDecryptor();
  ~AesDecryptor();
  AesDecryptor(const AesDecryptor&) = delete;
  AesDecryptor& operator=(const AesDecryptor&) = delete;

  // Expands `key`, converts round keys 1 to 9 for decryption and sets the chain to `iv`.
  void Init(const uint8_t key[16], const uint8_t iv[16]);
  // Decrypts the first size / 16 blocks of `buffer` in place; returns the bytes processed.
  // Null or size <= 0: nothing, 0. Bytes past the last whole block are left as they are.
  int DecryptCbc(uint8_t* buffer, int size);
  // Overwrites key material and chain with zeros.
  void Wipe();

  const uint8_t* Chain() const { return chain; }

 private:
  alignas(16) uint32_t roundKeys[kAesRoundKeyWords];  // columns; round r at 4r, 1..9 converted
  alignas(16) uint8_t chain[kBlockSize];  // the vector at first, then the last ciphertext block
};

#endif
