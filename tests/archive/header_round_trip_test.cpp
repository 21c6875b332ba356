// Writer to reader: every header form of the block format written by BlockWriter and read back
// by Archive::ReadBlockHeader, one table row per form, with the next block's position checked.
#include <cstring>
#include <functional>

#include "archive/archive.h"
#include "archive_fixture.h"
#include "crypt/crc32.h"
#include "platform/strings.h"

namespace {

// Copies one unit per wchar_t up to the terminating zero. The cast keeps only 16 bits, so a
// character beyond U+FFFF, such as U+1F600, equals a u"" literal only if the name holds it as a
// surrogate pair.
std::u16string ToU16(const wchar_t* w) {
  std::u16string s;
  for (; *w; ++w) s += char16_t(*w);
  return s;
}

FileTime Dos(uint32_t dos) {
  FileTime t;
  t.SetFromDos(dos);
  return t;
}

// The DOS date format counts years from 1980 (44 gives 2024) and stores seconds halved (21 gives
// 42), so an odd second cannot be expressed here; the extended times row needs its extra second
// for that.
constexpr uint32_t kDos = (44u << 25) | (7u << 21) | (15u << 16) | (13u << 11) | (37u << 5) | 21u;  // 2024-07-15 13:37:42
// 2010-01-02 03:04:10, a second time unlike kDos, so that a created or accessed time filled from
// the wrong field shows up.
constexpr uint32_t kDos2 = (30u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5) | 5u;

// One table row. make changes the defaults that RoundTrip has already set, and check runs after
// the checks common to all rows.
struct EntryCase {
  const char* label;
  std::function<void(EntrySpec&)> make;       // adjusts a default file header desc
  std::function<void(const Archive&, const EntryHeader&)> check;
  // Rows that leave this out pack four bytes, which is where the sizes of 4 in their checks come
  // from.
  Bytes data = Bytes{'d', 'a', 't', 'a'};
};

class HeaderRoundTrip : public ArchiveTest {
 protected:
  // Writes one entry between the main header and an end block and reads it back.
  void RoundTrip(const EntryCase& c) {
    // All rows run inside one test, so the label is what tells a failing row apart. A failed
    // ASSERT below leaves only this function, and the caller goes on with the next row.
    SCOPED_TRACE(c.label);
    EntrySpec desc;
    // The defaults come before make so that a row can override them. The name has 8 bytes, which
    // the expected header sizes such as 32 + 8 rely on.
    desc.name = "file.txt";
    desc.dosTime = kDos;
    c.make(desc);
    WrittenBlock block;
    Bytes bytes = MakeArchive([&](BlockWriter& w) { block = w.WriteEntry(desc, c.data); });
    ASSERT_NE(block.header, BlockWriter::npos);
    Archive archive;
    // Opening already consumes the marker and the main header (MainHeaderForms checks this with
    // Tell), so the first ReadBlockHeader call returns the entry.
    ASSERT_TRUE(archive.OpenArchive(WriteFile(bytes).c_str(), nullptr));
    size_t size = archive.ReadBlockHeader();
    ASSERT_EQ(size, block.headerSize);
    EXPECT_EQ(archive.currentType, desc.type);
    EXPECT_EQ(archive.blockStart, int64_t(block.start));
    // The reader keeps file entries and subheaders in separate members; looking at the wrong one
    // would test a header that this archive never filled.
    const EntryHeader& h = desc.type == BlockType::FileEntry ? archive.fileHeader : archive.subHeader;
    EXPECT_EQ(h.headerSize, block.headerSize);
    // The inline comment is outside the stored checksum but inside the one over all bytes.
    EXPECT_EQ(archive.computedCrc == h.crc16, desc.inlineComment.empty());
    EXPECT_FALSE(archive.damagedHeader);
    // The message after << is evaluated only when the expectation fails, so reports[0] is not
    // touched while the list is empty.
    EXPECT_TRUE(frontEnd.reports.empty()) << frontEnd.reports[0];
    // Uses the size stated in the header, not the bytes in the file. In the 64-bit row the file
    // holds 4 data bytes, yet the expected position lies 0x100000004 bytes after the data start,
    // far past the end of the file.
    EXPECT_EQ(archive.nextBlockStart, int64_t(block.dataStart + h.packedSize64));
    c.check(archive, h);
    EXPECT_EQ(ErrorState::ExitCode(), 0);
  }
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<EntryCase>& EntryCases() {
  static const std::vector<EntryCase> cases = {
      {"plain OEM name and every fixed field",
       [](EntrySpec& s) {
         s.hostSystem = 2;
         s.unpackVersion = 29;
         s.method = 0x30;
         s.attributes = 0x21;
         s.flags = EntryFlag::SolidEntry | EntryFlag::Versioned | EntryFlag::EncryptedEntry |
                   EntryFlag::ContinuedFromPrevious;
       },
       [](const Archive& a, const EntryHeader& h) {
         EXPECT_EQ(h.packedSize, 4u);
         EXPECT_EQ(h.unpackedSize, 4u);
         EXPECT_EQ(h.packedSize64, 4u);
         EXPECT_EQ(h.hostSystem, 2);
         // The header stores the complement of the running value, hence the ~ on a Crc32 started
         // at 0xFFFFFFFF.
         EXPECT_EQ(h.dataCrc, ~Crc32(0xFFFFFFFFu, "data", 4));
         EXPECT_EQ(h.dosTime, kDos);
         EXPECT_EQ(h.unpackVersion, 29);
         EXPECT_EQ(h.method, 0x30);
         EXPECT_EQ(h.nameLength, 8);
         EXPECT_EQ(h.attributes, 0x21u);
         // Compares the whole flag word, so a bit that the writer or reader adds by itself also
         // fails this row.
         EXPECT_EQ(h.flags, EntryFlag::SolidEntry | EntryFlag::Versioned | EntryFlag::EncryptedEntry |
                                EntryFlag::ContinuedFromPrevious);
         EXPECT_STREQ(h.name, "file.txt");
         // A plain OEM name leaves the wide name empty; code that wants a wide form cannot count
         // on this field.
         EXPECT_EQ(h.wideName[0], 0);
         EXPECT_EQ(h.headerSize, 32 + 8);
         EXPECT_EQ(h.modified, Dos(kDos));
         EXPECT_FALSE(h.created.IsSet());
         EXPECT_FALSE(h.accessed.IsSet());
         EXPECT_FALSE(h.archived.IsSet());
       }},
      {"LargeSizes with small sizes puts the name at offset 40",
       [](EntrySpec& s) { s.largeSizes = true; },
       [](const Archive&, const EntryHeader& h) {
         EXPECT_TRUE(h.Has(EntryFlag::LargeSizes));
         // The two high halves of the sizes take 4 bytes each, so the fixed part grows from 32 to
         // 40 before the 8 name bytes.
         EXPECT_EQ(h.headerSize, 40 + 8);
         EXPECT_STREQ(h.name, "file.txt");
         EXPECT_EQ(h.packedSizeHigh, 0u);
         EXPECT_EQ(h.packedSize64, 4u);
       }},
      {"64-bit sizes",
       [](EntrySpec& s) {
         // The row does not set largeSizes. The sizes alone must make the writer store the high
         // halves, or the check for 1 and 0x23 could not pass.
         s.packedSize = 0x100000000ull + 4;
         s.unpackedSize = 0x2300000005ull;
       },
       [](const Archive&, const EntryHeader& h) {
         EXPECT_EQ(h.packedSizeHigh, 1u);
         EXPECT_EQ(h.packedSize, 4u);
         EXPECT_EQ(h.packedSize64, 0x100000004ull);
         EXPECT_EQ(h.unpackedSizeHigh, 0x23u);
         EXPECT_EQ(h.unpackedSize64, 0x2300000005ull);
       }},
      {"unknown unpacked size without LargeSizes",
       [](EntrySpec& s) { s.unpackedSize = 0xFFFFFFFFu; },
       [](const Archive&, const EntryHeader& h) {
         // All ones in the 32-bit field is not read as 4 GiB - 1. The low half becomes 0 and the
         // high half 0x7FFFFFFF, a size larger than real files reach.
         EXPECT_EQ(h.unpackedSize, 0u);
         EXPECT_EQ(h.unpackedSizeHigh, 0x7FFFFFFFu);
         EXPECT_EQ(h.unpackedSize64, 0x7FFFFFFF00000000ull);
       }},
      {"UTF-8 name field",
       [](EntrySpec& s) {
         s.nameForm = NameForm::Utf8;
         s.name = Utf16ToUtf8(u"docs/\u00DCber \u4E2D\u6587 \U0001F600.txt");
       },
       [](const Archive&, const EntryHeader& h) {
         EXPECT_TRUE(h.Has(EntryFlag::UnicodeName));
         EXPECT_EQ(ToU16(h.wideName), u"docs\\\u00DCber \u4E2D\u6587 \U0001F600.txt");
         // The expected narrow name is worked out with the same conversions, wide to ANSI to OEM,
         // because its bytes depend on the code pages of the machine running the test.
         char ansi[kNameSize], oem[kNameSize];
         ASSERT_TRUE(WideToAnsi(h.wideName, ansi, kNameSize));
         AnsiToOem(ansi, oem, kNameSize);
         EXPECT_STREQ(h.name, oem);
       }},
      {"UTF-8 bytes without UnicodeName are an OEM name",
       [](EntrySpec& s) { s.rawNameField = Bytes{'a', 0xC3, 0xA9}; },
       [](const Archive&, const EntryHeader& h) {
         // The bytes C3 A9 would be one character in UTF-8. Without the flag they stay two OEM
         // bytes, and no wide name is made.
         EXPECT_FALSE(h.Has(EntryFlag::UnicodeName));
         EXPECT_STREQ(h.name, "a\xC3\xA9");
         EXPECT_EQ(h.wideName[0], 0);
       }},
      {"packed wide name behind an OEM name",
       [](EntrySpec& s) {
         s.nameForm = NameForm::PackedWide;
         s.name = "setup/??????_readme.txt";
         // Both names have the same length: each of the six characters after the slash stands
         // where the OEM name has a question mark.
         s.wideName = u"setup/\u4E2D\u6587\u4E2D\u6587\u0416\u00E9_readme.txt";
       },
       [](const Archive&, const EntryHeader& h) {
         EXPECT_TRUE(h.Has(EntryFlag::UnicodeName));
         EXPECT_STREQ(h.name, "setup\\??????_readme.txt");
         EXPECT_EQ(ToU16(h.wideName), u"setup\\\u4E2D\u6587\u4E2D\u6587\u0416\u00E9_readme.txt");
       }},
      {"packed name that decodes to nothing clears UnicodeName",
       [](EntrySpec& s) {
         s.flags = EntryFlag::UnicodeName;
         // A name, its terminating zero and a single byte of packed data. Since that yields no
         // wide name, the reader must fall back to "abc" and drop the flag, or later code would
         // trust an empty wideName.
         s.rawNameField = Bytes{'a', 'b', 'c', 0, 0x00};
       },
       [](const Archive&, const EntryHeader& h) {
         EXPECT_FALSE(h.Has(EntryFlag::UnicodeName));
         EXPECT_STREQ(h.name, "abc");
         EXPECT_EQ(h.wideName[0], 0);
       }},
      {"separators and colons in file names",
       [](EntrySpec& s) {
         s.nameForm = NameForm::PackedWide;
         s.name = "a/b:c\\d";
         s.wideName = u"a/b:c\\\u00E9";
       },
       [](const Archive&, const EntryHeader& h) {
         // Slash becomes backslash, colon becomes underscore and an existing backslash stays. The
         // narrow and wide names are changed alike, so they still name the same path.
         EXPECT_STREQ(h.name, "a\\b_c\\d");
         EXPECT_EQ(ToU16(h.wideName), u"a\\b_c\\\u00E9");
       }},
      {"salt",
       [](EntrySpec& s) { s.salt = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}; },
       [](const Archive&, const EntryHeader& h) {
         EXPECT_TRUE(h.Has(EntryFlag::HasSalt));
         const uint8_t want[8] = {1, 2, 3, 4, 5, 6, 7, 8};
         EXPECT_EQ(std::memcmp(h.salt, want, 8), 0);
       }},
      {"extended times: modified +1 s, created with 3 fraction bytes, accessed with 1",
       [](EntrySpec& s) {
         ExtendedTimes t;
         // Slot 0 is the modified time. Its own DOS time stays 0 because the base is the header's
         // dosTime, kDos; the third value adds the one second.
         t.slot[0] = {true, 0, true, 0, 0};
         // All three fraction bytes are stored, so 0x123456 must come back complete.
         t.slot[1] = {true, kDos2, false, 3, 0x123456};
         // With one fraction byte only the highest of the three is stored. 0xAB0000 survives
         // because its lower two bytes are zero.
         t.slot[2] = {true, kDos2, true, 1, 0xAB0000};
         s.times = t;
         // Salt and extended times in one header check that the reader finds each when the other
         // is present as well.
         s.salt = std::array<uint8_t, 8>{9, 9, 9, 9, 9, 9, 9, 9};
       },
       [](const Archive&, const EntryHeader& h) {
         FileTime modified = Dos(kDos);
         modified.Second += 1;
         EXPECT_EQ(h.modified, modified);
         FileTime created = Dos(kDos2);
         created.Remainder = 0x123456;
         EXPECT_EQ(h.created, created);
         FileTime accessed = Dos(kDos2);
         accessed.Second += 1;
         accessed.Remainder = 0xAB0000;
         EXPECT_EQ(h.accessed, accessed);
         EXPECT_FALSE(h.archived.IsSet());
         EXPECT_EQ(h.salt[0], 9);
       }},
      {"WindowBits 0xE0 is a folder whatever the attributes",
       [](EntrySpec& s) {
         s.flags = EntryFlag::Directory;
         // Bit 0x10 is deliberately absent here, so only the window bits can make this entry a
         // folder.
         s.attributes = 0x20;
       },
       [](const Archive& a, const EntryHeader& h) { EXPECT_TRUE(a.EntryIsFolder()); }},
      {"version 15 with attribute 0x10 becomes a folder",
       [](EntrySpec& s) {
         s.unpackVersion = 15;
         s.attributes = 0x10;
       },
       [](const Archive& a, const EntryHeader& h) {
         EXPECT_TRUE(a.EntryIsFolder());
         // The reader rewrites the window bits themselves, so code that tests only the flags also
         // sees a folder.
         EXPECT_EQ(h.flags & EntryFlag::WindowBits, EntryFlag::Directory);
       }},
      {"host system 6 folder gets 0x10 when read",
       [](EntrySpec& s) {
         s.hostSystem = 6;
         s.flags = EntryFlag::Directory;
         s.attributes = 0x41ED;
       },
       [](const Archive&, const EntryHeader& h) { EXPECT_EQ(h.attributes, 0x10u); }},
      {"host system 3 keeps its attributes until normalised",
       [](EntrySpec& s) {
         s.hostSystem = 3;
         s.attributes = 0x81A4;
       },
       [](const Archive& a, const EntryHeader& h) {
         EXPECT_EQ(h.attributes, 0x81A4u);
         // The cast is allowed because RoundTrip's archive is not const. h refers to a header
         // inside that same archive, so it shows the attributes before the call and the normalised
         // ones after it.
         Archive& archive = const_cast<Archive&>(a);
         archive.NormalizeAttributes();
         EXPECT_EQ(h.attributes, 0x20u);
       }},
      {"volume label entry",
       [](EntrySpec& s) { s.attributes = 0x08; },
       [](const Archive& a, const EntryHeader&) { EXPECT_TRUE(a.EntryIsLabel()); }},
      {"inline comment is outside the checksum",
       [](EntrySpec& s) { s.inlineComment = Bytes{'o', 'l', 'd', ' ', 'c', 'm', 't'}; },
       [](const Archive& a, const EntryHeader& h) {
         EXPECT_TRUE(h.Has(EntryFlag::InlineComment));
         // The comment counts towards the header size, 32 + 8 + 7 = 47, although the stored
         // checksum leaves it out. Code that takes the checksummed length as the header length
         // would stop 7 bytes early.
         EXPECT_EQ(h.headerSize, 40 + 7);
         EXPECT_STREQ(h.name, "file.txt");
       }},
      {"empty stored file",
       [](EntrySpec& s) {},
       [](const Archive&, const EntryHeader& h) {
         EXPECT_EQ(h.packedSize64, 0u);
         // No bytes leave the running value at 0xFFFFFFFF, and its complement is 0.
         EXPECT_EQ(h.dataCrc, 0u);
       },
       Bytes{}},
      {"STM subheader: extraData is the stream name",
       [](EntrySpec& s) {
         s.type = BlockType::Subheader;
         s.name = "STM";
         s.extraData = Utf16LeBytes(u":stream:$DATA");
       },
       [](const Archive&, const EntryHeader& h) {
         EXPECT_STREQ(h.name, "STM");
         Bytes extra(h.extraData.Data(), h.extraData.Data() + h.extraData.Size());
         EXPECT_EQ(extra, Utf16LeBytes(u":stream:$DATA"));
       }},
      {"subheader with salt and extraData",
       [](EntrySpec& s) {
         s.type = BlockType::Subheader;
         s.name = "ACL";
         s.extraData = Bytes{1, 2, 3};
         s.salt = std::array<uint8_t, 8>{8, 7, 6, 5, 4, 3, 2, 1};
       },
       [](const Archive&, const EntryHeader& h) {
         // The 8 salt bytes are not part of extraData; only the 3 bytes given above are.
         EXPECT_EQ(h.extraData.Size(), 3u);
         EXPECT_EQ(h.salt[0], 8);
         EXPECT_EQ(h.salt[7], 1);
       }},
      {"subheader size halves count as extraData",
       [](EntrySpec& s) {
         s.type = BlockType::Subheader;
         s.name = "RR";
         s.largeSizes = true;
       },
       [](const Archive&, const EntryHeader& h) {
         EXPECT_TRUE(h.Has(EntryFlag::LargeSizes));
         // The row supplies no extraData. The 8 bytes are the two 4-byte high halves of the sizes,
         // which the reader counts here for subheaders.
         EXPECT_EQ(h.extraData.Size(), 8u);
       }},
      {"subheader names are not normalised",
       [](EntrySpec& s) {
         s.type = BlockType::Subheader;
         s.name = "A/B:C";
       },
       [](const Archive&, const EntryHeader& h) { EXPECT_STREQ(h.name, "A/B:C"); }},
  };
  return cases;
}

TEST_F(HeaderRoundTrip, EveryEntryHeaderForm) {
  for (const EntryCase& c : EntryCases()) {
    RoundTrip(c);
    // The fixture's recorder and the exit code outlast a row. Without clearing both, one failing
    // row would make every later row fail its checks for no reports and exit code 0.
    frontEnd.reports.clear();
    ErrorState::Reset();
  }
}

// Main headers: the flags the reader takes, the 14-byte form with cryptVersion, the 13-byte read
// of an old-comment archive.
TEST_F(HeaderRoundTrip, MainHeaderForms) {
  struct Case {
    const char* label;
    MainSpec desc;
    bool volume, solid, comment, encrypted;
    // Bytes the reader takes for the main header: 13, or 14 with the cryptVersion byte. The
    // old-style comment row sets HasCryptVersion too, yet expects 13 and a cryptVersion of 0.
    int readSize;
  } cases[] = {
      {"plain", {0, 0, 0, 0}, false, false, false, false, 13},
      {"reserved fields", {0, 0x1234, 0x89ABCDEF, 0}, false, false, false, false, 13},
      {"volume, solid, new naming",
       {MainFlag::MultiVolume | MainFlag::SolidArchive | MainFlag::NewVolumeNaming, 0, 0, 0},
       true, true, false, false, 13},
      {"crypt version 36", {MainFlag::HasCryptVersion, 0, 0, 36}, false, false, false, false, 14},
      {"old-style comment", {MainFlag::OldStyleComment | MainFlag::HasCryptVersion, 0, 0, 0}, false, false, true,
       false, 13},
      {"uninterpreted bits", {0x0004 | 0x0040 | 0x0100, 0, 0, 0}, false, false, false, false, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BlockWriter w;
    w.WriteMarker();
    w.WriteMainHeader(c.desc);
    // The comment block directly follows the main header, where the reader is left after opening.
    if (c.comment) w.WriteOldComment(Bytes{'h', 'i'});
    w.WriteEnd({});
    Archive archive;
    // Unlike in RoundTrip, a failed ASSERT here ends the test, so the remaining rows do not run.
    ASSERT_TRUE(archive.OpenArchive(WriteFile(w.Output()).c_str(), nullptr));
    EXPECT_EQ(archive.mainHeader.flags, c.desc.flags);
    EXPECT_EQ(archive.mainHeader.reservedWord, c.desc.reservedWord);
    EXPECT_EQ(archive.mainHeader.reservedLong, c.desc.reservedLong);
    EXPECT_EQ(archive.mainHeader.cryptVersion, c.desc.cryptVersion);
    EXPECT_EQ(archive.mainHeader.headerSize, c.readSize);
    EXPECT_EQ(archive.isVolume, c.volume);
    EXPECT_EQ(archive.isSolid, c.solid);
    EXPECT_EQ(archive.hasComment, c.comment);
    EXPECT_EQ(archive.headersEncrypted, c.encrypted);
    EXPECT_EQ(archive.archiveOffset, 0);
    // The marker takes 7 bytes, so a plain archive stands at 20. The old-comment row must also
    // stop at 20, with its comment block still unread.
    EXPECT_EQ(archive.Tell(), 7 + c.readSize);
    EXPECT_TRUE(frontEnd.reports.empty());
  }
}

// Blocks other than entries: end headers, the old comment block, signatures and generic blocks
// with and without data.
TEST_F(HeaderRoundTrip, OtherBlocks) {
  // The lambdas below capture this by reference, so it has to be declared before the table and
  // outlive it.
  Bytes payload(100, 0xEE);
  struct Case {
    const char* label;
    std::function<WrittenBlock(BlockWriter&)> write;
    uint8_t type;
    size_t dataSize;  // bytes after the header up to the next block
    std::function<void(const Archive&)> check;
  } cases[] = {
      {"generic 0x77 with 100 bytes of data",
       [&](BlockWriter& w) { return w.WriteGeneric(0x77, BlockFlag::HasData, payload); }, 0x77, 100, nullptr},
      {"generic 0x78 without data", [&](BlockWriter& w) { return w.WriteGeneric(0x78, 0, {}, Bytes{1, 2, 3}); },
       0x78, 0, nullptr},
      {"signature 0x76 with data",
       [&](BlockWriter& w) { return w.WriteGeneric(BlockType::SignatureA, BlockFlag::HasData, Bytes(9, 1)); },
       BlockType::SignatureA, 9, nullptr},
      {"signature 0x79", [&](BlockWriter& w) { return w.WriteGeneric(BlockType::SignatureB, 0); },
       BlockType::SignatureB, 0, nullptr},
      {"old comment block", [&](BlockWriter& w) { return w.WriteOldComment(Bytes(20, 'c')); },
       BlockType::OldComment, 0, nullptr},
      {"end with every field",
       [&](BlockWriter& w) {
         return w.WriteEnd({EndFlag::MoreVolumes | EndFlag::HasDataCrc | EndFlag::HasVolumeNumber, 0xCAFEBABE, 3, {}});
       },
       BlockType::EndOfArchive, 0,
       [](const Archive& a) {
         EXPECT_EQ(a.endHeader.flags, EndFlag::MoreVolumes | EndFlag::HasDataCrc | EndFlag::HasVolumeNumber);
         EXPECT_EQ(a.endHeader.dataCrc, 0xCAFEBABEu);
         EXPECT_EQ(a.endHeader.volumeNumber, 3);
       }},
      {"end with volume number only",
       [&](BlockWriter& w) { return w.WriteEnd({EndFlag::HasVolumeNumber, 0, 7, {}}); }, BlockType::EndOfArchive, 0,
       [](const Archive& a) {
         // Without HasDataCrc the field reads as 0, and the volume number must not be taken for
         // the checksum.
         EXPECT_EQ(a.endHeader.dataCrc, 0u);
         EXPECT_EQ(a.endHeader.volumeNumber, 7);
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    BlockWriter w;
    w.WriteMarker();
    w.WriteMainHeader({});
    WrittenBlock b = c.write(w);
    // Written after the rows that are end blocks themselves too, so those archives hold two in a
    // row and the last step below works for every row.
    w.WriteEnd({});
    Archive archive;
    ASSERT_TRUE(archive.OpenArchive(WriteFile(w.Output()).c_str(), nullptr));
    // For an old comment block the reader takes 13 bytes and leaves the text in the file, while
    // prefix.headerSize still gives the full size.
    ASSERT_EQ(archive.ReadBlockHeader(), c.type == BlockType::OldComment ? 13u : b.headerSize);
    EXPECT_EQ(archive.currentType, c.type);
    EXPECT_EQ(archive.prefix.headerSize, b.headerSize);
    // The old comment row has dataSize 0 because its 20 text bytes belong to the header, not to
    // data behind it.
    EXPECT_EQ(archive.nextBlockStart, int64_t(b.dataStart + c.dataSize));
    // The old comment block is left out because its header is read only in part.
    if (c.type != BlockType::OldComment) {
      EXPECT_EQ(archive.computedCrc, archive.prefix.crc16);
    }
    if (c.check) c.check(archive);
    // Needed before the next read: after a block with data, or an old comment, the file position
    // is not yet at the next header.
    archive.SkipToNextBlock();
    ASSERT_NE(archive.ReadBlockHeader(), 0u);
    EXPECT_EQ(archive.currentType, BlockType::EndOfArchive);
    EXPECT_TRUE(frontEnd.reports.empty());
  }
}

}  // namespace
