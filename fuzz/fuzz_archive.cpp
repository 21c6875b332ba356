// libFuzzer harness for the archive reader: the input becomes a file that is identified, its
// comment loaded and its headers walked, with subheader data unpacked into memory. Password
// prompts are answered, so no input can end the process through a cancelled prompt.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "archive/archive.h"
#include "run/error_state.h"
#include "run/front_end.h"
#include "unpack/unpacker.h"

namespace {

class FuzzFrontEnd : public FrontEnd {
 public:
  bool AskPassword(int, const char*, char* out, int size) override {
    std::snprintf(out, size_t(size), "fuzz");
    return true;
  }
};

const std::string& InputFileName() {
  static const std::string name = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/kex_fuzz_archive_" + std::to_string(getpid()) + ".kex";
  }();
  return name;
}

// Fails the run with a message that stays in release builds.
void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz_archive: %s\n", what);
  std::abort();
}

void Walk(Archive& archive) {
  for (int step = 0; step < 4096; ++step) {
    size_t size = archive.ReadBlockHeader();
    if (size == 0) break;
    Check(archive.nextBlockStart > archive.blockStart, "next block not ahead");
    Check(archive.fileHeader.name[kNameSize - 1] == 0 && archive.subHeader.name[kNameSize - 1] == 0,
          "name not terminated");
    if (archive.currentType == BlockType::Subheader) {
      ByteArray data;
      if (archive.UnpackSubheaderData(&data, nullptr))
        Check(data.Empty() || data.Size() == archive.subHeader.unpackedSize, "subheader data size");
    }
    if (archive.currentType == BlockType::FileEntry) {
      archive.EntryIsFolder();
      archive.EntryIsLabel();
      archive.NormalizeAttributes();
    }
    if (!archive.IsOpen()) break;
    archive.SkipToNextBlock();
  }
}

}  // namespace

// Every decoder the input reaches (also those the reader and the driver make) runs filters with
// a low step limit and budget floor: hostile programs would otherwise take 25,000,000 steps a
// run and 100,000,000 an entry.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Unpacker::SetDefaultFilterLimits(20000, 200000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFrontEnd frontEnd;
  SetFrontEnd(&frontEnd);
  ErrorState::Reset();
  FILE* f = std::fopen(InputFileName().c_str(), "wb");
  Check(f != nullptr, "cannot write the input file");
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  Archive archive;
  if (!archive.Open(InputFileName().c_str(), nullptr)) return 0;
  if (archive.Identify(true)) {
    ByteArray comment;
    archive.LoadComment(comment);
    archive.Seek(archive.archiveOffset + kMarkerSize + archive.mainHeader.headerSize, kSeekBegin);
    Walk(archive);
    if (archive.IsOpen()) {
      archive.Seek(archive.archiveOffset + kMarkerSize + archive.mainHeader.headerSize, kSeekBegin);
      archive.FindSubheader("ACL");
    }
    if (archive.IsOpen()) {
      archive.Seek(archive.archiveOffset + kMarkerSize + archive.mainHeader.headerSize, kSeekBegin);
      archive.FindBlockOfType(BlockType::EndOfArchive);
    }
  }
  return 0;
}
