// Inputs for the packer's round trips, each kind exercising another part of the encoder: text
// (matches and literals), x86 code (the call/jump filters), random bytes (incompressible
// blocks), runs (long matches and repeats), fixed-width records (the delta filter), a mix of
// them, and long inputs whose repeats reach back almost the whole window.
#ifndef KEX_TESTS_PACK_LZ_TEST_INPUTS_H
#define KEX_TESTS_PACK_LZ_TEST_INPUTS_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

enum class InputKind { kText, kX86, kRandom, kRuns, kStructured, kMixed };

inline const char* InputKindName(InputKind kind) {
  switch (kind) {
    case InputKind::kText: return "text";
    case InputKind::kX86: return "x86";
    case InputKind::kRandom: return "random";
    case InputKind::kRuns: return "runs";
    case InputKind::kStructured: return "records";
    case InputKind::kMixed: return "mixed";
  }
  return "?";
}

inline void AppendText(std::vector<uint8_t>* out, size_t size, std::mt19937& rng) {
  static const char* kWords[] = {"installer", "archive", "the", "window", "of", "block", "entry", "and",
                                 "Huffman", "a", "distance", "to", "filter", "solid", "stream", "is",
                                 "extract", "folder", "<div>", "return", "int", "{", "}", "0x3C000"};
  while (out->size() < size) {
    const char* w = kWords[rng() % 24];
    while (*w && out->size() < size) out->push_back(static_cast<uint8_t>(*w++));
    if (out->size() < size) out->push_back(rng() % 11 == 0 ? '\n' : rng() % 7 == 0 ? ',' : ' ');
  }
}

// x86-like code: short instructions, calls and jumps to a few hundred targets (their relative
// operands differ at every site, their absolute targets repeat), some data in between.
inline void AppendX86(std::vector<uint8_t>* out, size_t size, std::mt19937& rng) {
  std::vector<uint32_t> targets;
  for (int i = 0; i < 300; ++i) targets.push_back(static_cast<uint32_t>(rng() % (size + 65536)));
  static const uint8_t kOps[][3] = {{0x8B, 0x45, 0}, {0x89, 0x45, 0}, {0x83, 0xC4, 0}, {0x55, 0, 0},
                                    {0x5D, 0, 0},    {0xC3, 0, 0},    {0x85, 0xC0, 0}, {0x74, 0, 0}};
  static const int kOpLen[] = {3, 3, 3, 1, 1, 1, 2, 2};
  while (out->size() < size) {
    uint32_t r = rng() % 10;
    if (r < 3) {
      uint8_t op = rng() % 4 == 0 ? 0xE9 : 0xE8;
      uint32_t at = static_cast<uint32_t>(out->size()) + 5;
      uint32_t rel = targets[rng() % targets.size()] - at;
      out->push_back(op);
      for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(rel >> (8 * k)));
    } else {
      int k = static_cast<int>(rng() % 8);
      for (int i = 0; i < kOpLen[k]; ++i) {
        uint8_t b = kOps[k][i] ? kOps[k][i] : static_cast<uint8_t>(rng() % 16 * 4);
        out->push_back(b);
      }
    }
  }
  out->resize(size);
}

// Real 32-bit code when the mingw runtime is installed: the bytes of its libgcc DLL from a
// given offset, or nothing.
inline bool AppendDll(std::vector<uint8_t>* out, size_t size) {
  static const char* kPaths[] = {"/usr/lib/gcc/i686-w64-mingw32/12-win32/libgcc_s_dw2-1.dll",
                                 "/usr/lib/gcc/i686-w64-mingw32/12-posix/libgcc_s_dw2-1.dll",
                                 "Z:\\usr\\lib\\gcc\\i686-w64-mingw32\\12-win32\\libgcc_s_dw2-1.dll"};
  for (const char* path : kPaths) {
    FILE* f = std::fopen(path, "rb");
    if (!f) continue;
    size_t start = out->size();
    out->resize(start + size);
    size_t got = std::fread(out->data() + start, 1, size, f);
    std::fclose(f);
    out->resize(start + got);
    return got > 0;
  }
  return false;
}

inline void AppendRuns(std::vector<uint8_t>* out, size_t size, std::mt19937& rng) {
  while (out->size() < size) {
    size_t len = rng() % 4 == 0 ? 1 + rng() % 3000 : 1 + rng() % 20;
    uint8_t b = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng());
    if (rng() % 5 == 0 && out->size() > 8) {  // a short pattern repeated
      size_t period = 2 + rng() % 6;
      for (size_t i = 0; i < len * 3 && out->size() < size; ++i) out->push_back((*out)[out->size() - period]);
      continue;
    }
    for (size_t i = 0; i < len && out->size() < size; ++i) out->push_back(b);
  }
}

// Every Append function fills `out` up to `size` bytes in all.

// 16-bit stereo samples of two drifting tones with a little noise, then 12-byte records.
inline void AppendStructured(std::vector<uint8_t>* out, size_t size, std::mt19937& rng) {
  size_t half = out->size() + (size - out->size()) / 2;
  for (uint32_t t = 0; out->size() + 4 <= half; ++t) {
    for (int ch = 0; ch < 2; ++ch) {
      double v = 9000 * std::sin(t * (0.01 + 0.003 * ch)) + 3000 * std::sin(t * 0.0007) + static_cast<int>(rng() % 64) - 32;
      int16_t s = static_cast<int16_t>(v);
      out->push_back(static_cast<uint8_t>(s));
      out->push_back(static_cast<uint8_t>(s >> 8));
    }
  }
  for (uint32_t id = 0; out->size() < size; ++id) {
    uint32_t fields[3] = {id, static_cast<uint32_t>(1000 + id * 7 + rng() % 3), static_cast<uint32_t>(rng() % 4)};
    for (uint32_t f : fields)
      for (int k = 0; k < 4 && out->size() < size; ++k) out->push_back(static_cast<uint8_t>(f >> (8 * k)));
  }
}

inline std::vector<uint8_t> MakeInput(InputKind kind, size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  out.reserve(size);
  switch (kind) {
    case InputKind::kText: AppendText(&out, size, rng); break;
    case InputKind::kX86:
      if (!AppendDll(&out, size) || out.size() < size) AppendX86(&out, size, rng);
      break;
    case InputKind::kRandom:
      while (out.size() < size) out.push_back(static_cast<uint8_t>(rng()));
      break;
    case InputKind::kRuns: AppendRuns(&out, size, rng); break;
    case InputKind::kStructured: AppendStructured(&out, size, rng); break;
    case InputKind::kMixed:
      while (out.size() < size) {
        size_t piece = std::min<size_t>(size - out.size(), 20000 + rng() % 150000);
        size_t target = out.size() + piece;
        switch (rng() % 5) {
          case 0: AppendText(&out, target, rng); break;
          case 1: AppendX86(&out, target, rng); break;
          case 2: while (out.size() < target) out.push_back(static_cast<uint8_t>(rng())); break;
          case 3: AppendRuns(&out, target, rng); break;
          default: AppendStructured(&out, target, rng); break;
        }
      }
      break;
  }
  out.resize(size);
  return out;
}

// Random blocks and copies of blocks from 3.9 to 4.19 MB back (just inside the 4 MB window)
// and from anywhere closer.
inline std::vector<uint8_t> MakeFarRepeats(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  out.reserve(size);
  const size_t kFar = 4194304 - 300;
  while (out.size() < size) {
    size_t len = 1000 + rng() % 60000;
    if (out.size() > kFar && rng() % 2) {
      size_t back = kFar - rng() % 300000;
      size_t from = out.size() - back;
      for (size_t i = 0; i < len && out.size() < size; ++i) out.push_back(out[from + i]);
    } else if (out.size() > 100000 && rng() % 3) {
      size_t from = rng() % (out.size() - 70000);
      for (size_t i = 0; i < len && out.size() < size; ++i) out.push_back(out[from + i]);
    } else {
      AppendText(&out, std::min(size, out.size() + len), rng);
    }
  }
  return out;
}

#endif
