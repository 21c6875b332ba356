// The reader's failure table row by row: what is reported (message texts through the front
// end), the exit code, the result and damagedHeader; and a truncation sweep showing that no
// header is ever taken from bytes past the end of the file.
#include <functional>
#include <random>

#include "archive/archive.h"
#include "archive_fixture.h"
#include "pack/encryption.h"
#include "texts/message_ids.h"
#include "support/seam_format.h"

namespace {

class ReaderFailure : public ArchiveTest {
 protected:
  // Opens `bytes` as a file and identifies it (continueOnDamage as given).
  // The comment scan of Identify reads the first header after the main header and reports
  // like any read; `keepReports` keeps what it reported.
  bool Open(Archive& archive, const Bytes& bytes, bool continueOnDamage = true, bool keepReports = false) {
    name = WriteFile(bytes);
    if (!archive.Open(name.c_str(), nullptr)) return false;
    bool ok = archive.Identify(continueOnDamage);
    if (!keepReports) {
      frontEnd.reports.clear();
      ErrorState::Reset();
    }
    return ok;
  }
  std::string name;
};

// True when `text` is message `id` with some argument for its "%s".
bool IsMessageWithArgument(const std::string& text, int id) {
  std::string format = SeamFormat(id);
  size_t at = format.find("%s");
  std::string head = format.substr(0, at), tail = format.substr(at + 2);
  return text.size() >= head.size() + tail.size() && text.compare(0, head.size(), head) == 0 &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

EntrySpec FileSpec(const char* name) {
  EntrySpec s;
  s.name = name;
  return s;
}

TEST_F(ReaderFailure, NoMarkerInSearchRange) {
  std::mt19937 rng(1);
  Bytes junk(4000);
  for (auto& b : junk) b = uint8_t(rng() % 0x4B);  // never the marker's first byte
  Archive a;
  EXPECT_FALSE(Open(a, junk, true, true));
  EXPECT_TRUE(frontEnd.reports.empty());  // Identify itself reports nothing
  Archive b;
  EXPECT_FALSE(b.OpenArchive(name.c_str(), nullptr));
  EXPECT_EQ(CountReports(kMsgUnknownFormat), 1);
  EXPECT_FALSE(b.IsOpen());
  EXPECT_EXIT(
      {
        Archive c;
        c.Open(name.c_str(), nullptr);
        c.IdentifyOrExit(true);
      },
      testing::ExitedWithCode(2), "");
}

TEST_F(ReaderFailure, MainHeaderChecksum) {
  BlockWriter w;
  w.WriteMarker();
  WrittenBlock main = w.WriteMainHeader({});
  w.WriteEntry(FileSpec("a.txt"), Bytes{'x'});
  w.WriteEnd({});
  w.DamageChecksum(main);
  Archive strict;
  EXPECT_FALSE(Open(strict, w.Output(), false, true));
  EXPECT_EQ(CountReports(kMsgMainHeaderBroken), 1);
  frontEnd.reports.clear();
  Archive lenient;
  EXPECT_TRUE(Open(lenient, w.Output(), true, true));
  EXPECT_EQ(CountReports(kMsgMainHeaderBroken), 1);
  EXPECT_NE(lenient.ReadBlockHeader(), 0u);
  EXPECT_STREQ(lenient.fileHeader.name, "a.txt");
  EXPECT_EQ(ErrorState::ExitCode(), 0);
}

TEST_F(ReaderFailure, CryptVersionAbove36) {
  Archive a;
  EXPECT_FALSE(Open(a, MakeArchive([](BlockWriter&) {}, {MainFlag::HasCryptVersion, 0, 0, 37}), true, true));
  EXPECT_TRUE(frontEnd.reports.empty());
  EXPECT_EQ(ErrorState::ExitCode(), 1);
  Archive b;
  EXPECT_TRUE(Open(b, MakeArchive([](BlockWriter&) {}, {MainFlag::HasCryptVersion, 0, 0, 36})));
}

TEST_F(ReaderFailure, SaltCutShort) {
  // Cut inside the salt: nothing is reported and no password asked. Cut right after the salt:
  // the header itself is missing, which is the plain end of the file.
  for (size_t keep : {5, 8}) {
    SCOPED_TRACE(keep);
    PasswordHeaderCipher cipher("secret");
    BlockWriter w;
    w.WriteMarker();
    w.WriteMainHeader({MainFlag::EncryptedHeaders});
    w.EncryptHeaders(&cipher, {1, 2, 3, 4, 5, 6, 7, 8});
    WrittenBlock b = w.WriteEntry(FileSpec("a.txt"), {});
    w.Truncate(b.start + keep);
    frontEnd.passwordAnswer = "secret";
    Archive a;
    ASSERT_TRUE(Open(a, w.Output()));
    EXPECT_EQ(a.ReadBlockHeader(), 0u);
    EXPECT_TRUE(frontEnd.reports.empty());
    EXPECT_EQ(frontEnd.asks.size(), keep == 5 ? 0u : 1u);  // the comment scan asked already
    EXPECT_EQ(ErrorState::ExitCode(), 0);
    EXPECT_FALSE(a.damagedHeader);
  }
}

TEST_F(ReaderFailure, PasswordPromptCancelled) {
  PasswordHeaderCipher cipher("secret");
  BlockWriter w;
  w.WriteMarker();
  w.WriteMainHeader({MainFlag::EncryptedHeaders});
  w.EncryptHeaders(&cipher, {1, 2, 3, 4, 5, 6, 7, 8});
  w.WriteEntry(FileSpec("a.txt"), {});
  w.WriteEnd({});
  std::string file = WriteFile(w.Output());
  EXPECT_EXIT(
      {
        frontEnd.passwordAnswer.reset();
        Archive a;
        a.Open(file.c_str(), nullptr);
        a.Identify(true);  // the comment scan already reads an encrypted header
      },
      testing::ExitedWithCode(255), "");
}

TEST_F(ReaderFailure, EndOfFileBeforeRecordedPositions) {
  EntrySpec desc = FileSpec("big.bin");
  desc.packedSize = 1000;  // claims more data than the file holds
  Archive a;
  ASSERT_TRUE(Open(a, MakeArchive([&](BlockWriter& w) { w.WriteEntry(desc, Bytes(10, 1)); }, {}, false)));
  ASSERT_NE(a.ReadBlockHeader(), 0u);
  a.SkipToNextBlock();
  EXPECT_EQ(a.ReadBlockHeader(), 0u);
  EXPECT_EQ(CountReports(kMsgUnexpectedEnd), 1);
  EXPECT_EQ(frontEnd.reports.size(), 1u);
  EXPECT_EQ(ErrorState::ExitCode(), 1);
}

TEST_F(ReaderFailure, CleanEndWithoutEndBlockReportsNothing) {
  Archive a;
  ASSERT_TRUE(Open(a, MakeArchive([](BlockWriter& w) { w.WriteEntry(FileSpec("a"), Bytes(10, 1)); }, {}, false)));
  ASSERT_NE(a.ReadBlockHeader(), 0u);
  a.SkipToNextBlock();
  EXPECT_EQ(a.ReadBlockHeader(), 0u);
  EXPECT_TRUE(frontEnd.reports.empty());
  EXPECT_EQ(ErrorState::ExitCode(), 0);
}

TEST_F(ReaderFailure, HeaderSizeBelow7) {
  for (uint16_t size : {0, 1, 6}) {
    WrittenBlock b;
    Bytes bytes = MakeArchive([&](BlockWriter& w) { b = w.WriteEntry(FileSpec("a.txt"), {}); });
    bytes[b.header + 5] = uint8_t(size);
    bytes[b.header + 6] = 0;
    Archive a;
    ASSERT_TRUE(Open(a, bytes));
    EXPECT_EQ(a.ReadBlockHeader(), 0u);
    EXPECT_EQ(CountReports(kMsgFileHeaderBroken, "???"), 1) << size;
    EXPECT_TRUE(a.damagedHeader);
    EXPECT_EQ(ErrorState::ExitCode(), 3);
    frontEnd.reports.clear();
    ErrorState::Reset();
  }
}

TEST_F(ReaderFailure, EntryChecksumMismatchStillReturnsTheHeader) {
  WrittenBlock file, sub;
  BlockWriter w;
  w.WriteMarker();
  w.WriteMainHeader({});
  file = w.WriteEntry(FileSpec("damaged.txt"), Bytes{'a'});
  sub = w.WriteSubheader("ACL", Bytes{1, 2});
  w.WriteEnd({});
  w.DamageChecksum(file);
  w.DamageChecksum(sub);
  Archive a;
  ASSERT_TRUE(Open(a, w.Output()));
  EXPECT_EQ(a.ReadBlockHeader(), file.headerSize);
  EXPECT_STREQ(a.fileHeader.name, "damaged.txt");
  EXPECT_EQ(CountReports(kMsgFileHeaderBroken, "damaged.txt"), 1);
  EXPECT_TRUE(a.damagedHeader);
  EXPECT_EQ(ErrorState::ExitCode(), 1);
  a.SkipToNextBlock();
  EXPECT_EQ(a.ReadBlockHeader(), sub.headerSize);
  EXPECT_STREQ(a.subHeader.name, "ACL- ???");
  EXPECT_EQ(CountReports(kMsgFileHeaderBroken, "ACL- ???"), 1);
  a.SkipToNextBlock();
  EXPECT_NE(a.ReadBlockHeader(), 0u);
  EXPECT_EQ(a.currentType, BlockType::EndOfArchive);
}

TEST_F(ReaderFailure, EncryptedHeaderChecksumMismatch) {
  PasswordHeaderCipher cipher("secret");
  BlockWriter w;
  w.WriteMarker();
  w.WriteMainHeader({MainFlag::EncryptedHeaders});
  w.EncryptHeaders(&cipher, {1, 2, 3, 4, 5, 6, 7, 8});
  w.WriteEntry(FileSpec("a.txt"), Bytes{'x'});
  WrittenBlock end = w.WriteEnd({});
  w.DamageChecksum(end);
  frontEnd.passwordAnswer = "secret";
  Archive a;
  ASSERT_TRUE(Open(a, w.Output()));
  ASSERT_NE(a.ReadBlockHeader(), 0u);
  a.SkipToNextBlock();
  EXPECT_EQ(a.ReadBlockHeader(), 0u);
  EXPECT_EQ(CountReports(kMsgEncryptedCrcFailed, name.c_str()), 1);
  EXPECT_EQ(frontEnd.reports.size(), 1u);
  EXPECT_FALSE(a.IsOpen());
  EXPECT_TRUE(a.damagedHeader);
  EXPECT_EQ(ErrorState::ExitCode(), 3);
  EXPECT_EQ(a.ReadBlockHeader(), 0u);  // a closed archive gives nothing more
}

// An encrypted end block of 32 bytes (two cipher blocks) whose second stored block is changed:
// its plain text is garbled, so the checksum fails while the flags in the first block survive.
TEST_F(ReaderFailure, ZeroTailExcusesOnlyEncryptedEndBlocks) {
  const struct {
    bool encrypted;
    bool zeroTail;     // the end block's flag
    bool storedZeros;  // the last 7 stored bytes are zero (else one of them is changed)
    bool accepted;
  } cases[] = {
      {false, false, false, true},  // plain end blocks are never checked
      {false, true, false, true},
      {true, true, true, true},
      {true, true, false, false},
      {true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.encrypted ? "encrypted" : "plain") + (c.zeroTail ? " ZeroTail" : "") +
                 (c.storedZeros ? " stored zeros" : ""));
    PasswordHeaderCipher cipher("pw");
    BlockWriter w;
    w.WriteMarker();
    w.WriteMainHeader({uint16_t(c.encrypted ? MainFlag::EncryptedHeaders : 0)});
    if (c.encrypted) w.EncryptHeaders(&cipher, {1, 2, 3, 4, 5, 6, 7, 8});
    w.WriteEntry(FileSpec("a.txt"), {});  // ends the comment scan before the end block
    // 7 + 25 bytes: 32, so no padding follows and the stored block ends where the header ends.
    WrittenBlock end = w.WriteEnd({uint16_t(c.zeroTail ? EndFlag::ZeroTail : 0), 0, 0, Bytes(25, 0)});
    if (!c.encrypted) {
      w.DamageChecksum(end);
    } else if (c.storedZeros) {
      for (size_t k = end.end - 7; k < end.end; ++k) w.Patch8(k, 0);
    } else {
      w.Patch8(end.end - 1, uint8_t(w.Output()[end.end - 1] ^ 0x5A));
    }
    frontEnd.passwordAnswer = "pw";
    Archive a;
    ASSERT_TRUE(Open(a, w.Output()));
    ASSERT_NE(a.ReadBlockHeader(), 0u);
    a.SkipToNextBlock();
    EXPECT_EQ(a.ReadBlockHeader() != 0, c.accepted);
    EXPECT_EQ(CountReports(kMsgEncryptedCrcFailed, name.c_str()), c.accepted ? 0 : 1);
    frontEnd.reports.clear();
    ErrorState::Reset();
  }
}

TEST_F(ReaderFailure, NextBlockNotAhead) {
  EntrySpec desc = FileSpec("wrap.bin");
  desc.packedSize = ~uint64_t(0) - 99;  // blockStart + headerSize + packed wraps below blockStart
  Archive a;
  ASSERT_TRUE(Open(a, MakeArchive([&](BlockWriter& w) { w.WriteEntry(desc, {}); })));
  EXPECT_EQ(a.ReadBlockHeader(), 0u);
  EXPECT_EQ(CountReports(kMsgFileHeaderBroken, "???"), 1);
  EXPECT_TRUE(a.damagedHeader);
  EXPECT_EQ(ErrorState::ExitCode(), 3);
}

// Subheader data problems. 1136 (method or version) and 1137 (data CRC) through LoadComment;
// 1135 (the header's checksum) on a damaged subheader unpacked directly, as the NTFS extras
// would. Their texts are empty: only an empty report and the exit code show.
TEST_F(ReaderFailure, CommentSubheaderProblems) {
  struct Case {
    const char* label;
    std::function<void(EntrySpec&)> make;
    int code;
  } cases[] = {
      {"1136 method 0x36", [](EntrySpec& s) { s.method = 0x36; }, 0},
      {"1136 method below 0x30", [](EntrySpec& s) { s.method = 0x2F; }, 0},
      {"1136 unpack version 37", [](EntrySpec& s) { s.unpackVersion = 37; }, 0},
      // Bytes that are no LZ stream decode to something else, which the data CRC catches.
      {"1137 packed data that does not decode", [](EntrySpec& s) { s.method = 0x33; }, 3},
      {"1137 data CRC", [](EntrySpec& s) { s.dataCrc = 0x12345678; }, 3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    EntrySpec desc;
    desc.type = BlockType::Subheader;
    desc.name = "CMT";
    c.make(desc);
    Archive a;
    ASSERT_TRUE(Open(a, MakeArchive([&](BlockWriter& w) { w.WriteEntry(desc, Bytes{'h', 'e', 'l', 'l', 'o'}); })));
    EXPECT_TRUE(a.hasComment);
    ByteArray text;
    EXPECT_FALSE(a.LoadComment(text));
    EXPECT_TRUE(text.Empty());
    ASSERT_EQ(frontEnd.reports.size(), 1u);
    EXPECT_EQ(frontEnd.reports[0], "");
    EXPECT_EQ(ErrorState::ExitCode(), c.code);
    frontEnd.reports.clear();
    ErrorState::Reset();
  }

  WrittenBlock acl;
  BlockWriter w;
  w.WriteMarker();
  w.WriteMainHeader({});
  w.WriteEntry(FileSpec("a.txt"), {});
  acl = w.WriteSubheader("ACL", Bytes{1, 2, 3});
  w.WriteEnd({});
  w.DamageChecksum(acl);
  Archive a;
  ASSERT_TRUE(Open(a, w.Output()));
  ASSERT_NE(a.ReadBlockHeader(), 0u);
  a.SkipToNextBlock();
  ASSERT_NE(a.ReadBlockHeader(), 0u);
  ByteArray out;
  EXPECT_FALSE(a.UnpackSubheaderData(&out, nullptr));
  ASSERT_EQ(frontEnd.reports.size(), 2u);
  EXPECT_EQ(frontEnd.reports[0], MessageText(kMsgFileHeaderBroken, "ACL- ???"));
  EXPECT_EQ(frontEnd.reports[1], "");
  EXPECT_EQ(ErrorState::ExitCode(), 3);
}

// Every prefix of an archive with every kind of block: each header handed out lies wholly
// within the file, and reading stops with a report instead of reaching past the end.
TEST_F(ReaderFailure, TruncationSweepNeverTakesBytesPastTheEnd) {
  BlockWriter w;
  w.WriteMarker();
  w.WriteMainHeader({MainFlag::SolidArchive});
  w.WriteComment(Bytes{'s', 'c', 'r', 'i', 'p', 't'});
  EntrySpec file = FileSpec("dir/file.txt");
  file.nameForm = NameForm::PackedWide;
  file.wideName = u"dir/\u4E2D.txt";
  file.name = "dir/?.txt";
  ExtendedTimes t;
  t.slot[1] = {true, 0x12345678, true, 2, 0x445566};
  file.times = t;
  file.salt = std::array<uint8_t, 8>{};
  w.WriteEntry(file, Bytes(33, 'z'));
  w.WriteSubheader("STM", Bytes{1, 2, 3}, Utf16LeBytes(u":s"));
  w.WriteGeneric(0x77, BlockFlag::HasData, Bytes(5, 5));
  w.WriteEnd({EndFlag::HasDataCrc | EndFlag::HasVolumeNumber, 1, 2, {}});
  const Bytes full = w.Output();
  std::string file0 = WriteFile({});
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    Bytes part(full.begin(), full.begin() + cut);
    FILE* f = std::fopen(file0.c_str(), "wb");
    ASSERT_TRUE(f);
    if (cut) std::fwrite(part.data(), 1, cut, f);
    std::fclose(f);
    Archive a;
    ASSERT_TRUE(a.Open(file0.c_str(), nullptr));
    if (!a.Identify(true)) continue;
    ByteArray text;
    a.LoadComment(text);
    for (int step = 0; step < 20; ++step) {
      size_t size = a.ReadBlockHeader();
      if (size == 0) break;
      EXPECT_LE(a.blockStart + int64_t(size), int64_t(cut));
      a.SkipToNextBlock();
    }
    for (auto& r : frontEnd.reports) {
      bool known = r.empty() || r == MessageText(kMsgUnexpectedEnd) || r == MessageText(kMsgMainHeaderBroken) ||
                   IsMessageWithArgument(r, kMsgFileHeaderBroken);
      EXPECT_TRUE(known) << r;
    }
    frontEnd.reports.clear();
    ErrorState::Reset();
  }
}

}  // namespace
