// Fuzz harness for the extraction driver end to end in test mode: the input becomes the file
// "input.kex" in a private folder, and Extractor::Run tests it with the mask "*" through a silent
// front end. Test mode writes nothing (checked: the folder holds the input alone afterwards).
// The fatal exit ends the process by design; the harness keeps inputs off its designed paths:
// the header password prompt is answered (cancelling it is the fatal user break), and inputs
// whose entries would decode more than kMaxUnpacked bytes are skipped after a walk over their
// headers (a small stream can claim any size, and decoding runs until that size is reached).
// Any fatal exit that remains is reported as a crash by the front end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <unistd.h>

#include "archive/archive.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "run/error_state.h"
#include "run/front_end.h"
#include "unpack/unpacker.h"

namespace {

constexpr uint64_t kMaxUnpacked = 2u << 20;  // decoded bytes of all entries together
constexpr int kMaxHeaders = 4096;            // headers walked before an input is skipped
const char kHeaderPassword[] = "fuzz";

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz_extract: %s\n", what);
  std::abort();
}

class SilentFrontEnd : public FrontEnd {
 public:
  // No password for entries (the run ends there, as when the user cancels); the header
  // password is given, since cancelling that prompt ends the program.
  bool AskPassword(int kind, const char* subject, char* out, int size) override {
    if (kind != 2) return false;
    std::snprintf(out, size_t(size), "%s", kHeaderPassword);
    return true;
  }
  int AskNextVolume(char* name) override { return -1; }  // nobody to ask
  char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) override {
    Require(false, "replace prompt in test mode");
    return 'C';
  }
  bool OfferWriteRetry(const char* text) override {
    Require(false, "write retry in test mode");
    return false;
  }
  void FinishOnFatalError() override { Require(false, "fatal exit"); }
};

// A private folder per run, removed at its end (a crash leaves it behind with the input).
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kex_fuzz_extract_XXXXXX";
    Require(mkdtemp(&path[0]) != nullptr, "cannot make the private folder");
    input = path + "/input.kex";
  }
  ~PrivateFolder() {
    std::remove(input.c_str());
    Require(rmdir(path.c_str()) == 0, "the private folder holds more than the input");
  }
  // The number of entries besides "." and "..".
  int Entries() const {
    DIR* dir = opendir(path.c_str());
    Require(dir != nullptr, "cannot read the private folder");
    int count = 0;
    while (dirent* e = readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++count;
    closedir(dir);
    return count;
  }

  std::string path;
  std::string input;  // path + "/input.kex"
};

// Walks the headers in the order the driver reads them (it reads on directly after a label's
// header, and stops at the end block or when a header cannot be read) and sums what the file
// entries would decode. False when that passes kMaxUnpacked or the walk does not end.
bool WithinLimits(const char* name) {
  ExtractOptions options;
  std::snprintf(options.password, sizeof options.password, "%s", kHeaderPassword);
  Archive archive(options.password, options.shareArchive);
  if (!archive.Open(name, nullptr)) return false;
  if (!archive.Identify(true)) return true;
  uint64_t unpacked = 0;
  for (int headers = 0; headers < kMaxHeaders; ++headers) {
    if (archive.ReadBlockHeader() == 0 || archive.currentType == BlockType::EndOfArchive) return true;
    if (archive.currentType == BlockType::FileEntry) {
      if (!archive.EntryIsFolder()) {
        if (archive.fileHeader.unpackedSize64 > kMaxUnpacked - unpacked) return false;
        unpacked += archive.fileHeader.unpackedSize64;
      }
      if (archive.EntryIsLabel()) continue;
    }
    if (!archive.IsOpen()) return true;
    archive.SkipToNextBlock();
  }
  return false;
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
  static SilentFrontEnd frontEnd;
  SetFrontEnd(&frontEnd);
  PrivateFolder folder;
  const std::string& input = folder.input;
  FILE* f = std::fopen(input.c_str(), "wb");
  Require(f != nullptr, "cannot write the input file");
  if (size) Require(std::fwrite(data, 1, size, f) == size, "cannot write the input");
  Require(std::fclose(f) == 0, "cannot close the input file");

  ErrorState::Reset();
  if (!WithinLimits(input.c_str())) return 0;
  ErrorState::Reset();
  {
    ExtractOptions options;
    options.command = 'T';
    options.fileMasks.Append("*");
    options.archiveNames.Append(input.c_str());
    Extractor extractor;
    extractor.Run(options);
  }
  int code = ErrorState::ExitCode();
  // 255: an encrypted entry whose password prompt the front end declines (only the header
  // password is answered), which ends the run as a cancel. 6: a volume the input says follows
  // is not there (nobody is asked for it).
  Require(code == kExitSuccess || code == kExitWarning || code == kExitFatal || code == kExitCrc ||
              code == kExitOpen || code == kExitUserBreak,
          "unexpected exit code");
  Require(folder.Entries() == 1, "test mode left something in the folder");
  return 0;
}
