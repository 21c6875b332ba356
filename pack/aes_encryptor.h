// AesEncryptor: AES-128 encryption in CBC mode, in place, over whole 16-byte blocks, with the
// chaining value carried from call to call: the inverse of AesDecryptor, for the packer.
// Key and vector come from the password and salt by the same derivation the reader uses.
#ifndef KEX_PACK_AES_ENCRYPTOR_H
#define KEX_PACK_AES_ENCRYPTOR_H

#include <cstddef>
#include <cstdint>

#include "crypt/aes_tables.h"

class AesEncryptor {
 public:
  static constexpr size_t kBlockSize = 16;

  AesEncryptor();
  ~AesEncryptor();  // wipes key material
  AesEncryptor(const AesEncryptor&) = delete;
  AesEncryptor& operator=(const AesEncryptor&) = delete;

  void Init(const uint8_t key[16], const uint8_t iv[16]);
  // Key and vector derived from `password` and the 8-byte `salt` (null: none) in the standard
  // SHA-1 mode, the one unpack and encryption version 36 select. False for an empty password.
  bool InitFromPassword(const char* password, const uint8_t* salt);
  // Encrypts the first size / 16 blocks of `data` in place; returns the bytes processed.
  size_t EncryptCbc(uint8_t* data, size_t size);
  void Wipe();

 private:
  alignas(16) uint32_t roundKeys[kAesRoundKeyWords];  // encryption round keys, columns
  alignas(16) uint8_t chain[kBlockSize];  // the vector at first, then the last ciphertext block
};

#endif
