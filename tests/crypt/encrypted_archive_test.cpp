// The reading side of encryption on archives made with the packer's cipher: encrypted headers
// with their prompt and one derivation per salt, a wrong password (message 112, code 3, the
// archive closed), the SHA-1 mode chosen by the encryption and unpack versions, and encrypted
// entry data and comments decrypted through PackedDataIO, whole or in pieces.
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "archive/archive_fixture.h"
#include "archive/packed_data_io.h"
#include "crypt/crc32.h"
#include "crypt/key_derivation.h"
#include "pack/aes_encryptor.h"
#include "pack/encryption.h"
#include "platform/charset.h"
#include "texts/message_ids.h"

namespace {

const char kPassword[] = "right password";
const char kLongPassword[] = "a forty character password, long enough!";  // 40 characters
static_assert(sizeof kLongPassword == 41, "40 characters");

// Header encryption in either SHA-1 mode (the packer only writes the standard one).
class ModeCipher : public HeaderCipher {
 public:
  ModeCipher(const char* password, bool preserveInput) : password(password), preserveInput(preserveInput) {}
  void EncryptHeader(const uint8_t salt[8], uint8_t* data, size_t size) override {
    uint8_t key[16], iv[16];
    ASSERT_TRUE(DeriveKeyBytes(password.c_str(), salt, preserveInput, key, iv));
    AesEncryptor aes;
    aes.Init(key, iv);
    aes.EncryptCbc(data, size);
  }

 private:
  std::string password;
  bool preserveInput;
};

Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 37 + i / 251);
  return b;
}

const Salt kHeaderSalt = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
const Salt kDataSalt = {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01};

// An encrypted stored entry `name` holding `data`, written by `w`.
void WriteEncryptedFile(BlockWriter& w, const char* name, const Bytes& data, const char* password) {
  EntrySpec entry;
  entry.name = name;
  Bytes packed = data;
  ASSERT_TRUE(EncryptEntry(password, kDataSalt, entry, packed));
  w.WriteEntry(entry, packed);
}

class EncryptedArchive : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    ProcessKeyCache().Wipe();
  }

  // Headers encrypted with one salt (as the packer writes them), an encrypted comment and two
  // encrypted files.
  Bytes HeadersEncrypted(HeaderCipher& cipher, const MainSpec& main) {
    BlockWriter w;
    w.WriteMarker();
    w.WriteMainHeader(main);
    w.EncryptHeaders(&cipher, kHeaderSalt, false);
    EntrySpec cmt;
    cmt.type = BlockType::Subheader;
    cmt.name = kSubComment;
    Bytes text = {'S', 'c', 'r', 'i', 'p', 't'};
    EXPECT_TRUE(EncryptEntry(kPassword, kDataSalt, cmt, text));
    w.WriteEntry(cmt, text);
    WriteEncryptedFile(w, "one.bin", Pattern(1000), kPassword);
    WriteEncryptedFile(w, "two.bin", Pattern(33), kPassword);
    w.WriteEnd({});
    return w.Output();
  }

  // Opens, identifies and walks every header; returns the file entry names seen. A header that
  // fails decryption during the comment scan already closes the archive and fails Identify.
  std::string Walk(Archive& a, const Bytes& bytes) {
    name = WriteFile(bytes);
    EXPECT_TRUE(a.Open(name.c_str(), nullptr));
    std::string seen;
    if (!a.Identify(false)) return seen;
    a.Seek(a.archiveOffset + 7 + a.mainHeader.headerSize, kSeekBegin);
    while (a.ReadBlockHeader() != 0) {
      if (a.currentType == BlockType::FileEntry) seen += std::string(a.fileHeader.name) + ";";
      if (a.currentType == BlockType::EndOfArchive) break;
      a.SkipToNextBlock();
    }
    return seen;
  }

  std::string name;
};

TEST_F(EncryptedArchive, HeadersAndCommentDecryptAfterOnePromptAndTwoDerivations) {
  PasswordHeaderCipher cipher(kPassword);
  MainSpec main;
  MarkHeadersEncrypted(main);
  const Bytes bytes = HeadersEncrypted(cipher, main);
  ProcessKeyCache().Wipe();
  frontEnd.passwordAnswer = kPassword;
  const uint64_t before = KeyDerivationCount();
  Archive a;
  EXPECT_EQ(Walk(a, bytes), "one.bin;two.bin;");
  EXPECT_EQ(a.currentType, BlockType::EndOfArchive);
  ASSERT_EQ(frontEnd.asks.size(), 1u);
  EXPECT_EQ(frontEnd.asks[0].kind, 2);
  EXPECT_EQ(frontEnd.asks[0].subject, name);
  ByteArray comment;
  ASSERT_TRUE(a.LoadComment(comment));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(comment.Data()), comment.Size()), "Script");
  // Every header shares one salt and the comment data has its own: two derivations in all.
  EXPECT_EQ(KeyDerivationCount(), before + 2);
  EXPECT_TRUE(frontEnd.reports.empty()) << frontEnd.reports[0];
  EXPECT_EQ(ErrorState::ExitCode(), 0);
}

TEST_F(EncryptedArchive, WrongPasswordGivesMessage112AndClosesTheArchive) {
  PasswordHeaderCipher cipher(kPassword);
  MainSpec main;
  MarkHeadersEncrypted(main);
  frontEnd.passwordAnswer = "wrong password";
  Archive a;
  EXPECT_EQ(Walk(a, HeadersEncrypted(cipher, main)), "");
  EXPECT_EQ(CountReports(kMsgEncryptedCrcFailed, name.c_str()), 1);
  EXPECT_EQ(frontEnd.reports.size(), 1u);
  EXPECT_FALSE(a.IsOpen());
  EXPECT_TRUE(a.damagedHeader);
  EXPECT_EQ(ErrorState::ExitCode(), 3);
  EXPECT_FALSE(a.hasComment);
}

// Passwords are UTF-8 on every platform (the suites also run under the ANSI code pages 1252 and
// 936): an archive made with one opens with the same characters only. One made from the 1252
// bytes of "café", as kex.exe and the module passed passwords before, opens with the UTF-8 form.
TEST_F(EncryptedArchive, Utf8PasswordsOpenWhatTheSameCharactersMade) {
  const std::string cjk = [] {
    std::string s;
    for (int i = 0; i < 128; ++i) s += "\xE5\xAF\x86";
    return s;
  }();
  const struct {
    const char* name;
    std::string writer, reader;
    bool readable;
    bool only1252;
  } cases[] = {
      {"latin", "caf\xC3\xA9", "caf\xC3\xA9", true, false},
      {"cyrillic and cjk", "\xD0\x9F\xD1\x91\xD1\x82\xD1\x80\xE5\xAF\x86\xE7\xA0\x81",
       "\xD0\x9F\xD1\x91\xD1\x82\xD1\x80\xE5\xAF\x86\xE7\xA0\x81", true, false},
      {"e for yo", "\xD0\x9F\xD1\x91\xD1\x82\xD1\x80\xE5\xAF\x86\xE7\xA0\x81",
       "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xE5\xAF\x86\xE7\xA0\x81", false, false},
      {"question marks", "\xD0\x9F\xD1\x91\xD1\x82\xD1\x80\xE5\xAF\x86\xE7\xA0\x81", "????\xE5\xAF\x86\xE7\xA0\x81",
       false, false},
      {"128 cjk read as its first 127", cjk, cjk.substr(0, 127 * 3), true, false},
      {"126 cjk", cjk, cjk.substr(0, 126 * 3), false, false},
      {"1252 bytes", "caf\xE9", "caf\xC3\xA9", true, true},
  };
  for (const auto& c : cases) {
    if (c.only1252 && AnsiCodePage() != 1252) continue;
    SCOPED_TRACE(c.name);
    PasswordHeaderCipher cipher(c.writer.c_str());
    MainSpec main;
    MarkHeadersEncrypted(main);
    BlockWriter w;
    w.WriteMarker();
    w.WriteMainHeader(main);
    w.EncryptHeaders(&cipher, kHeaderSalt, false);
    EntrySpec entry;
    entry.name = "plain.txt";
    w.WriteEntry(entry, Bytes{'x'});
    w.WriteEnd({});
    ProcessKeyCache().Wipe();
    frontEnd.passwordAnswer = c.reader;
    Archive a;
    EXPECT_EQ(Walk(a, w.Output()), c.readable ? "plain.txt;" : "");
    EXPECT_EQ(ErrorState::ExitCode(), c.readable ? 0 : 3);
    frontEnd.reports.clear();
    ErrorState::Reset();
  }
}

// With a 40-character password the two SHA-1 modes give different keys, so only the mode the
// encryption version selects (standard from 36 on) decrypts.
TEST_F(EncryptedArchive, EncryptionVersionSelectsTheSha1Mode) {
  const struct {
    uint16_t flags;
    uint8_t cryptVersion;
    bool writerPreserves;
    bool readable;
  } cases[] = {
      {MainFlag::HasCryptVersion, 36, true, true},
      {MainFlag::HasCryptVersion, 29, false, true},
      {0, 0, false, true},  // no version byte: the older mode
      {MainFlag::HasCryptVersion, 36, false, false},
      {0, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cryptVersion) + (c.writerPreserves ? " standard" : " in-place"));
    ModeCipher cipher(kLongPassword, c.writerPreserves);
    BlockWriter w;
    w.WriteMarker();
    w.WriteMainHeader({uint16_t(MainFlag::EncryptedHeaders | c.flags), 0, 0, c.cryptVersion});
    w.EncryptHeaders(&cipher, kHeaderSalt, false);
    EntrySpec entry;
    entry.name = "plain.txt";
    w.WriteEntry(entry, Bytes{'x'});
    w.WriteEnd({});
    frontEnd.passwordAnswer = kLongPassword;
    Archive a;
    EXPECT_EQ(Walk(a, w.Output()), c.readable ? "plain.txt;" : "");
    EXPECT_EQ(ErrorState::ExitCode(), c.readable ? 0 : 3);
    frontEnd.reports.clear();
    ErrorState::Reset();
  }
}

// Stored encrypted entry data read through PackedDataIO, in pieces of several sizes.
class EncryptedEntryData : public EncryptedArchive {
 protected:
  // Reads the first file entry's data with `password`; returns the bytes written out and sets
  // `crcMatches`.
  Bytes ReadEntry(const Bytes& archive, const char* password, int piece, bool& crcMatches) {
    Archive a;
    name = WriteFile(archive);
    EXPECT_TRUE(a.Open(name.c_str(), nullptr));
    EXPECT_TRUE(a.Identify(false));
    while (a.ReadBlockHeader() != 0 && a.currentType != BlockType::FileEntry) a.SkipToNextBlock();
    const EntryHeader& h = a.fileHeader;
    Bytes out(h.unpackedSize64);
    PackedDataIO io;
    io.SetDecryption(h.Has(EntryFlag::EncryptedEntry) ? h.unpackVersion : 0, password,
                     h.Has(EntryFlag::HasSalt) ? h.salt : nullptr, h.unpackVersion >= 36);
    io.packedLeft = int64_t(h.packedSize64);
    io.AttachFiles(&a, nullptr);
    io.SetMemoryOutput(out.data(), uint32_t(out.size()));
    a.Seek(a.nextBlockStart - int64_t(h.packedSize64), kSeekBegin);
    uint8_t buffer[4096];
    int64_t left = int64_t(h.unpackedSize64);
    for (int got; (got = io.ReadPacked(buffer, piece)) > 0;) {
      int take = int(std::min<int64_t>(got, left));
      io.WriteUnpacked(buffer, size_t(take));
      left -= take;
    }
    crcMatches = ~io.outputCrc == h.dataCrc;
    return out;
  }
};

TEST_F(EncryptedEntryData, DecryptsInOneReadOrInPieces) {
  const Bytes data = Pattern(1000);
  const Bytes archive = MakeArchive([&](BlockWriter& w) { WriteEncryptedFile(w, "one.bin", data, kPassword); });
  for (int piece : {4096, 16, 48, 1008}) {
    bool crcMatches = false;
    EXPECT_EQ(ReadEntry(archive, kPassword, piece, crcMatches), data) << piece;
    EXPECT_TRUE(crcMatches) << piece;
  }
  bool crcMatches = true;
  EXPECT_NE(ReadEntry(archive, "wrong password", 4096, crcMatches), data);
  EXPECT_FALSE(crcMatches);
}

// Entries choose the SHA-1 mode by their unpack version: 36 standard, 29 in place.
TEST_F(EncryptedEntryData, UnpackVersionSelectsTheSha1Mode) {
  const Bytes data = Pattern(100);
  for (int version : {29, 36}) {
    uint8_t key[16], iv[16];
    ASSERT_TRUE(DeriveKeyBytes(kLongPassword, kDataSalt.data(), version >= 36, key, iv));
    Bytes packed = data;
    packed.resize(112, 0);
    AesEncryptor aes;
    aes.Init(key, iv);
    aes.EncryptCbc(packed.data(), packed.size());
    EntrySpec entry;
    entry.name = "old.bin";
    entry.unpackedSize = data.size();
    entry.dataCrc = ~Crc32(0xFFFFFFFF, data.data(), data.size());
    MarkEntryEncrypted(entry, kDataSalt);
    entry.unpackVersion = uint8_t(version);
    const Bytes archive = MakeArchive([&](BlockWriter& w) { w.WriteEntry(entry, packed); });
    bool crcMatches = false;
    EXPECT_EQ(ReadEntry(archive, kLongPassword, 4096, crcMatches), data) << version;
    EXPECT_TRUE(crcMatches) << version;
  }
}

// With plain headers nothing asks for a password before extraction, so an encrypted comment is
// read only when the options already hold one.
TEST_F(EncryptedArchive, EncryptedCommentNeedsThePasswordInTheOptions) {
  const Bytes archive = MakeArchive([](BlockWriter& w) {
    EntrySpec cmt;
    cmt.type = BlockType::Subheader;
    cmt.name = kSubComment;
    Bytes text = {'h', 'i'};
    EncryptEntry(kPassword, kDataSalt, cmt, text);
    w.WriteEntry(cmt, text);
  });
  name = WriteFile(archive);
  for (const char* password : {"", kPassword}) {
    Archive a;
    std::snprintf(a.password, kPasswordSize, "%s", password);
    ASSERT_TRUE(a.Open(name.c_str(), nullptr));
    ASSERT_TRUE(a.Identify(false));
    ByteArray text;
    EXPECT_EQ(a.LoadComment(text), password[0] != 0);
    if (password[0]) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Data()), text.Size()), "hi");
    }
  }
  EXPECT_TRUE(frontEnd.asks.empty());
  EXPECT_TRUE(frontEnd.reports.empty());
}

}  // namespace
