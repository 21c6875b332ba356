// Shared by the driver tests: archives built with BlockWriter, written into a scratch folder, and
// extracted with the current folder set to an output folder inside it.
#ifndef KEX_TESTS_EXTRACT_EXTRACT_FIXTURE_H
#define KEX_TESTS_EXTRACT_EXTRACT_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "crypt/crc32.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "pack/block_writer.h"
#include "run/error_state.h"
#include "support/recording_front_end.h"
#include "support/scratch_dir.h"

// Takes a test from a description of an archive to the result of extracting it: TestArchive
// collects blocks in memory, and ExtractTest saves them to a file, runs a new Extractor in the
// output folder and returns the exit code. Blocks stand in the archive in the order of the calls,
// after a marker and main header that the constructor writes. The error state and the current
// folder belong to the whole process, so each test resets and restores them.
inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A stored file entry named `name` holding `data`.
inline EntrySpec FileSpec(const std::string& name, uint32_t dosTime = 0x39307236) {
  EntrySpec desc;
  desc.name = name;
  desc.dosTime = dosTime;
  return desc;
}

// Marks the folder in both the entry flags and the attributes; a test that replaces either must
// put its directory bit back.
inline EntrySpec FolderSpec(const std::string& name, uint32_t dosTime = 0x39307236) {
  EntrySpec desc;
  desc.name = name;
  desc.flags = EntryFlag::Directory;
  desc.attributes = kEntryAttrDirectory;
  desc.dosTime = dosTime;
  return desc;
}

// Builds archives block by block: Begin, entries and other blocks, End.
class TestArchive {
 public:
  explicit TestArchive(uint16_t mainFlags = 0) {
    writer.WriteMarker();
    MainSpec main;
    main.flags = mainFlags;
    writer.WriteMainHeader(main);
  }
  TestArchive& File(const EntrySpec& desc, const std::string& data) {
    writer.WriteEntry(desc, ToBytes(data));
    return *this;
  }
  TestArchive& File(const std::string& name, const std::string& data) {
    return File(FileSpec(name), data);
  }
  TestArchive& Folder(const std::string& name) {
    writer.WriteEntry(FolderSpec(name), {});
    return *this;
  }
  // Adds an end block on each call, so call it once and last. The bytes are returned by value and
  // outlive a temporary TestArchive.
  Bytes Finish() {
    writer.WriteEnd(EndSpec{});
    return writer.Output();
  }
  // Public, so that tests can add blocks File and Folder do not offer.
  BlockWriter writer;
};

class ExtractTest : public testing::Test {
 protected:
  void SetUp() override {
    ErrorState::Reset();
    out = scratch.Path("out");
    std::filesystem::create_directories(out);
    saved = std::filesystem::current_path();
  }
  void TearDown() override {
    // Leaves the scratch folder before it is destroyed, even if an exception cut an extraction
    // short.
    std::filesystem::current_path(saved);
    ErrorState::Reset();
  }

  // Writes `archive` and extracts it into `out` with the masks given ("*" when none).
  int Extract(const Bytes& archive, std::initializer_list<const char*> masks = {},
              const std::function<void(ExtractOptions&)>& configure = nullptr) {
    std::string path = scratch.Write("archive.kex", std::string(archive.begin(), archive.end()));
    return ExtractPath(path, masks, configure);
  }

  // Extracts the archive file `path` into `out`.
  int ExtractPath(const std::string& path, std::initializer_list<const char*> masks = {},
                  const std::function<void(ExtractOptions&)>& configure = nullptr) {
    ExtractOptions options;
    options.archiveNames.Append(path.c_str());
    for (const char* mask : masks) options.fileMasks.Append(mask);
    if (masks.size() == 0) options.fileMasks.Append("*");
    // Runs last, so it can override the settings above.
    if (configure) configure(options);
    // Entry names resolve against the current folder, so `path` must not be relative to the
    // previous one.
    std::filesystem::current_path(out);
    {
      // The scope ends the extractor while the output folder is still current and before the exit
      // code is read.
      Extractor extractor;
      extractor.Run(options);
    }
    std::filesystem::current_path(saved);
    // Not reset here: a test that needs separate codes for several extractions calls Reset between
    // them.
    return ErrorState::ExitCode();
  }

  std::string OutPath(const std::string& leaf) const {
    return (std::filesystem::path(out) / leaf).string();
  }
  std::string ReadOut(const std::string& leaf) const { return scratch.Read("out/" + leaf); }
  bool OutExists(const std::string& leaf) const { return scratch.Exists("out/" + leaf); }
  void WriteOut(const std::string& leaf, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(OutPath(leaf)).parent_path());
    scratch.Write("out/" + leaf, data);
  }

  ScratchDir scratch;
  RecordingFrontEnd frontEnd;
  std::string out;
  std::filesystem::path saved;
};

#endif
