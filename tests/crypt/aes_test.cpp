// AesDecryptor: the FIPS-197 example vectors and the CBC-AES128 chain of NIST SP 800-38A,
// decrypted on both code paths (tables, and AES instructions where the processor has them);
// one call or many give the same bytes; partial blocks and the chain across calls.
#include "crypt/aes_decryptor.h"

#include <gtest/gtest.h>

#include <vector>

#include "hex.h"

namespace {

struct CbcVector {
  const char* name;
  const char* key;
  const char* iv;
  const char* plain;
  const char* cipher;
};

const CbcVector kVectors[] = {
    // FIPS-197 appendix B and C.1 (one block; a zero vector makes CBC the plain cipher).
    {"Fips197AppendixB", "2b7e151628aed2a6abf7158809cf4f3c", "00000000000000000000000000000000",
     "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"Fips197AppendixC1", "000102030405060708090a0b0c0d0e0f", "00000000000000000000000000000000",
     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    // SP 800-38A F.2.2, CBC-AES128 decryption: four chained blocks.
    {"Sp80038aCbc", "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
};

class AesPaths : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { AesUsePortable(GetParam()); }
  void TearDown() override { AesUsePortable(false); }
};

TEST_P(AesPaths, PublishedVectors) {
  for (const CbcVector& v : kVectors) {
    AesDecryptor aes;
    aes.Init(FromHex(v.key).data(), FromHex(v.iv).data());
    std::vector<uint8_t> data = FromHex(v.cipher);
    EXPECT_EQ(aes.DecryptCbc(data.data(), int(data.size())), int(data.size()));
    EXPECT_EQ(ToHex(data), v.plain) << v.name;
    // The chain ends as the last ciphertext block.
    EXPECT_EQ(ToHex(aes.Chain(), 16), std::string(v.cipher).substr(std::string(v.cipher).size() - 32)) << v.name;
  }
}

// A long stream (past the eight-block lanes of the instruction path, with a ragged end) gives
// the same bytes in one call as in calls of every block count from 1 to 9.
TEST_P(AesPaths, OneCallOrPiecesGiveTheSameBytes) {
  const std::vector<uint8_t> key = FromHex("000102030405060708090a0b0c0d0e0f");
  const std::vector<uint8_t> iv = FromHex("0f0e0d0c0b0a09080706050403020100");
  std::vector<uint8_t> cipher(16 * 37);
  for (size_t i = 0; i < cipher.size(); ++i) cipher[i] = uint8_t(i * 131 + 17);
  std::vector<uint8_t> whole = cipher;
  AesDecryptor one;
  one.Init(key.data(), iv.data());
  one.DecryptCbc(whole.data(), int(whole.size()));
  for (int piece = 1; piece <= 9; ++piece) {
    std::vector<uint8_t> parts = cipher;
    AesDecryptor aes;
    aes.Init(key.data(), iv.data());
    for (size_t at = 0; at < parts.size(); at += 16 * piece) {
      int n = int(std::min<size_t>(16 * piece, parts.size() - at));
      EXPECT_EQ(aes.DecryptCbc(parts.data() + at, n), n);
    }
    EXPECT_EQ(parts, whole) << "pieces of " << piece << " blocks";
  }
}

// 20 bytes: the first block is decrypted, the last 4 bytes and the chain after block 1 stay.
TEST_P(AesPaths, TwentyBytesDecryptOneBlockAndLeaveTheTail) {
  const CbcVector& v = kVectors[2];
  AesDecryptor aes;
  aes.Init(FromHex(v.key).data(), FromHex(v.iv).data());
  std::vector<uint8_t> data = FromHex(v.cipher);
  data.resize(20);
  const std::vector<uint8_t> before = data;
  EXPECT_EQ(aes.DecryptCbc(data.data(), 20), 16);
  EXPECT_EQ(ToHex(data.data(), 16), std::string(v.plain).substr(0, 32));
  EXPECT_TRUE(std::equal(data.begin() + 16, data.end(), before.begin() + 16));
  EXPECT_EQ(ToHex(aes.Chain(), 16), std::string(v.cipher).substr(0, 32));
  // The next call continues with block 2.
  std::vector<uint8_t> second = FromHex(std::string(v.cipher).substr(32, 32));
  aes.DecryptCbc(second.data(), 16);
  EXPECT_EQ(ToHex(second), std::string(v.plain).substr(32, 32));
}

TEST_P(AesPaths, NullOrEmptyDoesNothing) {
  AesDecryptor aes;
  const std::vector<uint8_t> key = FromHex(kVectors[0].key);
  aes.Init(key.data(), key.data());
  uint8_t block[16] = {1, 2, 3};
  EXPECT_EQ(aes.DecryptCbc(nullptr, 16), 0);
  EXPECT_EQ(aes.DecryptCbc(block, 0), 0);
  EXPECT_EQ(aes.DecryptCbc(block, -16), 0);
  EXPECT_EQ(aes.DecryptCbc(block, 15), 0);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(ToHex(aes.Chain(), 16), kVectors[0].key);
}

INSTANTIATE_TEST_SUITE_P(Path, AesPaths, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Tables" : "Accelerated";
                         });

}  // namespace
