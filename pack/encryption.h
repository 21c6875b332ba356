// The packer's encryption: entry data padded to whole AES blocks and encrypted in CBC mode with
// the key derived from the password and an 8-byte salt, and the HeaderCipher that encrypts
// headers for BlockWriter::EncryptHeaders. Everything is written for version 36, which makes
// readers derive keys in the standard SHA-1 mode.
#ifndef KEX_PACK_ENCRYPTION_H
#define KEX_PACK_ENCRYPTION_H

#include <array>
#include <cstdint>

#include "crypt/password_text.h"
#include "pack/block_writer.h"

constexpr uint8_t kEncryptionVersion = 36;  // unpack version of encrypted entries, cryptVersion
constexpr int kPackPasswordSize = kPasswordSize;  // UTF-8 password buffers, terminator included

using Salt = std::array<uint8_t, 8>;

// A fresh salt from the system's random source; false when the source fails.
bool NewSalt(Salt& salt);

// Marks an entry as encrypted with `salt`: EncryptedEntry, HasSalt with the salt, unpack
// version 36.
void MarkEntryEncrypted(EntrySpec& entry, const Salt& salt);

// Turns `entry` and `packed` into an encrypted entry: the unpacked size and CRC default to
// those of `packed` (right for stored data; callers of compressed data set both), the salt is
// stored with HasSalt, EncryptedEntry is set, the unpack version becomes 36, and `packed` is
// padded with zeros to a multiple of 16 and encrypted. False for an empty password.
bool EncryptEntry(const char* password, const Salt& salt, EntrySpec& entry, Bytes& packed);

// Encrypts each header from a fresh chain with the key and vector of the archive password and
// the header's salt (derived once per salt: the process-wide key cache keeps it).
class PasswordHeaderCipher : public HeaderCipher {
 public:
  explicit PasswordHeaderCipher(const char* password);
  ~PasswordHeaderCipher() override;  // wipes the password copy
  void EncryptHeader(const uint8_t salt[8], uint8_t* data, size_t size) override;

 private:
  char password[kPackPasswordSize];  // zero-terminated copy of the archive password
};

// The main header fields that announce encrypted headers: EncryptedHeaders, HasCryptVersion
// and cryptVersion 36.
void MarkHeadersEncrypted(MainSpec& main);

#endif
