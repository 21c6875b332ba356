// SumUnpackedSizes: what an extraction will write, from the headers alone, without a word to
// the front end and without a file written.
#include <gtest/gtest.h>

#include "extract/space_check.h"
#include "extract_fixture.h"

namespace {

class SpaceCheckTest : public ExtractTest {
 protected:
  bool Sum(const Bytes& archive, uint64_t* total) {
    std::string path = scratch.Write("archive.kex", std::string(archive.begin(), archive.end()));
    return SumUnpackedSizes(path.c_str(), nullptr, total);
  }
};

TEST_F(SpaceCheckTest, FilesCountFoldersDoNot) {
  EntrySpec big = FileSpec("big.bin");
  big.unpackedSize = 5000000000ull;  // a packed size far below: only the header's claim counts
  big.largeSizes = true;
  big.method = 0x33;
  const struct {
    const char* name;
    Bytes archive;
    uint64_t total;
  } cases[] = {
      {"files and a folder", TestArchive().File("a.txt", "12345").Folder("docs").File("docs/b.txt", "xy").Finish(), 7},
      {"only a folder", TestArchive().Folder("empty").Finish(), 0},
      {"a size beyond 32 bits", TestArchive().File(big, "packed").File("c.txt", "abc").Finish(), 5000000003ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t total = 1;
    ASSERT_TRUE(Sum(c.archive, &total));
    EXPECT_EQ(total, c.total);
  }
  EXPECT_TRUE(frontEnd.reports.empty());
  EXPECT_TRUE(frontEnd.announced.empty());
  EXPECT_TRUE(std::filesystem::is_empty(out));
}

TEST_F(SpaceCheckTest, UnknownWithoutAnArchiveOrWithEncryptedHeaders) {
  uint64_t total = 0;
  EXPECT_FALSE(SumUnpackedSizes(scratch.Path("missing.kex").c_str(), nullptr, &total));
  std::string text = scratch.Write("text.kex", "no archive in here");
  EXPECT_FALSE(SumUnpackedSizes(text.c_str(), nullptr, &total));
  // Encrypted headers would need the password: the walk neither asks nor guesses (nor ends the
  // program as a cancelled prompt would, once a header follows the main one).
  TestArchive encrypted(MainFlag::EncryptedHeaders);
  EXPECT_FALSE(Sum(encrypted.Finish(), &total));
  EXPECT_FALSE(Sum(TestArchive(MainFlag::EncryptedHeaders).File("a.txt", "12345").Finish(), &total));
  EXPECT_TRUE(frontEnd.passwordPrompts.empty());
  EXPECT_TRUE(frontEnd.reports.empty());
}

TEST_F(SpaceCheckTest, DamagedHeaderIsLeftToTheExtraction) {
  // A damaged entry header: the walk says nothing about it; the extraction reports it.
  Bytes archive = TestArchive().File("a.txt", "12345").File("b.txt", "678").Finish();
  std::string bytes(archive.begin(), archive.end());
  size_t at = bytes.find("b.txt");
  ASSERT_NE(at, std::string::npos);
  archive[at] ^= 0x20;
  uint64_t total = 0;
  Sum(archive, &total);
  EXPECT_TRUE(frontEnd.reports.empty());
  EXPECT_LE(total, 8u);
  Extract(archive);
  EXPECT_FALSE(frontEnd.reports.empty());
}

}  // namespace
