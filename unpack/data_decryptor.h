// DataDecryptor: where packed data and encrypted headers are decrypted. It has the shape of
// the entry decryption (a key made from a password and an optional salt, then CBC decryption
// in place with the chaining value carried from call to call); the encryption code puts
// DeriveKey and AesDecryptor behind these two calls. Until then nothing is decrypted.
#ifndef KEX_UNPACK_DATA_DECRYPTOR_H
#define KEX_UNPACK_DATA_DECRYPTOR_H

#include <cstdint>

class DataDecryptor {
 public:
  // Makes the key from the narrow `password` and the 8-byte `salt` (null: none).
  // `olderThan29` and `preserveInput` select the derivation rules of the entry's version.
  void SetKey(const char* password, const uint8_t* salt, bool olderThan29, bool preserveInput);
  // Decrypts `size` bytes (a multiple of 16) of `data` in place.
  void DecryptCbc(uint8_t* data, int size);

 private:
  bool keySet = false;  // SetKey has run since construction
};

#endif
