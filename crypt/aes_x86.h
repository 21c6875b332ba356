// AES-128 on the x86 AES instructions, for 64-bit x86 native builds only (the i686 module keeps
// the table code alone, to stay small). Round keys are the 44 little-endian column words of
// aes_tables.h, which on x86 lie in memory as the standard round-key bytes.
#ifndef KEX_CRYPT_AES_X86_H
#define KEX_CRYPT_AES_X86_H

#include <cstddef>
#include <cstdint>

// True when this build has the path and the processor has AES-NI and SSE2.
bool AesNiAvailable();
// CBC decryption in place with equivalent-inverse-cipher round keys; updates `chain`.
void AesNiDecryptCbc(const uint32_t* roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks);
// CBC encryption in place with encryption round keys; updates `chain` (the last ciphertext).
void AesNiEncryptCbc(const uint32_t* roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks);

#endif
