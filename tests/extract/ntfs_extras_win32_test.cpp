// NTFS extras on Win32: an "ACL" subheader is not even read when security is not restored,
// while with restoreSecurity on its data is unpacked (a damaged one reports its CRC error).
#include <gtest/gtest.h>

#include "extract_fixture.h"

namespace {

Bytes ArchiveWithDamagedAcl() {
  TestArchive archive;
  archive.File("a.txt", "alpha");
  WrittenBlock acl = archive.writer.WriteSubheader(kSubSecurity, ToBytes("descriptor bytes"));
  archive.File("b.txt", "beta");
  Bytes bytes = archive.Finish();
  bytes[acl.dataStart] ^= 0x01;  // the data no longer matches its CRC
  return bytes;
}

TEST_F(ExtractTest, AclIgnoredWhenSecurityIsNotRestored) {
  int code = Extract(ArchiveWithDamagedAcl(), {}, [](ExtractOptions& o) { o.restoreSecurity = false; });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadOut("a.txt"), "alpha");
  EXPECT_EQ(ReadOut("b.txt"), "beta");
}

TEST_F(ExtractTest, AclReadWhenSecurityIsRestored) {
  int code = Extract(ArchiveWithDamagedAcl(), {}, [](ExtractOptions& o) { o.restoreSecurity = true; });
  EXPECT_EQ(code, kExitCrc);  // the descriptor's data was unpacked and found damaged
  EXPECT_EQ(ReadOut("a.txt"), "alpha");
  EXPECT_EQ(ReadOut("b.txt"), "beta");
}

}  // namespace
