// The sample archives: one per header form, plus a few with deliberate damage.
#include "support/sample_archives.h"

#include "pack/encryption.h"

namespace {

// Builds small archives in memory and returns them from SampleArchives, each with a name, its
// bytes and a flag that is true for the damaged ones. Build writes the regular frame of marker,
// main header and end, and a body function adds the blocks between. Archives that need header
// encryption, bytes in front or later damage drive a BlockWriter step by step instead. The writer
// appends, so the order of calls is the order of blocks.
Bytes Text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

// The time is fixed, so the same sample has the same bytes in every run. Callers change single
// fields afterwards.
EntrySpec EntryOf(const char* name, uint16_t flags = 0) {
  EntrySpec s;
  s.name = name;
  s.flags = flags;
  s.dosTime = 0x58EF6D35;
  return s;
}

Bytes Build(const MainSpec& main, void (*body)(BlockWriter&), const EndSpec& end = {}) {
  BlockWriter w;
  w.WriteMarker();
  w.WriteMainHeader(main);
  body(w);
  w.WriteEnd(end);
  return w.Output();
}

// Puts entries, subheaders and unfamiliar block types into one archive, so a reader has to find
// each next block correctly even after one it has no use for.
void EveryEntryForm(BlockWriter& w) {
  w.WriteComment(Text("Path=Kexpad\nSilent=1\n"));
  w.WriteEntry(EntryOf("folder", EntryFlag::Directory), {});
  w.WriteEntry(EntryOf("folder/plain.txt"), Text("plain text\n"));
  EntrySpec utf8 = EntryOf("");
  utf8.nameForm = NameForm::Utf8;
  utf8.name = Utf16ToUtf8(u"\u00FCber/\u4E2D\u6587.txt");
  w.WriteEntry(utf8, Text("utf-8 name"));
  // The narrow name has question marks where it cannot hold the letters of wideName, so a reader
  // that ignores the wide form is noticed.
  EntrySpec packed = EntryOf("????.txt");
  packed.nameForm = NameForm::PackedWide;
  packed.wideName = u"\u0416\u0416\u4E2D\u6587.txt";
  w.WriteEntry(packed, Text("packed name"));
  EntrySpec large = EntryOf("large.bin");
  // Asks for the large size fields although the data is only 40 bytes, so the form is covered
  // without a huge file.
  large.largeSizes = true;
  large.salt = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
  ExtendedTimes t;
  t.slot[0] = {true, 0, true, 3, 0x123456};
  t.slot[1] = {true, 0x58EF6D00, false, 2, 0xABCD00};
  t.slot[2] = {true, 0x58EF6D01, true, 1, 0x110000};
  t.slot[3] = {true, 0x58EF6D02, false, 0, 0};
  large.times = t;
  w.WriteEntry(large, Bytes(40, 0xA5));
  EntrySpec inlineComment = EntryOf("old.txt", EntryFlag::SolidEntry | EntryFlag::Versioned);
  inlineComment.inlineComment = Text("inline");
  w.WriteEntry(inlineComment, Text("x"));
  w.WriteSubheader("ACL", Bytes(20, 1));
  w.WriteSubheader("STM", Text("stream data"), Utf16LeBytes(u":s:$DATA"));
  w.WriteSubheader("RR", Bytes(16, 0));
  EntrySpec unix = EntryOf("unix.sh");
  unix.hostSystem = 3;
  unix.attributes = 0x81ED;
  w.WriteEntry(unix, Text("#!/bin/sh\n"));
  EntrySpec unknown = EntryOf("unknown.size");
  unknown.unpackedSize = 0xFFFFFFFFu;
  unknown.method = 0x33;
  w.WriteEntry(unknown, Bytes(8, 0));
  // Here the 100 bytes follow the header, which HasData announces; the next block carries its
  // bytes inside the header and goes without the flag. A reader has to skip the two differently.
  w.WriteGeneric(0x77, BlockFlag::HasData, Bytes(100, 7));
  w.WriteGeneric(0x78, 0, {}, Text("header bytes"));
  w.WriteSubheader("AV", Bytes(4, 2));
  w.WriteGeneric(BlockType::SignatureA, BlockFlag::HasData, Bytes(8, 3));
  w.WriteGeneric(BlockType::SignatureB, 0);
}

void UnicodeComment(BlockWriter& w) {
  w.WriteComment(Utf16LeBytes(u"Title=\u5B89\u88C5\n"), true);
  w.WriteEntry(EntryOf("a"), Text("a"));
}

// Declares 100 bytes but stores 50, with ContinuesInNext for the rest. The end block
// SampleArchives pairs with it says that more volumes follow.
void SplitParts(BlockWriter& w) {
  EntrySpec first = EntryOf("split.bin", EntryFlag::ContinuesInNext);
  first.unpackedSize = 100;
  w.WriteEntry(first, Bytes(50, 9));
}

// Leaves only marker, main header and end, so the main header's own fields are what the sample is
// about.
void Nothing(BlockWriter&) {}

}  // namespace

std::vector<SampleArchive> SampleArchives() {
  std::vector<SampleArchive> out;
  out.push_back({"every_entry_form", Build({}, EveryEntryForm), false});
  out.push_back({"unicode_comment", Build({MainFlag::SolidArchive}, UnicodeComment), false});
  out.push_back({"volume_split", Build({MainFlag::MultiVolume | MainFlag::NewVolumeNaming, 0, 0, 0}, SplitParts,
                                       {EndFlag::MoreVolumes | EndFlag::HasDataCrc | EndFlag::HasVolumeNumber, 1, 0, {}}),
                 false});
  out.push_back({"crypt_version", Build({MainFlag::HasCryptVersion, 0, 0, 36}, Nothing), false});

  BlockWriter old;
  old.WriteMarker();
  old.WriteMainHeader({MainFlag::OldStyleComment});
  old.WriteOldComment(Text("old comment"));
  old.WriteEntry(EntryOf("a"), {});
  old.WriteEnd({});
  out.push_back({"old_style_comment", old.Output(), false});

  // The password the archive fuzzer answers prompts with, so that its seed decrypts.
  PasswordHeaderCipher cipher("fuzz");
  BlockWriter enc;
  enc.WriteMarker();
  enc.WriteMainHeader({MainFlag::EncryptedHeaders | MainFlag::HasCryptVersion, 0, 0, 36});
  // Called after the main header, which has to stay readable because its flags announce the
  // encryption. The writer gets the cipher's address, so the cipher must live until the last block
  // is written.
  enc.EncryptHeaders(&cipher, {8, 7, 6, 5, 4, 3, 2, 1});
  enc.WriteComment(Text("hidden"));
  enc.WriteEntry(EntryOf("secret.txt", EntryFlag::EncryptedEntry), Bytes(32, 0x55));
  enc.WriteEnd({EndFlag::ZeroTail, 0, 0, Bytes(9, 0)});
  out.push_back({"encrypted_headers_layout", enc.Output(), false});

  BlockWriter sfx;
  // Filler in front of the marker: a reader has to search for the archive, which starts at offset
  // 4096 and not at 0.
  Bytes image(4096, 0x90);
  sfx.AppendRaw(image.data(), image.size());
  sfx.WriteMarker();
  sfx.WriteMainHeader({});
  sfx.WriteEntry(EntryOf("setup.exe"), Bytes(64, 0xCC));
  sfx.WriteEnd({});
  out.push_back({"behind_executable", sfx.Output(), false});

  BlockWriter bad;
  bad.WriteMarker();
  bad.WriteMainHeader({});
  WrittenBlock cmt = bad.WriteComment(Text("damaged"));
  WrittenBlock file = bad.WriteEntry(EntryOf("damaged.txt"), Text("x"));
  bad.WriteEntry(EntryOf("truncated.bin"), Bytes(100, 1));
  // The WrittenBlock values kept above tell the writer which blocks to damage once everything is
  // written.
  bad.DamageChecksum(cmt);
  bad.DamageChecksum(file);
  // Cuts 30 of the last entry's 100 data bytes, so its header stays whole and its data ends early.
  // No end block was written, or the cut would hit that first.
  bad.Truncate(bad.Size() - 30);
  out.push_back({"damaged_and_truncated", bad.Output(), true});

  BlockWriter tiny;
  tiny.WriteMarker();
  tiny.WriteMainHeader({});
  // Counting back from the end finds the size field only while the main header is the last block
  // written, so nothing may be added before this.
  tiny.Patch16(tiny.Size() - 8, 3);  // main header size below 7
  out.push_back({"header_size_below_7", tiny.Output(), true});
  return out;
}
