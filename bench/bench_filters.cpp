// Filter benchmark: MB/s of block input for each native routine run through RunProgram (as the
// decoder runs them), for the interpreter on our own programs (with commands per second), and
// for the packer's forward transforms. Figures only; nothing here is a pass or fail.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "crypt/crc32.h"
#include "pack/filter_programs.h"
#include "unpack/filter_vm.h"

namespace {

using Clock = std::chrono::steady_clock;

// Data shaped for each filter: x86-like code, 16-bit stereo-like samples, text with escapes.
std::vector<uint8_t> MakeX86(uint32_t n, uint32_t seed) {
  // The seed is fixed, so a given n and seed yield the same block on every run and figures stay
  // comparable.
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint32_t i = 0; i < n; i++) {
    uint32_t r = rng();
    // An opcode is placed only when its four displacement bytes still fit in the block; the extra
    // i += 4 below then steps over them.
    if (r % 24 == 0 && i + 5 <= n) {
      v[i] = ((r >> 5) & 1) ? 0xE8 : 0xE9;
      // Unsigned wraparound gives a signed displacement: a remainder of 0 becomes 0xFFFE0000,
      // which is -0x20000, and the largest remainder becomes 0x1FFFF.
      uint32_t rel = (rng() % 0x40000) - 0x20000;
      memcpy(v.data() + i + 1, &rel, 4);
      i += 4;
    } else {
      v[i] = static_cast<uint8_t>(r >> 8);
    }
  }
  return v;
}

std::vector<uint8_t> MakeWave(uint32_t n) {
  std::vector<uint8_t> v(n);
  // The unsigned arithmetic wraps but the low byte comes out right: i = 0 gives 128 - 100 = 28, i
  // = 64 gives 128 and i = 126 gives 224. The ramp repeats every 128 bytes, with both bytes of a
  // pair equal.
  for (uint32_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(128 + 100 * ((i / 2 % 64) - 32) / 32);
  return v;
}

std::vector<uint8_t> MakeText(uint32_t n) {
  std::vector<uint8_t> v(n);
  const char* words = "the \x02quick brown \x02fox jumps over \x02the lazy dog. ";
  size_t len = strlen(words);
  for (uint32_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(words[i % len]);
  return v;
}

struct Result {
  double mbPerSecond;
  double stepsPerSecond;
};

// Runs `code` over `block` repeatedly for at least 0.4 s; the block is reloaded every run.
Result Measure(FilterVM& vm, const std::vector<uint8_t>& code, bool recognize,
               const std::vector<uint8_t>& block, uint32_t r0, uint32_t r1) {
  // Preparation happens once, before the clock starts. Each run's p only points at the commands in
  // def, so def has to outlive the loop.
  FilterProgram def;
  vm.PrepareProgram(code.data(), code.size(), def, recognize);
  const uint32_t n = static_cast<uint32_t>(block.size());
  uint64_t runs = 0, steps = 0;
  const Clock::time_point start = Clock::now();
  double seconds = 0;
  do {
    FilterProgram p;
    p.sharedCommands = &def.commands;
    p.commandCount = def.commandCount;
    p.initRegs[0] = r0;
    p.initRegs[1] = r1;
    p.initRegs[3] = kVmGlobalAddr;
    p.initRegs[4] = n;
    // Advances by one block per run, as if the blocks followed each other in one stream; the cast
    // keeps the low 32 bits.
    p.initRegs[6] = static_cast<uint32_t>(runs * n);
    p.globalData.assign(kVmFixedGlobalSize, 0);
    memcpy(p.globalData.data() + kVmGlobalBlockLength, &n, 4);
    // This copy lies inside the timed loop, so its cost is part of the reported speed.
    vm.LoadMemory(0, block.data(), n);
    vm.RunProgram(p);
    steps += vm.LastRunSteps();
    runs++;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < 0.4);
  return {static_cast<double>(runs) * n / seconds / 1e6, steps / seconds};
}

// A code of the given length and CRC-32, with a valid checksum byte, so that it is
// recognised as that standard filter (the benchmark only needs the native routine).
std::vector<uint8_t> StandardCode(size_t length, uint32_t crc) {
  uint32_t table[256];
  uint8_t top[256];
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
    top[c >> 24] = static_cast<uint8_t>(i);
  }
  // Walks the CRC register back from its wanted final value. The top byte of a register comes
  // solely from the last table entry used, and those top bytes are all different, so top[] names
  // the entry. Each step back leaves one more unknown low byte, yet the fourth lookup still has a
  // known top byte.
  uint8_t idx[4];
  uint32_t t = crc ^ 0xFFFFFFFFu;
  for (int i = 3; i >= 0; i--) {
    idx[i] = top[t >> 24];
    t = (t ^ table[idx[i]]) << 8;
  }
  std::mt19937 rng(static_cast<uint32_t>(crc));
  std::vector<uint8_t> code(length);
  // The last four bytes force the CRC whatever precedes them, so just the checksum is left to
  // chance: about one try in 256 has byte 0 equal to the XOR of the rest. Byte 0 cannot simply be
  // set afterwards, as that would change the CRC. The length must be at least 4, or length - 4
  // wraps.
  for (;;) {
    for (size_t i = 0; i + 4 < length; i++) code[i] = static_cast<uint8_t>(rng());
    uint32_t s = Crc32(0xFFFFFFFFu, code.data(), length - 4);
    for (int i = 0; i < 4; i++) {
      // Picks the byte that makes the register's low byte select entry idx[i], which cancels the
      // influence of the random prefix after four steps.
      code[length - 4 + i] = static_cast<uint8_t>((s ^ idx[i]) & 0xFF);
      s = (s >> 8) ^ table[idx[i]];
    }
    uint8_t x = 0;
    for (size_t i = 1; i < length; i++) x ^= code[i];
    if (x == code[0]) return code;
  }
}

// Calls f until 0.4 s have passed, at least once; n is the number of input bytes one call handles.
template <typename F>
double MeasureTransform(uint32_t n, F f) {
  uint64_t runs = 0;
  const Clock::time_point start = Clock::now();
  double seconds = 0;
  do {
    f();
    runs++;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < 0.4);
  return static_cast<double>(runs) * n / seconds / 1e6;
}

}  // namespace

int main() {
  FilterVM vm;
  if (!vm.Init()) return 1;
  const std::vector<uint8_t> x86 = MakeX86(kX86MaxBlock, 1);
  const std::vector<uint8_t> wave = MakeWave(kDeltaMaxBlock);
  const std::vector<uint8_t> text = MakeText(kDeltaMaxBlock);
  // The delta rows undo a transform, so they are fed the wave already encoded with the same two
  // channels.
  std::vector<uint8_t> deltaCoded(wave.size());
  EncodeDeltaBlock(wave.data(), static_cast<uint32_t>(wave.size()), 2, deltaCoded.data());

  struct Row {
    const char* name;
    std::vector<uint8_t> code;
    bool recognize;
    const std::vector<uint8_t>* block;
    uint32_t r0, r1;
  };
  // Codes from StandardCode are random filler around a matching CRC, so they need recognize set.
  // Our own programs appear both ways, which sets the native routine against the interpreter on
  // the same block.
  const Row rows[] = {
      {"native E8 (standard)", StandardCode(53, 0xAD576887u), true, &x86, 0, 0},
      {"native E8E9 (standard)", StandardCode(57, 0x3CD7E57Eu), true, &x86, 0, 0},
      {"native ITANIUM", StandardCode(120, 0x3769893Fu), true, &x86, 0, 0},
      {"native DELTA, 2 channels", StandardCode(29, 0x0E06077Du), true, &deltaCoded, 2, 0},
      {"native RGB, 1920-byte lines", StandardCode(149, 0x1C2C5DC8u), true, &wave, 1920, 0},
      {"native AUDIO, 2 channels", StandardCode(216, 0xBC85E701u), true, &wave, 2, 0},
      {"native UPCASE", StandardCode(40, 0x46B9C560u), true, &text, 0, 0},
      {"our x86 call program, recognised", PackFilterCode(PackFilter::kX86Call), true, &x86, 0,
       0},
      {"our delta program, recognised", PackFilterCode(PackFilter::kDelta), true, &deltaCoded, 2,
       0},
      {"interpreted: our x86 call", PackFilterCode(PackFilter::kX86Call), false, &x86, 0, 0},
      {"interpreted: our x86 call/jump", PackFilterCode(PackFilter::kX86CallJump), false, &x86,
       0, 0},
      {"interpreted: our delta, 2 channels", PackFilterCode(PackFilter::kDelta), false,
       &deltaCoded, 2, 0},
  };
  printf("%-38s %10s %14s\n", "filter (block input)", "MB/s", "Mcommands/s");
  for (const Row& r : rows) {
    Result res = Measure(vm, r.code, r.recognize, *r.block, r.r0, r.r1);
    if (r.recognize) {
      printf("%-38s %10.1f %14s\n", r.name, res.mbPerSecond, "-");
    } else {
      printf("%-38s %10.1f %14.1f\n", r.name, res.mbPerSecond, res.stepsPerSecond / 1e6);
    }
  }

  // The x86 transform works in place, so work is refilled before each pass and that copy counts in
  // its time; the delta transform writes to a separate buffer and needs none.
  std::vector<uint8_t> work(x86.size()), out(wave.size());
  double e8 = MeasureTransform(static_cast<uint32_t>(x86.size()), [&] {
    memcpy(work.data(), x86.data(), x86.size());
    EncodeX86Block(work.data(), static_cast<uint32_t>(work.size()), 0, true);
  });
  double delta = MeasureTransform(static_cast<uint32_t>(wave.size()), [&] {
    EncodeDeltaBlock(wave.data(), static_cast<uint32_t>(wave.size()), 2, out.data());
  });
  printf("%-38s %10.1f\n", "encode: x86 call/jump", e8);
  printf("%-38s %10.1f\n", "encode: delta, 2 channels", delta);
  return 0;
}
