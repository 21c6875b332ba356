// Our filters end to end through the decoder: data transformed forward, a filter record from
// BuildFilterRecord carrying our program, the transformed bytes as literals of an LZ stream;
// the Unpacker must parse the record, run the program (natively, or interpreted for a copy it
// cannot recognise) and write the original bytes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "pack/filter_programs.h"
#include "tests/unpack/lz_test_stream.h"
#include "unpack/unpacker.h"

namespace {

using lztest::BitWriter;

std::vector<uint8_t> X86Code(uint32_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint32_t i = 0; i < n; i++) {
    uint32_t r = rng();
    if (r % 9 == 0 && i + 5 <= n) {
      v[i] = (r & 0x100) ? 0xE8 : 0xE9;
      uint32_t rel = (rng() % 0x4000) - 0x2000;
      memcpy(v.data() + i + 1, &rel, 4);
      i += 4;
    } else {
      v[i] = static_cast<uint8_t>(r >> 12);
    }
  }
  return v;
}

// Symbol 257 and the framed record, each byte in 8 bits (uniform table: symbol s in 9 bits).
void PutRecord(BitWriter& w, const FilterRecordFields& f) {
  std::vector<uint8_t> framed;
  ASSERT_TRUE(BuildFilterRecord(f, &framed));
  w.Put(kSymFilter, 9);
  for (uint8_t b : framed) w.Put(b, 8);
}

void PutLiterals(BitWriter& w, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) w.Put(b, 9);
}

std::vector<uint8_t> Decode(BitWriter& w, size_t expectedSize) {
  w.Put(kSymBlockEnd, 9);  // end of the entry's data
  w.Put(0, 2);
  lztest::MemoryStream io(w.Bytes());
  auto unpacker = std::make_unique<Unpacker>(io);
  EXPECT_TRUE(unpacker->Init());
  unpacker->SetExpectedSize(static_cast<int64_t>(expectedSize));
  unpacker->Run(29, false);
  return io.output;
}

// Our program as sent, or a copy with unused static data that no decoder recognises, so the
// scheduling runs it on the interpreter.
std::vector<uint8_t> Program(PackFilter f, bool interpreted) {
  if (!interpreted) return PackFilterCode(f);
  std::vector<uint8_t> code;
  EXPECT_TRUE(AssemblePackFilter(f, &code, {0x4B, 0x45, 0x58}));
  EXPECT_EQ(RecognizeStandard(code.data(), code.size()), StandardFilter::NONE);
  return code;
}

TEST(PackFilterDecode, X86BlocksThroughTheUnpacker) {
  for (int run = 0; run < 4; run++) {
    const PackFilter f = run & 1 ? PackFilter::kX86CallJump : PackFilter::kX86Call;
    const bool interpreted = run >= 2;
    SCOPED_TRACE(testing::Message() << "filter " << static_cast<int>(f) << " interpreted "
                                    << interpreted);
    const bool e9 = f == PackFilter::kX86CallJump;
    // Two blocks: the first defines the filter, the second reuses it; the decoder gives each
    // the count of bytes written before it as its file position.
    std::vector<uint8_t> first = X86Code(3000, 1), second = X86Code(2000, 2);
    std::vector<uint8_t> a = first, b = second;
    ASSERT_TRUE(EncodeX86Block(a.data(), 3000, 0, e9));
    ASSERT_TRUE(EncodeX86Block(b.data(), 2000, 3000, e9));
    BitWriter w;
    lztest::PutTableSet(w, lztest::UniformLengths());
    FilterRecordFields def;
    def.blockLength = 3000;
    def.code = Program(f, interpreted);
    PutRecord(w, def);
    PutLiterals(w, a);
    FilterRecordFields reuse;
    reuse.blockLength = 2000;
    PutRecord(w, reuse);
    PutLiterals(w, b);
    std::vector<uint8_t> expect = first;
    expect.insert(expect.end(), second.begin(), second.end());
    EXPECT_EQ(Decode(w, expect.size()), expect);
  }
}

TEST(PackFilterDecode, DeltaWithChannelRegister) {
  std::vector<uint8_t> samples(4000);
  for (size_t i = 0; i < samples.size(); i++) {
    samples[i] = static_cast<uint8_t>(i % 2 ? 0x40 + i / 37 : 0x90 - i / 53);
  }
  std::vector<uint8_t> coded(samples.size());
  ASSERT_TRUE(EncodeDeltaBlock(samples.data(), 4000, 2, coded.data()));
  for (bool interpreted : {false, true}) {
    SCOPED_TRACE(interpreted);
    BitWriter w;
    lztest::PutTableSet(w, lztest::UniformLengths());
    PutLiterals(w, {1, 2, 3});  // bytes before the range, which starts at the record
    FilterRecordFields def;
    def.blockStart = 0;
    def.blockLength = 4000;
    def.regMask = 1;  // R0: two channels
    def.regs[0] = 2;
    def.code = Program(PackFilter::kDelta, interpreted);
    PutRecord(w, def);
    PutLiterals(w, coded);
    std::vector<uint8_t> expect = {1, 2, 3};
    expect.insert(expect.end(), samples.begin(), samples.end());
    EXPECT_EQ(Decode(w, expect.size()), expect);
  }
}

}  // namespace
