// Password key derivation: AES key and initialisation vector from a UTF-8 password and an
// optional 8-byte salt, by 262,144 rounds of SHA-1 over the password's UTF-16 bytes, the salt
// and a 3-byte round counter; and the process-wide KeyCache of the last four derivations.
#ifndef KEX_CRYPT_KEY_DERIVATION_H
#define KEX_CRYPT_KEY_DERIVATION_H

#include <cstddef>
#include <cstdint>

#include "crypt/aes_decryptor.h"
#include "crypt/password_text.h"

constexpr int kKdfSaltSize = 8;
constexpr uint32_t kKdfRounds = 0x40000;  // 262,144
constexpr uint32_t kKdfIvStep = 0x4000;   // one vector byte every 16,384 rounds: 16 bytes

// Initialises `decryptor` for the password and salt (null: none). Does nothing at all, leaving
// the decryptor's key and chain as they were, when the password is empty or `olderThan29` is
// set. `preserveInput` selects the SHA-1 mode (set for unpack and encryption versions >= 36).
void DeriveKey(AesDecryptor& decryptor, const char* password, const uint8_t* salt,
               bool olderThan29, bool preserveInput);

// The key and vector for the password and salt, from the cache or derived (and then cached).
// False, with nothing written, for an empty password. Only the whole characters of the first
// 127 UTF-16 units count (PasswordTextLength).
bool DeriveKeyBytes(const char* password, const uint8_t* salt, bool preserveInput,
                    uint8_t key[16], uint8_t iv[16]);

// The derivation itself on `count` (<= 127) UTF-16 units; no cache. Takes the fast route
// (large SHA-1 updates) wherever it gives the same bytes as the round-by-round definition.
void DeriveKeyFromUnits(const uint16_t* units, size_t count, const uint8_t* salt,
                        bool preserveInput, uint8_t key[16], uint8_t iv[16]);
// The round-by-round definition: two SHA-1 updates per round. For tests and the benchmark.
void DeriveKeyFromUnitsByRounds(const uint16_t* units, size_t count, const uint8_t* salt,
                                bool preserveInput, uint8_t key[16], uint8_t iv[16]);

// Full derivations computed so far in this process (cache hits do not count).
uint64_t KeyDerivationCount();

class KeyCache {
 public:
  static constexpr int kEntries = 4;

  KeyCache();
  ~KeyCache();  // wipes every entry
  KeyCache(const KeyCache&) = delete;
  KeyCache& operator=(const KeyCache&) = delete;

  // The first entry with this password (compared byte for byte), salt (both none, or the same
  // 8 bytes) and mode: copies its key and vector and returns true.
  bool Find(const char* password, const uint8_t* salt, bool preserveInput, uint8_t key[16],
            uint8_t iv[16]) const;
  // Fills entry `next` and moves `next` on by one (mod 4), whether or not entries were used.
  void Store(const char* password, const uint8_t* salt, bool preserveInput, const uint8_t key[16],
             const uint8_t iv[16]);
  // Overwrites every entry with zeros (empty passwords never match).
  void Wipe();

 private:
  struct Entry {
    uint8_t key[16];                // derived AES key
    uint8_t iv[16];                 // derived initialisation vector
    char password[kPasswordSize];   // UTF-8, zero-terminated; empty: unused
    uint8_t hasSalt;                // a salt was used
    uint8_t salt[kKdfSaltSize];        // the salt, when used
    uint8_t preserveInput;          // the SHA-1 mode used
  };
  Entry entries[kEntries];
  int next;  // entry to fill next, 0 to 3
};

// The one cache of the process; lives until exit, when it is wiped.
KeyCache& ProcessKeyCache();

#endif
