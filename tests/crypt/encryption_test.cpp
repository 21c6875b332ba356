// The packer's side: AesEncryptor against SP 800-38A's CBC-AES128 encryption vector on both
// code paths, encryption undone by AesDecryptor across call boundaries, EncryptEntry's fields
// and padding, and salts from the system's random source.
#include "pack/aes_encryptor.h"

#include <gtest/gtest.h>

#include <vector>

#include "crypt/aes_decryptor.h"
#include "crypt/crc32.h"
#include "crypt/key_derivation.h"
#include "hex.h"
#include "pack/encryption.h"

namespace {

// Checks CBC encryption from three sides: against a known ciphertext, by a round trip through the
// decryptor, and through the entry-level helper that also fills in header fields. The choice of
// code path is held outside the cipher objects, so the fixture sets it before each parameterised
// test and clears it afterwards. A cipher object carries its chain from call to call, so data must
// pass through it in order and in multiples of 16 bytes.
const char kKey[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char kIv[] = "000102030405060708090a0b0c0d0e0f";
const char kPlain[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char kCipher[] =
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";

class EncryptPaths : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { AesUsePortable(GetParam()); }
  // The choice outlives the test, so without this later tests in the same program would run on the
  // portable path.
  void TearDown() override { AesUsePortable(false); }
};

TEST_P(EncryptPaths, Sp80038aCbcVectorInOneCallAndBlockByBlock) {
  // 64 takes the message in one call. 16 takes it in four, which match only if the encryptor keeps
  // its last cipher block as the vector for the next call.
  for (size_t piece : {size_t(64), size_t(16)}) {
    AesEncryptor aes;
    // Both FromHex results die at the end of this statement, so Init must be done with the
    // pointers when it returns.
    aes.Init(FromHex(kKey).data(), FromHex(kIv).data());
    std::vector<uint8_t> data = FromHex(kPlain);
    for (size_t at = 0; at < data.size(); at += piece) EXPECT_EQ(aes.EncryptCbc(data.data() + at, piece), piece);
    EXPECT_EQ(ToHex(data), kCipher) << "pieces of " << piece;
  }
}

TEST_P(EncryptPaths, DecryptorUndoesItAcrossRaggedCalls) {
  std::vector<uint8_t> plain(16 * 41);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 29 + 3);
  const std::vector<uint8_t> key = FromHex(kKey), iv = FromHex(kIv);
  std::vector<uint8_t> data = plain;
  AesEncryptor enc;
  enc.Init(key.data(), iv.data());
  EXPECT_EQ(enc.EncryptCbc(data.data(), data.size()), data.size());
  AesDecryptor dec;
  dec.Init(key.data(), iv.data());
  // 1, 3, 10, 2 and 25 blocks add up to 656 bytes, the whole buffer, so each size is used once.
  const int pieces[] = {16, 48, 160, 32, 400};
  size_t at = 0;
  for (int i = 0; at < data.size(); ++i) {
    int n = int(std::min<size_t>(pieces[i % 5], data.size() - at));
    dec.DecryptCbc(data.data() + at, n);
    at += size_t(n);
  }
  EXPECT_EQ(data, plain);
}

INSTANTIATE_TEST_SUITE_P(Path, EncryptPaths, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Tables" : "Accelerated";
                         });

TEST(EncryptEntry, PadsEncryptsAndMarksTheEntry) {
  const Salt salt = {1, 2, 3, 4, 5, 6, 7, 8};
  // 18 bytes, two past a block boundary, so padding has to add 14 to reach 32.
  const Bytes plain = {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '?'};
  Bytes data = plain;
  EntrySpec entry;
  ASSERT_TRUE(EncryptEntry("pass", salt, entry, data));
  EXPECT_EQ(data.size(), 32u);
  EXPECT_EQ(entry.unpackedSize.value(), plain.size());
  // The checksum covers the 18 plain bytes, not the padded 32.
  EXPECT_EQ(entry.dataCrc.value(), ~Crc32(0xFFFFFFFF, plain.data(), plain.size()));
  EXPECT_TRUE(entry.flags & EntryFlag::EncryptedEntry);
  EXPECT_EQ(entry.salt.value(), salt);
  EXPECT_EQ(entry.unpackVersion, 36);

  AesDecryptor dec;
  DeriveKey(dec, "pass", salt.data(), false, true);
  dec.DecryptCbc(data.data(), int(data.size()));
  Bytes expected = plain;
  // Decryption returns the padding too; only the recorded unpacked size tells these 14 zeros from
  // data.
  expected.resize(32, 0);
  EXPECT_EQ(data, expected);

  Bytes untouched = plain;
  EntrySpec none;
  EXPECT_FALSE(EncryptEntry("", salt, none, untouched));
  EXPECT_EQ(untouched, plain);
}

TEST(EncryptEntry, EmptyDataStaysEmpty) {
  Bytes data;
  EntrySpec entry;
  ASSERT_TRUE(EncryptEntry("pass", Salt{}, entry, data));
  // Zero is already a multiple of 16, so no padding block is added.
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(entry.unpackedSize.value(), 0u);
}

TEST(NewSalt, ComesFromTheSystemSource) {
  Salt a{}, b{};
  ASSERT_TRUE(NewSalt(a));
  ASSERT_TRUE(NewSalt(b));
  EXPECT_NE(a, b);  // equal with probability 2^-64
}

}  // namespace
