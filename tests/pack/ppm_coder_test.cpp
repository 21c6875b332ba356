// The PPM model driven by our RangeEncoder and read back by our RangeDecoder, symbol for symbol:
// orders 2 to 64 (the widened ones included), areas of 1 to 256 MB, data of every kind, and
// small areas that make the model restart on both sides at the same moment.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pack/ppm_range_encoder.h"
#include "tests/pack/ppm_test_data.h"
#include "unpack/ppm_model.h"
#include "unpack/ppm_range_decoder.h"

namespace {

struct MemorySource {
  const std::vector<uint8_t>* bytes = nullptr;
  size_t pos = 0;
  uint8_t NextInputByte() { return pos < bytes->size() ? (*bytes)[pos++] : 0; }
};

struct CoderCase {
  int order;
  uint32_t megabytes;
  TestData kind;
  size_t size;
};

std::string CaseName(const ::testing::TestParamInfo<CoderCase>& info) {
  return "o" + std::to_string(info.param.order) + "_" + std::to_string(info.param.megabytes) + "mb_" +
         TestDataName(info.param.kind) + "_" + std::to_string(info.param.size);
}

class PpmCoderRoundTrip : public ::testing::TestWithParam<CoderCase> {};

TEST_P(PpmCoderRoundTrip, DecodesWhatWasEncoded) {
  const CoderCase& c = GetParam();
  const uint32_t seed = 1234u + static_cast<uint32_t>(c.order * 31 + c.size);
  SCOPED_TRACE("seed " + std::to_string(seed));
  const std::vector<uint8_t> data = MakeTestData(c.kind, c.size, seed);

  std::vector<uint8_t> stream;
  auto enc = std::make_unique<PpmModel<RangeEncoder>>();
  ASSERT_TRUE(enc->Open(c.megabytes));
  enc->StartModel(c.order);
  enc->coder.Start(&stream);
  for (uint8_t b : data) ASSERT_TRUE(enc->EncodeSymbol(b));
  enc->coder.Flush();
  ASSERT_TRUE(enc->coder.ok);

  auto dec = std::make_unique<PpmModel<RangeDecoder<MemorySource>>>();
  MemorySource src{&stream, 0};
  dec->coder.Attach(&src);
  ASSERT_TRUE(dec->Open(c.megabytes));
  dec->StartModel(c.order);
  dec->coder.Init();
  for (size_t i = 0; i < data.size(); ++i) {
    const int sym = dec->NextSymbol();
    ASSERT_EQ(sym, data[i]) << "at byte " << i;
  }
  EXPECT_EQ(src.pos, stream.size()) << "the decoder read exactly the flushed stream";
  EXPECT_EQ(dec->RestartCount(), enc->RestartCount());
  if (c.megabytes == 1 && c.size >= 600000) {
    EXPECT_GT(dec->RestartCount(), 0u) << "expected the area to fill";
  }
}

std::vector<CoderCase> Cases() {
  std::vector<CoderCase> cases;
  const int orders[] = {2, 3, 4, 5, 6, 8, 10, 12, 16, 19, 22, 25, 31, 40, 49, 58, 64};
  for (int order : orders) cases.push_back({order, 4, TestData::kText, 60000});
  const TestData kinds[] = {TestData::kText, TestData::kRandom, TestData::kRuns, TestData::kBinary, TestData::kEscapeRich};
  for (TestData kind : kinds) {
    cases.push_back({6, 16, kind, 80000});
    cases.push_back({64, 2, kind, 50000});
  }
  // Areas from the smallest to the largest (large areas on small inputs).
  for (uint32_t mb : {1u, 7u, 64u, 255u, 256u}) cases.push_back({8, mb, TestData::kBinary, 30000});
  // Full areas: the model restarts on both sides at the same symbol.
  cases.push_back({16, 1, TestData::kText, 700000});
  cases.push_back({4, 1, TestData::kRandom, 600000});
  cases.push_back({64, 1, TestData::kBinary, 600000});
  cases.push_back({6, 1, TestData::kText, 1});
  cases.push_back({6, 1, TestData::kText, 0});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(All, PpmCoderRoundTrip, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
