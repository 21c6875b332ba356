// Cross-check of the PPM model against streams made by an independent PPMd variant H encoder
// (tests/fixtures/ppmd7z, see its README): that encoder's range coder is implemented here and
// drives our model; every case must decode byte for byte, including those that restart the model.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "unpack/ppm_model.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The other encoder's range decoder: normalises to 2^24 inside every decode, and subtracts
// from `code` instead of tracking `low`.
class FixtureRangeDecoder {
 public:
  static constexpr bool kEncodes = false;
  void Start(const std::vector<uint8_t>* bytes) {
    data = bytes;
    pos = 1;  // the stream's first byte is always 0
    code = 0;
    range = 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i) code = (code << 8) | Next();
  }
  uint8_t NextInputByte() { return Next(); }
  void Init() {}
  uint32_t GetCount(uint32_t total) {
    range /= total;
    return code / range;
  }
  void Consume(uint32_t lowCount, uint32_t highCount) {
    code -= lowCount * range;
    range *= highCount - lowCount;
    Normalize();
  }
  bool DecodeBinary(uint32_t size0) {
    const uint32_t bound = (range >> 14) * size0;
    const bool zero = code < bound;
    if (zero) {
      range = bound;
    } else {
      code -= bound;
      range -= bound;
    }
    Normalize();
    return zero;
  }
  // Our model normalises at fixed points; this decoder already did inside each decode.
  void Normalize() {
    while (range < (1u << 24)) {
      code = (code << 8) | Next();
      range <<= 8;
    }
  }
  size_t overrun = 0;  // bytes asked for past the end of the stream

 private:
  uint8_t Next() {
    if (pos < data->size()) return (*data)[pos++];
    ++overrun;
    return 0;
  }
  const std::vector<uint8_t>* data = nullptr;
  size_t pos = 0;
  uint32_t code = 0, range = 0;
};

struct FixtureCase {
  std::string name;
  std::string input;
  int order;
  int memMb;
  size_t size;
  unsigned restarts;
};

std::string Field(const std::string& json, const char* key) {
  std::smatch m;
  std::regex re(std::string("\"") + key + "\"\\s*:\\s*\"?([^\",}\\s]+)");
  return std::regex_search(json, m, re) ? m[1].str() : std::string();
}

std::vector<FixtureCase> LoadCases() {
  static const char* kNames[] = {"gpl3_o16", "gpl3_o2", "gpl3_o32",   "gpl3_o6",      "gpl3_o8",     "one",  "pe_o3_1m",
                                 "pe_o8",    "random_o4", "runs_o6", "salad_o16_1m", "salad_o6_1m", "tiny"};
  std::vector<FixtureCase> cases;
  const std::string dir = std::string(KEX_SOURCE_DIR) + "/tests/fixtures/ppmd7z/";
  for (const char* name : kNames) {
    const std::vector<uint8_t> raw = ReadFile(dir + name + ".json");
    const std::string json(raw.begin(), raw.end());
    cases.push_back({name, Field(json, "input"), std::stoi(Field(json, "order")), std::stoi(Field(json, "mem_mb")),
                     std::stoul(Field(json, "size")), static_cast<unsigned>(std::stoul(Field(json, "restarts")))});
  }
  return cases;
}

class PpmFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(PpmFixture, DecodesByteForByte) {
  const FixtureCase& c = GetParam();
  const std::string dir = std::string(KEX_SOURCE_DIR) + "/tests/fixtures/ppmd7z/";
  const std::vector<uint8_t> stream = ReadFile(dir + c.name + ".ppmd");
  const std::vector<uint8_t> expected = ReadFile(dir + c.input);
  ASSERT_FALSE(stream.empty());
  ASSERT_EQ(expected.size(), c.size);

  auto model = std::make_unique<PpmModel<FixtureRangeDecoder>>();
  ASSERT_TRUE(model->Open(c.memMb));
  model->StartModel(c.order);
  model->coder.Start(&stream);
  std::vector<uint8_t> out;
  out.reserve(c.size);
  for (size_t i = 0; i < c.size; ++i) {
    const int sym = model->NextSymbol();
    ASSERT_GE(sym, 0) << "model failure at byte " << i;
    ASSERT_EQ(sym, expected[i]) << "first difference at byte " << i;
    out.push_back(static_cast<uint8_t>(sym));
  }
  EXPECT_EQ(out, expected);
  EXPECT_EQ(model->RestartCount(), c.restarts);
  EXPECT_LE(model->coder.overrun, 4u);
}

INSTANTIATE_TEST_SUITE_P(All, PpmFixture, ::testing::ValuesIn(LoadCases()),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) { return info.param.name; });

}  // namespace
