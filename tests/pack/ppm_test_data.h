// Generated inputs for the PPM round trips, each of a kind that exercises a different part of
// the model: text, random bytes, long runs, structured binary, and the escape symbol everywhere.
#ifndef KEX_TESTS_PACK_PPM_TEST_DATA_H
#define KEX_TESTS_PACK_PPM_TEST_DATA_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

enum class TestData { kText, kRandom, kRuns, kBinary, kEscapeRich, kRepeats };

inline const char* TestDataName(TestData kind) {
  switch (kind) {
    case TestData::kText: return "text";
    case TestData::kRandom: return "random";
    case TestData::kRuns: return "runs";
    case TestData::kBinary: return "binary";
    case TestData::kEscapeRich: return "escapes";
    case TestData::kRepeats: return "repeats";
  }
  return "?";
}

inline std::vector<uint8_t> MakeTestData(TestData kind, size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  out.reserve(size);
  static const char* kWords[] = {"the ", "archive ", "installer ", "of ", "window ", "block ", "model ",
                                 "context ", "and ", "data\n", "file, ", "to ", "is ", "a ", "stream. "};
  while (out.size() < size) {
    switch (kind) {
      case TestData::kText: {
        const char* w = kWords[rng() % 15];
        for (; *w && out.size() < size; ++w) out.push_back(static_cast<uint8_t>(*w));
        break;
      }
      case TestData::kRandom:
        out.push_back(static_cast<uint8_t>(rng()));
        break;
      case TestData::kRuns: {
        const uint8_t b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 0);
        for (size_t n = 1 + rng() % 700; n && out.size() < size; --n) out.push_back(b);
        break;
      }
      case TestData::kBinary: {
        // Instruction-like records: an opcode, a little-endian 32-bit field that grows slowly,
        // and zero padding now and then.
        const uint8_t ops[] = {0xE8, 0x8B, 0x89, 0xFF, 0x55, 0xC3, 0x0F};
        out.push_back(ops[rng() % 7]);
        const uint32_t v = static_cast<uint32_t>(out.size() / 3 + (rng() % 16));
        for (int i = 0; i < 4 && out.size() < size; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        if (rng() % 8 == 0)
          for (int i = 0; i < 8 && out.size() < size; ++i) out.push_back(0);
        break;
      }
      case TestData::kEscapeRich:
        // Mostly the bytes 0 to 5 (the escape codes) and 2 (the default escape symbol).
        out.push_back(static_cast<uint8_t>(rng() % 3 == 0 ? 2 : rng() % 6));
        break;
      case TestData::kRepeats: {
        // Random pieces, and copies of earlier stretches of 200 to 600 bytes.
        const size_t n = 200 + rng() % 400;
        if (out.size() > 4096 && rng() % 2) {
          const size_t from = rng() % (out.size() - n);
          for (size_t i = 0; i < n && out.size() < size; ++i) out.push_back(out[from + i]);
        } else {
          for (size_t i = 0; i < n && out.size() < size; ++i) out.push_back(static_cast<uint8_t>(rng() % 64));
        }
        break;
      }
    }
  }
  out.resize(size);
  return out;
}

#endif
