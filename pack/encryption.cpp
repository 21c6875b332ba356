// Entry and header encryption for the packer, over AesEncryptor and the shared key derivation.
#include "pack/encryption.h"

#include <cstring>

#include "crypt/crc32.h"
#include "crypt/wipe.h"
#include "pack/aes_encryptor.h"
#include "pack/system_random.h"

// Entry data and headers are encrypted on separate paths, each deriving its key from the password
// and a salt. EncryptEntry pads the packed bytes itself, while PasswordHeaderCipher expects whole
// blocks; the Mark functions only set the fields that announce encryption.
bool NewSalt(Salt& salt) { return FillRandom(salt.data(), salt.size()); }

void MarkEntryEncrypted(EntrySpec& entry, const Salt& salt) {
  // HasSalt is not set here: the writer derives it from the salt field.
  entry.flags |= EntryFlag::EncryptedEntry;
  entry.salt = salt;
  entry.unpackVersion = kEncryptionVersion;
}

bool EncryptEntry(const char* password, const Salt& salt, EntrySpec& entry, Bytes& packed) {
  AesEncryptor aes;
  // Runs first, so a failure leaves `entry` and `packed` unchanged.
  if (!aes.InitFromPassword(password, salt.data())) return false;
  // Size and CRC must be taken before padding and encryption alter `packed`.
  if (!entry.unpackedSize) entry.unpackedSize = packed.size();
  if (!entry.dataCrc) entry.dataCrc = ~Crc32(0xFFFFFFFF, packed.data(), packed.size());
  MarkEntryEncrypted(entry, salt);
  // Rounds up to whole blocks: 17 bytes become 32, while 16 or 0 stay.
  packed.resize((packed.size() + AesEncryptor::kBlockSize - 1) / AesEncryptor::kBlockSize *
                AesEncryptor::kBlockSize, 0);
  aes.EncryptCbc(packed.data(), packed.size());
  // Drops any preset size so that the writer stores the padded one.
  entry.packedSize.reset();
  return true;
}

PasswordHeaderCipher::PasswordHeaderCipher(const char* password) {
  CopyPasswordText(this->password, sizeof this->password, password);
}

PasswordHeaderCipher::~PasswordHeaderCipher() { WipeMemory(password, sizeof password); }

void PasswordHeaderCipher::EncryptHeader(const uint8_t salt[8], uint8_t* data, size_t size) {
  AesEncryptor aes;
  aes.InitFromPassword(password, salt);
  aes.EncryptCbc(data, size);
}

void MarkHeadersEncrypted(MainSpec& main) {
  main.flags |= MainFlag::EncryptedHeaders | MainFlag::HasCryptVersion;
  main.cryptVersion = kEncryptionVersion;
}
