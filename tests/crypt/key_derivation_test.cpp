// Key derivation against vectors computed independently with hashlib (make_kdf_vectors.py,
// which replays the in-place SHA-1 mode on the caller's buffer), on both SHA-1 transforms and
// both derivation routes; the KeyCache rules; DeriveKey's effect on a decryptor.
#include "crypt/key_derivation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "crypt/sha1.h"
#include "platform/charset.h"
#include "hex.h"

namespace {

// Checks that a password and salt give the expected AES key and vector through each entrance:
// UTF-16 units, the same units round by round, a narrow password, and straight into a decryptor. A
// row holds the password in both narrow and UTF-16LE form, so hashing can be tested apart from
// conversion. The SHA-1 choice, the process key cache and the derivation counter outlive a test,
// so the fixture clears the first and counts are compared with a value read beforehand. The
// KeyCache tests at the end use caches of their own.
struct KdfVector {
  const char* name;
  const char* narrow;     // the password as UTF-8
  const char* units;      // its UTF-16LE bytes
  // Needed because ASCII characters have a zero high byte in `units`, where strlen would stop.
  size_t unitBytes;
  const char* salt;       // 8 bytes or null
  // False selects the mode in which SHA-1 overwrites whole blocks of its input. Long passwords
  // then give another key, so one name can have a row for each mode.
  bool preserveInput;
  const char* key;        // 16 bytes
  const char* iv;         // 16 bytes
};

const KdfVector kVectors[] = {
#include "kdf_vectors.inc"
};

std::vector<uint16_t> Units(const KdfVector& v) {
  std::vector<uint16_t> u(v.unitBytes / 2);
  // Low byte first. The uint8_t casts stop a signed char from spreading its sign: bytes E9 00 give
  // 0x00E9, not 0xFFE9.
  for (size_t i = 0; i < u.size(); ++i)
    u[i] = uint16_t(uint8_t(v.units[2 * i]) | uint8_t(v.units[2 * i + 1]) << 8);
  return u;
}

// A null salt stays null, which means deriving without one.
const uint8_t* Salt(const KdfVector& v) { return reinterpret_cast<const uint8_t*>(v.salt); }

std::string Hex16(const char* bytes) { return ToHex(reinterpret_cast<const uint8_t*>(bytes), 16); }

// The name alone is not unique, so the mode is part of the lookup. A miss records a failure and
// returns the first row, which only keeps the reference valid.
const KdfVector& Find(const char* name, bool preserveInput) {
  for (const KdfVector& v : kVectors)
    if (std::strcmp(v.name, name) == 0 && v.preserveInput == preserveInput) return v;
  ADD_FAILURE() << "no vector " << name;
  return kVectors[0];
}

class KdfTransforms : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Chosen first, so that the query below speaks of the transform this test would run. TearDown
    // still runs after a skip here.
    Sha1UsePortable(GetParam());
    if (!GetParam() && !Sha1UsesAccelerated()) GTEST_SKIP() << "no SHA instructions here";
  }
  void TearDown() override { Sha1UsePortable(false); }
};

TEST_P(KdfTransforms, BothRoutesMatchTheIndependentVectors) {
  for (const KdfVector& v : kVectors) {
    const std::vector<uint16_t> units = Units(v);
    uint8_t key[16], iv[16];
    DeriveKeyFromUnits(units.data(), units.size(), Salt(v), v.preserveInput, key, iv);
    EXPECT_EQ(ToHex(key, 16), Hex16(v.key)) << v.name << " preserve " << v.preserveInput;
    EXPECT_EQ(ToHex(iv, 16), Hex16(v.iv)) << v.name << " preserve " << v.preserveInput;
    // Compared with the table again rather than with the first route, so an error shared by both
    // routes would still show.
    DeriveKeyFromUnitsByRounds(units.data(), units.size(), Salt(v), v.preserveInput, key, iv);
    EXPECT_EQ(ToHex(key, 16), Hex16(v.key)) << v.name << " by rounds";
    EXPECT_EQ(ToHex(iv, 16), Hex16(v.iv)) << v.name << " by rounds";
  }
}

INSTANTIATE_TEST_SUITE_P(Sha1, KdfTransforms, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Portable" : "Accelerated";
                         });

// Through the UTF-8 password, whatever the ANSI code page (the suites also run under 936 and
// 1252): Latin, Cyrillic and CJK passwords, and ones longer than 127 units, which count up to the
// last whole character of the first 127 units. Short passwords never give the hash a whole block
// of `raw` to rewrite, so both modes agree; long ones do not.
TEST(KeyDerivation, Utf8PasswordsGiveTheVectorsAndModesAgreeOnlyWhenShort) {
  std::map<std::string, std::string> keys;  // name + mode -> key
  for (const KdfVector& v : kVectors) {
    uint8_t key[16], iv[16];
    ASSERT_TRUE(DeriveKeyBytes(v.narrow, Salt(v), v.preserveInput, key, iv));
    EXPECT_EQ(ToHex(key, 16), Hex16(v.key)) << v.name;
    EXPECT_EQ(ToHex(iv, 16), Hex16(v.iv)) << v.name;
    keys[std::string(v.name) + (v.preserveInput ? "+" : "-")] = ToHex(key, 16);
  }
  const struct {
    const char* name;
    bool agree;
  } cases[] = {{"Ten", true},          {"TenNoSalt", true},         {"TwentyEight", true},
               {"ThirtyTwoNoSalt", true}, {"Forty", false},         {"TwentyNine", false},
               {"ThirtyThreeNoSalt", false}, {"Max127", false}};
  for (const auto& c : cases) {
    const std::string standard = keys[std::string(c.name) + "+"], inPlace = keys[std::string(c.name) + "-"];
    ASSERT_FALSE(standard.empty()) << c.name;
    EXPECT_EQ(standard == inPlace, c.agree) << c.name;
  }
}

// A password in the ANSI code page (bytes that are not UTF-8, as kex.exe and the module passed
// them before passwords were UTF-8) still gets the key it had: "caf\xE9" in 1252 is the "café"
// of the Latin1 vector. (Natively the ANSI code page is UTF-8, so such bytes never were UTF-8.)
TEST(KeyDerivation, AnsiBytesThatAreNotUtf8KeepTheirOldKey) {
  if (AnsiCodePage() != 1252) GTEST_SKIP() << "byte 0xE9 is e-acute only in 1252";
  for (bool preserve : {true, false}) {
    const KdfVector& v = Find("Latin1", preserve);
    uint8_t key[16], iv[16];
    ASSERT_TRUE(DeriveKeyBytes("caf\xE9", Salt(v), preserve, key, iv));
    EXPECT_EQ(ToHex(key, 16), Hex16(v.key)) << preserve;
    EXPECT_EQ(ToHex(iv, 16), Hex16(v.iv)) << preserve;
  }
}

TEST(KeyDerivation, SecondDerivationForTheSamePasswordAndSaltIsFree) {
  // An earlier test may have left this password in the shared cache, and the first call would then
  // derive nothing.
  ProcessKeyCache().Wipe();
  const KdfVector& v = Find("Ten", true);
  uint8_t key[16], iv[16], key2[16], iv2[16];
  const uint64_t before = KeyDerivationCount();
  ASSERT_TRUE(DeriveKeyBytes(v.narrow, Salt(v), true, key, iv));
  EXPECT_EQ(KeyDerivationCount(), before + 1);
  ASSERT_TRUE(DeriveKeyBytes(v.narrow, Salt(v), true, key2, iv2));
  EXPECT_EQ(KeyDerivationCount(), before + 1);
  EXPECT_EQ(0, std::memcmp(key, key2, 16));
  EXPECT_EQ(0, std::memcmp(iv, iv2, 16));
  // Without the salt, or in the other mode, it is a different derivation.
  ASSERT_TRUE(DeriveKeyBytes(v.narrow, nullptr, true, key2, iv2));
  // "Ten" gives the same key in both modes, yet this still derives, because the cache tells
  // entries apart by mode and not by result.
  ASSERT_TRUE(DeriveKeyBytes(v.narrow, Salt(v), false, key2, iv2));
  EXPECT_EQ(KeyDerivationCount(), before + 3);
}

TEST(KeyDerivation, EmptyPasswordOrOldVersionLeavesTheDecryptorAlone) {
  AesDecryptor aes;
  const uint8_t key[16] = {1, 2, 3}, iv[16] = {9, 8, 7};
  aes.Init(key, iv);
  const uint64_t before = KeyDerivationCount();
  const uint8_t salt[8] = {1};
  // This call is stopped by the empty password and the next by the old-version flag, the fourth
  // argument; either is enough alone.
  DeriveKey(aes, "", salt, false, true);
  DeriveKey(aes, "secret", salt, true, true);
  EXPECT_EQ(KeyDerivationCount(), before);
  EXPECT_EQ(0, std::memcmp(aes.Chain(), iv, 16));
  uint8_t k[16], v[16];
  EXPECT_FALSE(DeriveKeyBytes("", salt, true, k, v));
}

TEST(KeyDerivation, DeriveKeySetsKeyAndVector) {
  const KdfVector& v = Find("Forty", true);
  AesDecryptor derived, expected;
  DeriveKey(derived, v.narrow, Salt(v), false, true);
  expected.Init(reinterpret_cast<const uint8_t*>(v.key), reinterpret_cast<const uint8_t*>(v.iv));
  // Read before any decryption, which moves the chain on.
  EXPECT_EQ(ToHex(derived.Chain(), 16), Hex16(v.iv));
  uint8_t a[32], b[32];
  for (int i = 0; i < 32; ++i) a[i] = b[i] = uint8_t(i * 5);
  // Compares the keys by their effect: the first block depends on key and vector, the second on
  // the key and the first cipher block.
  derived.DecryptCbc(a, 32);
  expected.DecryptCbc(b, 32);
  EXPECT_EQ(ToHex(a, 32), ToHex(b, 32));
}

// The cache on its own, with made-up keys.
struct Made {
  uint8_t key[16];
  uint8_t iv[16];
  // Seed 2 gives key bytes 0x20 to 0x2F and vector bytes 0xDF down to 0xD0, so seeds 0 to 15 share
  // no key byte and a swap of key and vector would show.
  explicit Made(int seed) {
    for (int i = 0; i < 16; ++i) key[i] = uint8_t(seed * 16 + i), iv[i] = uint8_t(~key[i]);
  }
};

TEST(KeyCache, MatchesPasswordSaltAndModeExactly) {
  KeyCache cache;
  // `other` differs in its last byte only, which catches a comparison that stops early.
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8}, other[8] = {1, 2, 3, 4, 5, 6, 7, 9};
  Made a(1);
  cache.Store("pw", salt, true, a.key, a.iv);
  uint8_t key[16], iv[16];
  EXPECT_TRUE(cache.Find("pw", salt, true, key, iv));
  EXPECT_EQ(0, std::memcmp(key, a.key, 16));
  EXPECT_EQ(0, std::memcmp(iv, a.iv, 16));
  // From here each lookup changes one part of the stored entry's identity, and each must miss.
  EXPECT_FALSE(cache.Find("pw", nullptr, true, key, iv));
  EXPECT_FALSE(cache.Find("pw", other, true, key, iv));
  EXPECT_FALSE(cache.Find("pw", salt, false, key, iv));
  EXPECT_FALSE(cache.Find("PW", salt, true, key, iv));
  EXPECT_FALSE(cache.Find("pw2", salt, true, key, iv));
  EXPECT_FALSE(cache.Find("", salt, true, key, iv));
  cache.Store("pw", nullptr, true, a.key, a.iv);
  EXPECT_TRUE(cache.Find("pw", nullptr, true, key, iv));
}

TEST(KeyCache, FifthEntryReplacesTheFirstFilledEvenIfJustUsed) {
  KeyCache cache;
  const char* names[] = {"p0", "p1", "p2", "p3", "p4"};
  uint8_t key[16], iv[16];
  for (int i = 0; i < 4; ++i) {
    Made m(i);
    cache.Store(names[i], nullptr, true, m.key, m.iv);
  }
  EXPECT_TRUE(cache.Find("p0", nullptr, true, key, iv));  // used most recently
  Made m(4);
  cache.Store("p4", nullptr, true, m.key, m.iv);
  // A hit does not renew an entry: the order of storing decides. Replacing the least recently used
  // would have dropped p1 instead.
  EXPECT_FALSE(cache.Find("p0", nullptr, true, key, iv));
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(cache.Find(names[i], nullptr, true, key, iv)) << i;
  cache.Wipe();
  EXPECT_FALSE(cache.Find("p4", nullptr, true, key, iv));
}

}  // namespace
