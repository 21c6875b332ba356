// Finding the archive in its file (the marker search limits, leading data), the comment scan
// and LoadComment, the block searches, and the encrypted-header layout with its password prompt.
#include <cstring>

#include "archive/archive.h"
#include "archive_fixture.h"
#include "crypt/crc32.h"
#include "pack/encryption.h"
#include "pack/lz_encoder.h"
#include "texts/message_ids.h"

namespace {

// Builds archives in memory with the block writer, stores them as files and checks what the reader
// makes of them. Open only opens the file, so those tests call Identify next, while OpenArchive
// does both steps. Identify looks for the marker, reads the main header and scans for a comment,
// then goes back to the first block after the main header. In an archive without leading data that
// is position 20, which the comment loading and block searches start from. What the reader reports
// or asks for lands in frontEnd, and the tests count it there.
std::string Text(const ByteArray& a) { return std::string(reinterpret_cast<const char*>(a.Data()), a.Size()); }

class Identify : public ArchiveTest {
 protected:
  // `lead` bytes of leading data (never containing the marker) and a small archive.
  Bytes WithLeadingData(size_t lead) {
    // The filler is one repeated byte, so the first marker in the result is the real one, exactly
    // at offset `lead`.
    Bytes bytes(lead, 0x90);
    Bytes archive = MakeArchive([](BlockWriter& w) {
      EntrySpec s;
      s.name = "inside.txt";
      w.WriteEntry(s, Bytes{'o', 'k'});
    });
    // Positions known inside the small archive all move up by `lead` here, so a block at 20 is
    // found at lead + 20.
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    return bytes;
  }
};

// The last offset at which a marker is accepted is 524272, 16 bytes short of 512 KiB (524288). One
// byte further on, at 524273, the search gives up and Identify returns false. The two neighbouring
// cases pin this limit, so a change to the search buffer or its overlap shows up here.
TEST_F(Identify, MarkerSearchLimits) {
  struct Case {
    size_t offset;
    bool found;
  } cases[] = {{0, true}, {3, true}, {7, true}, {300 * 1024, true}, {524272, true}, {524273, false}, {600000, false}};
  for (auto& c : cases) {
    SCOPED_TRACE("marker at " + std::to_string(c.offset));
    Archive a;
    std::string file = WriteFile(WithLeadingData(c.offset));
    ASSERT_TRUE(a.Open(file.c_str(), nullptr));
    EXPECT_EQ(a.Identify(false), c.found);
    if (!c.found) continue;
    EXPECT_EQ(a.archiveOffset, int64_t(c.offset));
    EXPECT_EQ(std::memcmp(a.marker, kArchiveMarker, 7), 0);
    // Identify has read past the main header and the comment scan has restored the position, so
    // this read gets the first entry. With the marker at 3, the entry starts at 3 + 7 (marker) +
    // 13 (main header) = 23.
    ASSERT_NE(a.ReadBlockHeader(), 0u);
    EXPECT_STREQ(a.fileHeader.name, "inside.txt");
    EXPECT_EQ(a.blockStart, int64_t(c.offset + 20));
  }
  // Even the offsets out of range leave no report: a failed search shows only in the return value
  // of Identify.
  EXPECT_TRUE(frontEnd.reports.empty());
}

// A partial match must not end the search or be taken as the start. The file has 100 zeros, 6
// marker bytes, 50 bytes of filler and then the whole marker, so the offset is 100 + 6 + 50 = 156.
TEST_F(Identify, FirstMarkerWinsAndTruncatedMarkerIsNotOne) {
  BlockWriter w;
  w.AppendRaw(Bytes(100, 0).data(), 100);
  w.AppendRaw(kArchiveMarker, 6);  // six of the seven bytes
  Bytes rest = WithLeadingData(50);
  w.AppendRaw(rest.data(), rest.size());
  Archive a;
  ASSERT_TRUE(a.Open(WriteFile(w.Output()).c_str(), nullptr));
  ASSERT_TRUE(a.Identify(false));
  EXPECT_EQ(a.archiveOffset, 156);
}

TEST_F(Identify, ShortOrEmptyFile) {
  for (size_t size : {0, 3, 6}) {
    Archive a;
    ASSERT_TRUE(a.Open(WriteFile(Bytes(kArchiveMarker, kArchiveMarker + size)).c_str(), nullptr));
    // Passing true, which lets Identify go on after a damaged main header, does not help here:
    // without a whole marker there is no archive to go on with.
    EXPECT_FALSE(a.Identify(true));
  }
  // The marker alone: no main header to read.
  Archive b;
  ASSERT_TRUE(b.Open(WriteFile(Bytes(kArchiveMarker, kArchiveMarker + 7)).c_str(), nullptr));
  // The marker is found this time, so unlike the shorter files this one counts as an archive with
  // a broken main header and is reported.
  EXPECT_FALSE(b.Identify(false));
  EXPECT_EQ(CountReports(kMsgMainHeaderBroken), 1);
}

TEST_F(Identify, CommentBeforeFirstEntryIsFound) {
  Bytes bytes = MakeArchive([](BlockWriter& w) {
    // The comment need not be the first block. The scan has to step over this other subheader and
    // its 10 data bytes to reach it.
    w.WriteSubheader("RR", Bytes(10, 0));
    w.WriteComment(Bytes{'S', 'e', 't', 'u', 'p', '=', 'x'});
    EntrySpec s;
    s.name = "a";
    w.WriteEntry(s, {});
  });
  Archive a;
  ASSERT_TRUE(a.OpenArchive(WriteFile(bytes).c_str(), nullptr));
  EXPECT_TRUE(a.hasComment);
  EXPECT_EQ(a.Tell(), 20);  // the scan put the position back
  ByteArray text;
  ASSERT_TRUE(a.LoadComment(text));
  EXPECT_EQ(Text(text), "Setup=x");
  // LoadComment also restores the position. If it did not, the read below would miss the RR
  // subheader and start after the comment.
  EXPECT_EQ(a.Tell(), 20);
  ASSERT_NE(a.ReadBlockHeader(), 0u);
  EXPECT_EQ(a.currentType, BlockType::Subheader);
  EXPECT_STREQ(a.subHeader.name, "RR");
}

// The front end's form of the comment: UTF-8 whatever the ANSI code page. A UTF-16 comment
// comes out exactly (Cyrillic, Greek and CJK, which no single ANSI code page holds); an ANSI one
// is converted from the ANSI code page, so plain ASCII stays as it is.
TEST_F(Identify, CommentInUtf8KeepsEveryCharacter) {
  const std::string utf8 = "Title=\xd0\x9f\xd1\x91\xd1\x82\xd1\x80 \xce\x95\xce\xbb \xe6\xbc\xa2\xe5\xad\x97";
  wchar_t wide[64];
  Utf8ToWide(utf8.c_str(), wide, 64);
  Bytes utf16;
  // Splits each unit low byte first, the order in which a Unicode comment is stored. All these
  // characters lie in the basic plane, so one wchar_t is one 16-bit unit whatever its width, and
  // the 16 characters give 32 bytes. The terminator is left out.
  for (const wchar_t* p = wide; *p; ++p) {
    utf16.push_back(uint8_t(*p & 0xFF));
    utf16.push_back(uint8_t(*p >> 8));
  }
  struct Case {
    Bytes comment;
    bool unicode;
    std::string expected;
  };
  const Case cases[] = {
      {utf16, true, utf8},
      {Bytes{'S', 'e', 't', 'u', 'p', '=', 'x'}, false, "Setup=x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Bytes bytes = MakeArchive([&](BlockWriter& w) {
      w.WriteComment(c.comment, c.unicode);
      EntrySpec s;
      s.name = "a";
      w.WriteEntry(s, {});
    });
    Archive a;
    ASSERT_TRUE(a.OpenArchive(WriteFile(bytes).c_str(), nullptr));
    ByteArray text;
    ASSERT_TRUE(a.LoadCommentUtf8(text));
    EXPECT_EQ(Text(text), c.expected);
  }
}

// Covers a comment that went through the LZ encoder. The entry is described by hand because its
// stored bytes differ from its text: the size and CRC in the header belong to the unpacked script,
// and the data written is the packed form.
TEST_F(Identify, PackedCommentIsDecoded) {
  std::string script;
  for (int i = 0; i < 200; ++i) script += "Text=line " + std::to_string(i % 7) + " of the start text\n";
  Bytes packed;
  ASSERT_TRUE(LzCompressBuffer(reinterpret_cast<const uint8_t*>(script.data()), script.size(),
                               LzEncoderOptions{}, &packed));
  // Makes sure the repeated lines really were compressed, so that the decoder has real work to do.
  ASSERT_LT(packed.size(), script.size());
  EntrySpec desc;
  desc.type = BlockType::Subheader;
  desc.name = "CMT";
  desc.method = 0x33;
  desc.unpackedSize = script.size();
  // The header holds the finished CRC, which is the inverted running value. Without the ~ the data
  // check after unpacking would fail and LoadComment would return false.
  desc.dataCrc = ~Crc32(0xFFFFFFFF, script.data(), script.size());
  Bytes bytes = MakeArchive([&](BlockWriter& w) { w.WriteEntry(desc, packed); });
  Archive a;
  ASSERT_TRUE(a.OpenArchive(WriteFile(bytes).c_str(), nullptr));
  ByteArray text;
  ASSERT_TRUE(a.LoadComment(text));
  EXPECT_EQ(Text(text), script);
}

// The scan ends at the first file entry, so a comment behind it leaves hasComment false and
// LoadComment has nothing to add to the array.
TEST_F(Identify, CommentAfterFirstFileHeaderIsNotSeen) {
  Bytes bytes = MakeArchive([](BlockWriter& w) {
    EntrySpec s;
    s.name = "first.txt";
    w.WriteEntry(s, Bytes{'1'});
    w.WriteComment(Bytes{'l', 'a', 't', 'e'});
  });
  Archive a;
  ASSERT_TRUE(a.OpenArchive(WriteFile(bytes).c_str(), nullptr));
  EXPECT_FALSE(a.hasComment);
  ByteArray text;
  EXPECT_FALSE(a.LoadComment(text));
  EXPECT_TRUE(text.Empty());
}

// The 64 units make 128 bytes of data. The expected text comes from WideToAnsi itself, so the test
// holds under any ANSI code page, even where the accented first letter has no exact match. The
// final '!' shows that the conversion reached the last unit.
TEST_F(Identify, UnicodeCommentIsConvertedToAnsi) {
  std::u16string comment(64, u'x');
  comment[0] = u'\u00E9';
  comment[63] = u'!';
  Bytes le = Utf16LeBytes(comment);
  ASSERT_EQ(le.size(), 128u);
  Archive a;
  ASSERT_TRUE(a.OpenArchive(WriteFile(MakeArchive([&](BlockWriter& w) { w.WriteComment(le, true); })).c_str(), nullptr));
  ByteArray text;
  ASSERT_TRUE(a.LoadComment(text));
  wchar_t wide[65];
  for (int i = 0; i < 64; ++i) wide[i] = wchar_t(comment[size_t(i)]);
  // WideToAnsi needs a terminated string, hence the 65th element. The stored comment has no
  // terminator.
  wide[64] = 0;
  char ansi[300];
  ASSERT_TRUE(WideToAnsi(wide, ansi, sizeof ansi));
  EXPECT_EQ(Text(text), std::string(ansi));
  EXPECT_EQ(text[text.Size() - 1], '!');
}

TEST_F(Identify, UnicodeCommentStopsAtZeroCharacter) {
  // The string is joined from pieces because a single literal with a zero inside would be cut
  // there on construction. Five units are stored, and the two before the zero come back.
  Bytes le = Utf16LeBytes(std::u16string(u"ab") + char16_t(0) + u"cd");
  Archive a;
  ASSERT_TRUE(a.OpenArchive(WriteFile(MakeArchive([&](BlockWriter& w) { w.WriteComment(le, true); })).c_str(), nullptr));
  ByteArray text;
  ASSERT_TRUE(a.LoadComment(text));
  EXPECT_EQ(Text(text), "ab");
}

TEST_F(Identify, EmptyAndOldStyleComments) {
  Archive empty;
  ASSERT_TRUE(empty.OpenArchive(WriteFile(MakeArchive([](BlockWriter& w) { w.WriteComment({}); })).c_str(), nullptr));
  // hasComment says that a comment block exists, not that it has text. LoadComment returns false
  // when the array is empty at the end, so callers have to check both.
  EXPECT_TRUE(empty.hasComment);
  ByteArray text;
  EXPECT_FALSE(empty.LoadComment(text));

  // The old comment block is read but not decoded: only what the caller passed comes back.
  BlockWriter w;
  w.WriteMarker();
  // The old style is announced by a flag in the main header, so the flag and the block written
  // below belong together.
  w.WriteMainHeader({MainFlag::OldStyleComment});
  w.WriteOldComment(Bytes{'o', 'l', 'd'});
  w.WriteEnd({});
  Archive old;
  ASSERT_TRUE(old.OpenArchive(WriteFile(w.Output()).c_str(), nullptr));
  EXPECT_TRUE(old.hasComment);
  ByteArray none;
  EXPECT_FALSE(old.LoadComment(none));
  ByteArray given;
  given.Append(reinterpret_cast<const uint8_t*>("abc"), 3);
  EXPECT_TRUE(old.LoadComment(given));
  EXPECT_EQ(Text(given), "abc");
}

TEST_F(Identify, DamagedCommentHeaderIsNotACommentAnyMore) {
  WrittenBlock cmt;
  BlockWriter w;
  w.WriteMarker();
  w.WriteMainHeader({});
  cmt = w.WriteComment(Bytes{'x'});
  w.WriteEnd({});
  w.DamageChecksum(cmt);
  Archive a;
  ASSERT_TRUE(a.OpenArchive(WriteFile(w.Output()).c_str(), nullptr));
  EXPECT_FALSE(a.hasComment);
  // No header is read by the test itself, so this one report comes from the comment scan inside
  // OpenArchive.
  EXPECT_EQ(CountReports(kMsgFileHeaderBroken, "CMT- ???"), 1);
}

TEST_F(Identify, FindBlockOfTypeAndFindSubheader) {
  Bytes bytes = MakeArchive([](BlockWriter& w) {
    EntrySpec s;
    s.name = "a";
    w.WriteEntry(s, Bytes(5, 1));
    w.WriteGeneric(0x77, BlockFlag::HasData, Bytes(100, 2));
    w.WriteSubheader("STM", Bytes{3}, Utf16LeBytes(u":x"));
    // Puts a long run of blocks without data between the subheader and the signature, which the
    // search by type has to walk through one by one.
    for (int i = 0; i < 300; ++i) w.WriteGeneric(0x78, 0);
    w.WriteGeneric(BlockType::SignatureA, 0);
  });
  std::string file = WriteFile(bytes);
  Archive a;
  ASSERT_TRUE(a.OpenArchive(file.c_str(), nullptr));
  EXPECT_NE(a.FindSubheader("STM"), 0u);
  // The extra data is ":x" in UTF-16, two units of two bytes. It is kept apart from the single
  // byte of subheader data.
  EXPECT_EQ(a.subHeader.extraData.Size(), 4u);
  a.SkipToNextBlock();  // the searches start at the current position
  EXPECT_NE(a.FindBlockOfType(BlockType::SignatureA), 0u);
  EXPECT_EQ(a.FindBlockOfType(BlockType::FileEntry), 0u);  // stops at the end block
  EXPECT_EQ(a.currentType, BlockType::EndOfArchive);
  // The failed search above ended on the end block, so the position is set back to the first block
  // before searching again.
  a.Seek(20, kSeekBegin);
  // The end block stops a search but can also be its target, so the type has to be compared before
  // the stop is decided.
  EXPECT_NE(a.FindBlockOfType(BlockType::EndOfArchive), 0u);
  a.Seek(20, kSeekBegin);
  EXPECT_EQ(a.FindSubheader("ACL"), 0u);
  EXPECT_TRUE(frontEnd.reports.empty());
}

TEST_F(Identify, SubheaderDataToMemoryAndFile) {
  // At 70000 bytes the data is larger than 64 KiB, so it also covers subheaders whose data does
  // not fit a 16-bit size.
  Bytes data(70000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  Archive a;
  ASSERT_TRUE(a.OpenArchive(WriteFile(MakeArchive([&](BlockWriter& w) { w.WriteSubheader("ACL", data); })).c_str(),
                            nullptr));
  ASSERT_NE(a.FindSubheader("ACL"), 0u);
  ByteArray out;
  ASSERT_TRUE(a.UnpackSubheaderData(&out, nullptr));
  EXPECT_EQ(Bytes(out.Data(), out.Data() + out.Size()), data);

  std::string outName = WriteFile({});
  File dest;
  ASSERT_TRUE(dest.Create(outName.c_str(), nullptr));
  // Unpacking has moved the position past the header, so the subheader is looked up again before
  // its data is unpacked a second time.
  a.Seek(20, kSeekBegin);
  ASSERT_NE(a.FindSubheader("ACL"), 0u);
  ASSERT_TRUE(a.UnpackSubheaderData(nullptr, &dest));
  EXPECT_EQ(dest.Length(), int64_t(data.size()));
  dest.Close();
  EXPECT_TRUE(frontEnd.reports.empty());
}

TEST_F(Identify, EncryptedHeaderLayoutAndPrompt) {
  PasswordHeaderCipher cipher("pw");
  BlockWriter w;
  w.WriteMarker();
  w.WriteMainHeader({MainFlag::EncryptedHeaders | MainFlag::HasCryptVersion, 0, 0, 36});
  // Encryption starts after the main header, which stays readable: its flag is how the reader
  // learns that the later headers are encrypted. The version 36 given there is the highest that
  // Identify accepts.
  w.EncryptHeaders(&cipher, {1, 2, 3, 4, 5, 6, 7, 9});
  EntrySpec s;
  s.name = "12345678";  // 32 + 8 = a 40-byte header
  WrittenBlock entry = w.WriteEntry(s, Bytes{'a', 'b', 'c'});
  WrittenBlock end = w.WriteEnd({});
  ASSERT_EQ(entry.headerSize, 40u);
  // An encrypted header is preceded by its 8-byte salt and padded to whole 16-byte cipher blocks,
  // so 40 bytes take up 48 and the data starts 56 bytes after the block.
  ASSERT_EQ(entry.dataStart - entry.start, 8u + 48u);

  frontEnd.passwordAnswer = "pw";
  std::string file = WriteFile(w.Output());
  Archive a;
  ASSERT_TRUE(a.Open(file.c_str(), nullptr));
  ASSERT_TRUE(a.Identify(false));  // the comment scan reads the first header: one prompt
  ASSERT_EQ(frontEnd.asks.size(), 1u);
  EXPECT_EQ(frontEnd.asks[0].kind, 2);
  EXPECT_EQ(frontEnd.asks[0].subject, file);
  EXPECT_STREQ(a.password, "pw");
  EXPECT_TRUE(a.headersEncrypted);
  // The size returned is that of the plain header, without salt or padding. It therefore can't be
  // added to blockStart to find the data of an encrypted block; nextBlockStart already takes both
  // into account.
  EXPECT_EQ(a.ReadBlockHeader(), 40u);
  EXPECT_EQ(a.blockStart, int64_t(entry.start));
  EXPECT_EQ(std::memcmp(a.blockSalt, w.Output().data() + entry.start, 8), 0);
  EXPECT_EQ(a.nextBlockStart, int64_t(entry.end));
  a.SkipToNextBlock();
  EXPECT_NE(a.ReadBlockHeader(), 0u);
  EXPECT_EQ(a.currentType, BlockType::EndOfArchive);
  EXPECT_EQ(a.nextBlockStart, int64_t(end.end));
  EXPECT_EQ(frontEnd.asks.size(), 1u);  // the password is kept in the options
  EXPECT_TRUE(frontEnd.reports.empty());
}

}  // namespace
