// PpmModelCore: start and restart of the model, rescaling, and the update after each symbol
// (new states in the shorter contexts, new contexts for the longer ones). Shared by every coder.
#include "unpack/ppm_model.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};

}  // namespace

PpmModelCore::PpmModelCore() {
  OpenAllSymbols();
  std::memset(singleProbs, 0, sizeof singleProbs);
  std::memset(see, 0, sizeof see);
  seeDummy = PpmSeeContext{0, 7, 0};
  statsToBin[0] = 0;
  statsToBin[1] = 2;
  std::memset(statsToBin + 2, 4, 9);
  std::memset(statsToBin + 11, 6, 256 - 11);
  // 0, 1, 2, then each value one time more than the one before: 3, 4 4, 5 5 5, ... up to 24.
  int i = 0;
  for (; i < 3; ++i) statsToSee[i] = static_cast<uint8_t>(i);
  for (int value = 3, left = 1, step = 1; i < 256; ++i) {
    statsToSee[i] = static_cast<uint8_t>(value);
    if (--left == 0) {
      left = ++step;
      ++value;
    }
  }
  for (int s = 0; s < 256; ++s) highFlag[s] = s < 0x40 ? 0 : 8;
}

bool PpmModelCore::Open(uint32_t megabytes) {
  openFailed = !allocator.Open(megabytes);
  if (openFailed) {
    mem = nullptr;
    minContext = maxContext = foundState = 0;
    return false;
  }
  mem = allocator.Base();
  return true;
}

void PpmModelCore::Close() {
  allocator.Close();
  mem = nullptr;
  minContext = maxContext = foundState = 0;
}

void PpmModelCore::StartModel(int order) {
  maxOrder = order;
  restartCount = 0;
  RestartModel();
  seeDummy.shift = 7;
}

void PpmModelCore::ResetAfterFailure() {
  Close();
  if (Open(1)) StartModel(2);
}

void PpmModelCore::RestartModel() {
  OpenAllSymbols();
  allocator.ResetArea();
  initRunLength = -(maxOrder < 12 ? maxOrder : 12) - 1;
  runLength = initRunLength;
  prevSuccess = 0;
  orderFall = maxOrder;

  const uint32_t root = allocator.TakeContextUnit();
  const uint32_t stats = allocator.TakeUnits(256 / 2);
  Put16(root, 256);
  Put16(root + 2, 257);
  Put32(root + 4, stats);
  Put32(root + 8, 0);
  for (uint32_t s = 0; s < 256; ++s) {
    const uint32_t st = stats + kStateSize * s;
    mem[st] = static_cast<uint8_t>(s);
    mem[st + 1] = 1;
    Put32(st + 2, 0);
  }
  minContext = maxContext = root;
  foundState = stats;

  for (int i = 0; i < 128; ++i)
    for (int k = 0; k < 8; ++k)
      for (int m = 0; m < 64; m += 8) singleProbs[i][k + m] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
  for (int i = 0; i < 25; ++i)
    for (int k = 0; k < 16; ++k) see[i][k] = PpmSeeContext{static_cast<uint16_t>((5 * i + 10) << 3), 3, 4};
}

void PpmModelCore::UpdateFirst(uint32_t ctx, uint32_t st) {
  foundState = st;
  mem[st + 1] = static_cast<uint8_t>(mem[st + 1] + 4);
  Put16(ctx + 2, TotalFreq(ctx) + 4);
  if (mem[st + 1] > mem[st + 1 - kStateSize]) {
    SwapStates(st, st - kStateSize);
    foundState = st - kStateSize;
    if (mem[foundState + 1] > kMaxFreq) Rescale(ctx);
  }
}

// Puts the `n` states at `first` in order of decreasing freq (at most `highest`), states of equal
// freq in the order they had: the order an insertion sort gives, which the model's later choices
// depend on. Short lists by insertion; longer ones, where states would move far, by counting.
static void SortStatesByFreq(uint8_t* first, uint32_t n, uint32_t highest) {
  constexpr uint32_t k = PpmModelCore::kStateSize;
  if (n < 16) {
    for (uint32_t i = 1; i < n; ++i) {
      uint8_t* st = first + k * i;
      if (st[1] <= (st - k)[1]) continue;
      uint8_t moving[k];
      std::memcpy(moving, st, k);
      do {
        std::memcpy(st, st - k, k);
        st -= k;
      } while (st != first && moving[1] > (st - k)[1]);
      std::memcpy(st, moving, k);
    }
    return;
  }
  uint8_t copy[256 * k];
  uint16_t place[256];
  std::memcpy(copy, first, k * n);
  std::memset(place, 0, sizeof place[0] * (highest + 1));
  for (uint32_t i = 0; i < n; ++i) ++place[copy[k * i + 1]];
  for (uint32_t f = highest + 1, at = 0; f-- > 0;) {
    const uint32_t c = place[f];
    place[f] = static_cast<uint16_t>(at);
    at += c;
  }
  for (uint32_t i = 0; i < n; ++i) std::memcpy(first + k * place[copy[k * i + 1]]++, copy + k * i, k);
}

// Halves the frequencies of `ctx` (rounding up unless orderFall is 0), keeps its states sorted by
// decreasing freq, drops states that fall to 0 and shrinks the state block to fit.
void PpmModelCore::Rescale(uint32_t ctx) {
  const uint32_t oldCount = NumStats(ctx);
  const uint32_t stats = Stats(ctx);
  for (uint32_t st = foundState; st != stats; st -= kStateSize) SwapStates(st, st - kStateSize);
  mem[stats + 1] = static_cast<uint8_t>(mem[stats + 1] + 4);
  int escFreq = static_cast<int>((TotalFreq(ctx) + 4) & 0xFFFF) - mem[stats + 1];
  const int adder = orderFall != 0;
  mem[stats + 1] = static_cast<uint8_t>((mem[stats + 1] + adder) >> 1);
  uint32_t total = mem[stats + 1];
  uint32_t highest = total;
  bool sorted = true;
  for (uint32_t i = 1; i < oldCount; ++i) {
    uint8_t* const freq = mem + stats + kStateSize * i + 1;
    escFreq -= *freq;
    *freq = static_cast<uint8_t>((*freq + adder) >> 1);
    total += *freq;
    if (*freq > freq[-static_cast<int>(kStateSize)]) sorted = false;
    if (*freq > highest) highest = *freq;
  }
  if (!sorted) SortStatesByFreq(mem + stats, oldCount, highest);
  uint32_t numStats = oldCount;
  uint32_t last = stats + kStateSize * (oldCount - 1);
  if (mem[last + 1] == 0) {
    uint32_t zeros = 0;
    do {
      ++zeros;
      last -= kStateSize;
    } while (mem[last + 1] == 0);
    escFreq += static_cast<int>(zeros);
    numStats -= zeros;
    Put16(ctx, numStats);
    if (numStats == 1) {
      uint8_t only[kStateSize];
      std::memcpy(only, mem + stats, kStateSize);
      do {
        only[1] = static_cast<uint8_t>(only[1] - (only[1] >> 1));
        escFreq >>= 1;
      } while (escFreq > 1);
      allocator.PutFree(stats, static_cast<int>(allocator.UnitsClass((oldCount + 1) >> 1)));
      std::memcpy(mem + Only(ctx), only, kStateSize);
      foundState = Only(ctx);
      return;
    }
  }
  escFreq -= escFreq >> 1;
  Put16(ctx + 2, total + static_cast<uint32_t>(escFreq));
  const uint32_t n0 = (oldCount + 1) >> 1, n1 = (numStats + 1) >> 1;
  if (n0 != n1) Put32(ctx + 4, allocator.ShrinkBlock(stats, n0, n1));
  foundState = Stats(ctx);
}

// The state of `ctx` for `symbol`, or 0 when the context has none (only on a damaged model).
// The suffix contexts of binary data hold up to 256 states, and this scan runs for most symbols:
// with SSE2, eight states (48 bytes) per step, compared all at once; the byte position of a
// match at a state's symbol is its offset from the step's first state. Otherwise, and for the
// last states, four states per step. It reads no byte outside the states.
static uint32_t FindState(const uint8_t* mem, uint32_t stats, uint32_t numStats, uint32_t symbol) {
  constexpr uint32_t k = PpmModelCore::kStateSize;
  const uint8_t* p = mem + stats;
  uint32_t i = 0;
#if defined(__SSE2__)
  if (numStats >= 8) {
    const __m128i want = _mm_set1_epi8(static_cast<char>(symbol));
    constexpr uint64_t kSymbolBytes = 0x041041041041;  // bits 0, 6, ..., 42: each state's symbol
    for (; i + 8 <= numStats; i += 8, p += 8 * k) {
      const uint64_t m0 = static_cast<uint32_t>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), want)));
      const uint64_t m1 = static_cast<uint32_t>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), want)));
      const uint64_t m2 = static_cast<uint32_t>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), want)));
      const uint64_t hit = (m0 | m1 << 16 | m2 << 32) & kSymbolBytes;
      if (hit) return stats + k * i + static_cast<uint32_t>(__builtin_ctzll(hit));
    }
  }
#endif
  for (; i + 4 <= numStats; i += 4, p += 4 * k) {
    if (p[0] == symbol) return stats + k * i;
    if (p[k] == symbol) return stats + k * (i + 1);
    if (p[2 * k] == symbol) return stats + k * (i + 2);
    if (p[3 * k] == symbol) return stats + k * (i + 3);
  }
  for (; i < numStats; ++i, p += k)
    if (p[0] == symbol) return stats + k * i;
  return 0;
}

// Gives the contexts between minContext and the root that still point into the text region a
// context of their own for the symbol just coded, longest first; returns the new longest context.
uint32_t PpmModelCore::BuildSuccessors(bool skip, uint32_t p1) {
  uint32_t ctx = minContext;
  const uint32_t up = Successor(foundState);
  const uint32_t symbol = mem[foundState];
  uint32_t list[kMaxOrder];
  int n = 0;
  bool walk = true;
  if (!skip) {
    list[n++] = foundState;
    walk = Suffix(ctx) != 0;
  }
  uint32_t st = p1;
  if (walk && st) ctx = Suffix(ctx);
  while (walk) {
    if (!st) {
      ctx = Suffix(ctx);
      if (NumStats(ctx) != 1) {
        st = FindState(mem, Stats(ctx), NumStats(ctx), symbol);
        if (!st) return 0;
      } else {
        st = Only(ctx);
      }
    }
    if (Successor(st) != up) {
      ctx = Successor(st);
      break;
    }
    if (n >= kMaxOrder) return 0;
    list[n++] = st;
    st = 0;
    walk = Suffix(ctx) != 0;
  }
  if (n == 0) return ctx;

  const uint32_t upSymbol = mem[up];
  uint32_t upFreq;
  if (NumStats(ctx) != 1) {
    if (ctx <= allocator.textTop) return 0;
    const uint32_t q = FindState(mem, Stats(ctx), NumStats(ctx), upSymbol);
    if (!q) return 0;
    const uint32_t cf = mem[q + 1] - 1u;
    const uint32_t s0 = TotalFreq(ctx) - NumStats(ctx) - cf;
    const uint32_t den = s0 ? 2 * s0 : 1;
    upFreq = 1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / den));
  } else {
    upFreq = mem[Only(ctx) + 1];
  }
  do {
    const uint32_t child = allocator.TakeContextUnit();
    if (!child) return 0;
    Put16(child, 1);
    mem[child + 2] = static_cast<uint8_t>(upSymbol);
    mem[child + 3] = static_cast<uint8_t>(upFreq);
    Put32(child + 4, up + 1);
    Put32(child + 8, ctx);
    Put32(list[--n] + 2, child);
    ctx = child;
  } while (n);
  return ctx;
}

// After each symbol that did not simply move on to an existing longer context: raise its freq
// in the suffix context, extend the text region, give the longer contexts their successors and
// add the symbol to every context from maxContext down to (not including) minContext. A request
// the area cannot serve restarts the model.
void PpmModelCore::UpdateAfterSymbol() {
  const uint32_t fsSymbol = mem[foundState];
  const uint32_t fsFreq = mem[foundState + 1];
  uint32_t fsSuccessor = Successor(foundState);
  // Most often the next context: start its load now.
  if (fsSuccessor > allocator.textTop) __builtin_prefetch(mem + fsSuccessor);
  uint32_t p = 0;
  const uint32_t suffix = Suffix(minContext);
  if (fsFreq < kMaxFreq / 4 && suffix) {
    if (NumStats(suffix) != 1) {
      p = Stats(suffix);
      if (mem[p] != fsSymbol) {
        p = FindState(mem, p, NumStats(suffix), fsSymbol);
        if (!p) return RestartAfterFull();
        if (mem[p + 1] >= mem[p + 1 - kStateSize]) {
          SwapStates(p, p - kStateSize);
          p -= kStateSize;
        }
      }
      if (mem[p + 1] < kMaxFreq - 9) {
        mem[p + 1] = static_cast<uint8_t>(mem[p + 1] + 2);
        Put16(suffix + 2, TotalFreq(suffix) + 2);
      }
    } else {
      p = Only(suffix);
      if (mem[p + 1] < 32) ++mem[p + 1];
    }
  }
  if (orderFall == 0) {
    minContext = maxContext = BuildSuccessors(true, p);
    Put32(foundState + 2, minContext);
    if (!minContext) RestartAfterFull();
    return;
  }
  mem[allocator.textTop++] = static_cast<uint8_t>(fsSymbol);
  uint32_t successor = allocator.textTop;
  if (allocator.textTop >= allocator.unitsStart) return RestartAfterFull();
  if (fsSuccessor) {
    if (fsSuccessor <= allocator.textTop) {
      fsSuccessor = BuildSuccessors(false, p);
      if (!fsSuccessor) return RestartAfterFull();
    }
    if (--orderFall == 0) {
      successor = fsSuccessor;
      allocator.textTop -= (maxContext != minContext);
    }
  } else {
    Put32(foundState + 2, successor);
    fsSuccessor = minContext;
  }
  if (!AddSymbolToContexts(fsSymbol, fsFreq, successor)) return RestartAfterFull();
  maxContext = minContext = fsSuccessor;
}

// Step 6 of the update: the symbol (with `fsFreq` from minContext) becomes a new state of every
// context from maxContext along the suffixes down to minContext. False when the area is full.
bool PpmModelCore::AddSymbolToContexts(uint32_t fsSymbol, uint32_t fsFreq, uint32_t successor) {
  const uint32_t ns = NumStats(minContext);
  const uint32_t s0 = TotalFreq(minContext) - ns - (fsFreq - 1);
  for (uint32_t ctx = maxContext; ctx != minContext; ctx = Suffix(ctx)) {
    uint32_t ns1 = NumStats(ctx);
    uint32_t total;
    if (ns1 != 1) {
      if ((ns1 & 1) == 0) {
        const uint32_t grown = allocator.GrowBlock(Stats(ctx), ns1 >> 1);
        if (!grown) return false;
        Put32(ctx + 4, grown);
      }
      total = TotalFreq(ctx);
      total += (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (total <= 8 * ns1));
    } else {
      const uint32_t st = allocator.TakeUnits(1);
      if (!st) return false;
      std::memcpy(mem + st, mem + Only(ctx), kStateSize);
      Put32(ctx + 4, st);
      uint32_t freq = mem[st + 1];
      freq = freq < kMaxFreq / 4 - 1 ? 2 * freq : kMaxFreq - 4;
      mem[st + 1] = static_cast<uint8_t>(freq);
      total = freq + initEsc + (ns > 3);
    }
    total &= 0xFFFF;
    uint32_t cf = 2 * fsFreq * (total + 6);
    const uint32_t sf = s0 + total;
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf) + (cf >= 4 * sf);
      total += 3;
    } else {
      cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
      total += cf;
    }
    Put16(ctx + 2, total);
    const uint32_t st = Stats(ctx) + kStateSize * ns1;
    mem[st] = static_cast<uint8_t>(fsSymbol);
    mem[st + 1] = static_cast<uint8_t>(cf);
    Put32(st + 2, successor);
    Put16(ctx, ++ns1);
  }
  return true;
}

void PpmModelCore::RestartAfterFull() {
  ++restartCount;
  RestartModel();
}
