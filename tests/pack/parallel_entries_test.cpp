// ParallelEntryEncoder: a non-solid archive packed by the pool is byte for byte the archive one
// thread writes, for LZ and PPM entries: many small files, one that does not shrink (stored), an
// empty one, folders between them, and one large enough to be packed in place between pooled
// entries.
#include "pack/parallel_entries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "pack/lz_encoder_entry.h"
#include "pack/ppm_entry_encoder.h"
#include "support/scratch_dir.h"

namespace {

// Text-like lines that differ from file to file, so every entry packs differently.
std::string TextOf(int seed, size_t size) {
  std::string s;
  uint32_t x = uint32_t(seed) * 2654435761u + 1;
  while (s.size() < size) {
    x = x * 1103515245u + 12345u;
    s += "line " + std::to_string(x >> 20) + " of file " + std::to_string(seed) + "\n";
  }
  s.resize(size);
  return s;
}

std::string NoiseOf(size_t size) {
  std::string s(size, 0);
  uint32_t x = 7;
  for (char& c : s) {
    x = x * 1664525u + 1013904223u;
    c = char(x >> 24);
  }
  return s;
}

void MakeTree(const ScratchDir& dir) {
  std::filesystem::create_directories(dir.Path("in/a/deep"));
  std::filesystem::create_directories(dir.Path("in/b"));
  for (int i = 0; i < 60; ++i) dir.Write("in/a/f" + std::to_string(i) + ".txt", TextOf(i, 200 + 1500 * size_t(i)));
  dir.Write("in/a/deep/noise.bin", NoiseOf(30000));
  dir.Write("in/a/deep/empty.txt", "");
  // Past ParallelEntryEncoder::kOwnThreadsFrom: packed in place, after the pooled ones before it.
  dir.Write("in/b/large.txt", TextOf(99, size_t(ParallelEntryEncoder::kOwnThreadsFrom) + 4096));
  for (int i = 0; i < 20; ++i) dir.Write("in/b/g" + std::to_string(i) + ".txt", TextOf(100 + i, 900 * size_t(i)));
}

std::string Build(const ScratchDir& dir, const std::string& leaf, EntryEncoder& encoder) {
  ArchiveBuilder builder(encoder);
  EXPECT_TRUE(builder.Create(dir.Path(leaf).c_str(), {}));
  builder.AddPath(dir.Path("in").c_str(), true);
  EXPECT_TRUE(builder.Finish());
  return dir.Read(leaf);
}

struct PoolCase {
  const char* name;
  bool lz;            // LZ entries, else the PPM encoder with `method`
  PackMethod method;
};

class ParallelEntriesTest : public testing::TestWithParam<PoolCase> {
 protected:
  ScratchDir dir;
};

TEST_P(ParallelEntriesTest, PoolWritesTheArchiveOfOneThread) {
  const PoolCase& c = GetParam();
  MakeTree(dir);
  const int level = 1;
  std::string one, pooled;
  {
    // Entries keep the access times, which the first read of a new file moves (relatime): a
    // first archive lets them settle before the two that are compared.
    StoreEncoder store;
    Build(dir, "settle.kex", store);
  }
  if (c.lz) {
    LzEntryEncoder single(level, false, 1);
    ASSERT_TRUE(single.Init());
    one = Build(dir, "one.kex", single);
    LzEntryEncoder inner(level, false, 1);
    ASSERT_TRUE(inner.Init());
    ParallelEntryEncoder pool(inner, [] { return MakeLzWholeEntryPacker(level); }, 4);
    pooled = Build(dir, "pooled.kex", pool);
  } else {
    PpmEntrySettings settings;
    settings.method = c.method;
    settings.lzLevel = level;
    settings.ppm.memoryMb = 4;
    PpmEntryEncoder single(settings);
    one = Build(dir, "one.kex", single);
    PpmEntryEncoder inner(settings);
    class Packer : public WholeEntryPacker {
     public:
      explicit Packer(const PpmEntryEncoder& ppm) : ppm(ppm) {}
      bool Pack(const uint8_t* data, size_t size, std::vector<uint8_t>* packed, int* kind) override {
        bool usedPpm = false;
        bool ok = ppm.PackEntry(data, size, packed, &usedPpm);
        *kind = usedPpm;
        return ok;
      }
      const PpmEntryEncoder& ppm;
    };
    ParallelEntryEncoder pool(inner, [&] { return std::unique_ptr<WholeEntryPacker>(new Packer(inner)); }, 4,
                              [&](int kind) { inner.Count(kind != 0); });
    pooled = Build(dir, "pooled.kex", pool);
    EXPECT_EQ(inner.ppmEntries, single.ppmEntries);
    EXPECT_EQ(inner.lzEntries, single.lzEntries);
  }
  ASSERT_GT(one.size(), 100000u);
  EXPECT_LT(one.size(), size_t(ParallelEntryEncoder::kOwnThreadsFrom));  // it packed
  EXPECT_TRUE(one == pooled) << "sizes " << one.size() << " and " << pooled.size();
}

INSTANTIATE_TEST_SUITE_P(Methods, ParallelEntriesTest,
                         testing::Values(PoolCase{"lz", true, PackMethod::kLz},
                                         PoolCase{"ppm", false, PackMethod::kPpm},
                                         PoolCase{"autoChoice", false, PackMethod::kAuto}),
                         [](const testing::TestParamInfo<PoolCase>& info) { return info.param.name; });

}  // namespace
