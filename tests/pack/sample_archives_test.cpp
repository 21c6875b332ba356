// The writer's sample archives read back by the archive reader: the undamaged ones without a
// single report, the damaged ones with reports but within the file. With KEX_WRITE_CORPUS set
// to a folder, the samples are also written there (the seeds of fuzz/corpus/archive).
#include <cstdlib>
#include <fstream>

#include "archive/archive.h"
#include "archive/archive_fixture.h"
#include "support/sample_archives.h"

namespace {

class SampleArchives : public ArchiveTest {};

TEST_F(SampleArchives, ReadBackByTheReader) {
  const char* corpus = std::getenv("KEX_WRITE_CORPUS");
  for (const SampleArchive& s : ::SampleArchives()) {
    SCOPED_TRACE(s.name);
    if (corpus) std::ofstream(std::string(corpus) + "/" + s.name + ".kex", std::ios::binary)
                    .write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
    frontEnd.passwordAnswer = "fuzz";  // the password of the encrypted sample
    Archive a;
    ASSERT_TRUE(a.Open(WriteFile(s.bytes).c_str(), nullptr));
    bool identified = a.Identify(true);
    int headers = 0;
    if (identified) {
      ByteArray comment;
      a.LoadComment(comment);
      a.Seek(a.archiveOffset + 7 + a.mainHeader.headerSize, kSeekBegin);
      for (size_t size; (size = a.ReadBlockHeader()) != 0;) {
        ++headers;
        EXPECT_LE(a.blockStart + int64_t(size), a.Length());
        if (a.currentType == BlockType::EndOfArchive) break;
        a.SkipToNextBlock();
      }
    }
    if (s.damaged) {
      EXPECT_FALSE(frontEnd.reports.empty());
    } else {
      EXPECT_TRUE(identified);
      EXPECT_GT(headers, 0);
      EXPECT_EQ(a.currentType, BlockType::EndOfArchive);
      EXPECT_TRUE(frontEnd.reports.empty()) << frontEnd.reports[0];
      EXPECT_EQ(ErrorState::ExitCode(), 0);
    }
    frontEnd.reports.clear();
    ErrorState::Reset();
  }
}

}  // namespace
