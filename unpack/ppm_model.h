// PpmModel: the context model of PPM blocks (PPMd variant H): contexts of order up to 64 in the
// PpmAllocator's area, adaptive frequencies, two-way probabilities for single-state contexts,
// secondary escape estimation and a restart when the area is full. PpmModelCore holds the model
// and its updates; PpmModel<Coder> adds the coding of one symbol over a range decoder or encoder.
#ifndef KEX_UNPACK_PPM_MODEL_H
#define KEX_UNPACK_PPM_MODEL_H

#include <cstdint>
#include <cstring>

#include "unpack/ppm_allocator.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the PPM area is read as little-endian");

// Secondary escape estimator: a running sum scaled by 2^shift.
struct PpmSeeContext {
  uint16_t sum;    // scaled escape frequency
  uint8_t shift;   // scale; 7 stops adapting
  uint8_t count;   // symbols until the next doubling of sum
  uint32_t TakeMean() {
    const uint32_t r = static_cast<uint32_t>(sum >> shift);
    sum = static_cast<uint16_t>(sum - r);
    return r + (r == 0);
  }
  void Adapt() {
    if (shift < 7 && --count == 0) {
      sum = static_cast<uint16_t>(sum * 2);
      count = static_cast<uint8_t>(3 << shift++);
    }
  }
};

// The exclusion mask's entry of a symbol that is not excluded, and a whole mask of them.
constexpr uint32_t kPpmSymbolOpen = 0xFF00;
struct PpmAllOpenMask {
  uint32_t open[256];
  constexpr PpmAllOpenMask() : open() {
    for (uint32_t& o : open) o = kPpmSymbolOpen;
  }
};
inline constexpr PpmAllOpenMask kPpmAllOpen{};

class PpmModelCore {
 public:
  static constexpr int kMaxOrder = 64;
  static constexpr uint32_t kMaxFreq = 124;      // a freq above this rescales its context
  static constexpr uint32_t kBinScale = 1 << 14;  // total of the single-state probabilities
  static constexpr uint32_t kStateSize = 6;       // symbol, freq, 32-bit successor

  PpmModelCore();
  // Opens the area for `megabytes` and starts a fresh model of `order` (2 to 64).
  bool Open(uint32_t megabytes);
  void Close();
  void StartModel(int order);
  // After a decoding failure: a 1 MB model of order 2, so that a block without new
  // parameters can still be decoded.
  void ResetAfterFailure();

  bool HasContext() const { return minContext != 0; }
  // The last Open could not get its memory (the caller's out-of-memory error).
  bool OpenFailed() const { return openFailed; }
  int MaxOrder() const { return maxOrder; }
  uint32_t RestartCount() const { return restartCount; }
  const PpmAllocator& Allocator() const { return allocator; }

 protected:
  // Area accessors. The area is little-endian like the rest of the format (the 16-bit totalFreq
  // of a single-state context reads its only state's symbol and freq, and the model uses that).
  uint32_t Get16(uint32_t at) const { return LoadLe16(mem + at); }
  uint32_t Get32(uint32_t at) const { return LoadLe32(mem + at); }
  void Put16(uint32_t at, uint32_t v) { StoreLe16(mem + at, static_cast<uint16_t>(v)); }
  void Put32(uint32_t at, uint32_t v) { StoreLe32(mem + at, v); }
  // Context: numStats @0, totalFreq @2 (or the only state @2..7), stats @4, suffix @8.
  uint32_t NumStats(uint32_t ctx) const { return Get16(ctx); }
  uint32_t TotalFreq(uint32_t ctx) const { return Get16(ctx + 2); }
  uint32_t Stats(uint32_t ctx) const { return Get32(ctx + 4); }
  uint32_t Suffix(uint32_t ctx) const { return Get32(ctx + 8); }
  static uint32_t Only(uint32_t ctx) { return ctx + 2; }
  // State: symbol @0, freq @1, successor @2.
  uint32_t Successor(uint32_t st) const { return Get32(st + 2); }
  void SwapStates(uint32_t a, uint32_t b) {
    uint8_t t[kStateSize];
    std::memcpy(t, mem + a, kStateSize);
    std::memcpy(mem + a, mem + b, kStateSize);
    std::memcpy(mem + b, t, kStateSize);
  }
  // A context or state block reference the model may follow: above the text, inside the area.
  bool ValidRef(uint32_t ref) const { return ref > allocator.textTop && ref <= allocator.areaEnd; }
  // Every symbol open again: after a symbol found behind escapes, and on a restart.
  // Most escapes in text exclude a handful of symbols: those are listed as they are excluded and
  // reopened one by one; past kListedMax the whole mask is rewritten.
  void ClearMask() {
    if (excludedCount <= kListedMax) {
      for (uint32_t i = 0; i < excludedCount; ++i) symbolOpen[excludedList[i]] = kOpen;
    } else {
      std::memcpy(symbolOpen, kPpmAllOpen.open, sizeof symbolOpen);
    }
    excludedCount = 0;
  }
  // Every symbol open, whatever the list says (a fresh or restarted model).
  void OpenAllSymbols() {
    excludedCount = kListedMax + 1;
    ClearMask();
  }
  // Excludes the symbols of `n` states from `first` on.
  void ExcludeStates(const uint8_t* first, uint32_t n) {
    if (excludedCount + n <= kListedMax) {
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t symbol = first[kStateSize * i];
        symbolOpen[symbol] = 0;
        excludedList[excludedCount++] = symbol;
      }
    } else {
      for (uint32_t i = 0; i < n; ++i) symbolOpen[first[kStateSize * i]] = 0;
      excludedCount = kListedMax + 1;
    }
  }
  // A state's first two bytes as one little-endian word: symbol | freq << 8. Masked with the
  // symbol's entry of symbolOpen it gives freq << 8 for an open symbol and 0 for an excluded
  // one, from one load of the state.
  static uint32_t StateWord(const uint8_t* st) { return LoadLe16(st); }

  void RestartModel();
  void Rescale(uint32_t ctx);
  void UpdateFirst(uint32_t ctx, uint32_t st);
  uint32_t BuildSuccessors(bool skip, uint32_t p1);
  void UpdateAfterSymbol();
  bool AddSymbolToContexts(uint32_t fsSymbol, uint32_t fsFreq, uint32_t successor);
  void RestartAfterFull();
  // After a symbol was found in the masked context `minContext`.
  void UpdateMasked(uint32_t st) {
    foundState = st;
    mem[st + 1] = static_cast<uint8_t>(mem[st + 1] + 4);
    Put16(minContext + 2, TotalFreq(minContext) + 4);
    if (mem[st + 1] > kMaxFreq) Rescale(minContext);
    ClearMask();
    runLength = initRunLength;
  }

  PpmAllocator allocator;
  uint8_t* mem = nullptr;      // allocator.Base(), cached
  uint32_t minContext = 0;     // the context to code in
  uint32_t maxContext = 0;     // the longest current context
  uint32_t foundState = 0;     // state of the last symbol, 0 after an escape
  int maxOrder = 0;            // 2 to 64
  int orderFall = 0;           // how far minContext lies below maxOrder
  int runLength = 0;           // run of successes in single-state contexts (negative: none yet)
  int initRunLength = 0;       // -min(maxOrder, 12) - 1
  int prevSuccess = 0;         // the last single-state or first-try coding succeeded
  uint32_t numMasked = 0;      // symbols excluded after escapes
  uint32_t initEsc = 0;        // escape freq for a single-state context that gets a second state
  uint32_t hiBitsFlag = 0;     // highFlag of the previous symbol: 0 or 8
  uint32_t restartCount = 0;   // restarts on a full area since StartModel
  bool openFailed = false;     // the last Open could not allocate the area
  static constexpr uint32_t kOpen = kPpmSymbolOpen;
  uint32_t symbolOpen[256];    // kOpen, or 0 while the symbol is excluded after escapes
  static constexpr uint32_t kListedMax = 32;
  uint32_t excludedCount = 0;  // symbols excluded since the last ClearMask; above kListedMax: unlisted
  uint8_t excludedList[kListedMax];  // the first excludedCount of them, while listed
  uint16_t singleProbs[128][64];  // [freq - 1][context bits]: probability of the only symbol, of 2^14
  PpmSeeContext see[25][16];   // [statsToSee[unmasked - 1]][context bits]
  PpmSeeContext seeDummy;      // contexts of 256 states: fixed estimate, never adapts
  uint8_t statsToSee[256];
  uint8_t statsToBin[256];
  uint8_t highFlag[256];       // 0 below 0x40, 8 from 0x40 on
};

// The masked sums in blocks of eight states (below) where the registers allow it: x86-64. The
// 32-bit build keeps one pass per sum (its few registers spill in the blocks).
#if defined(__SSE2__)
constexpr bool kPpmBlockSums = true;
#else
constexpr bool kPpmBlockSums = false;
#endif

#if defined(__SSE2__)
// Sums of the open states' freqs in blocks of eight states (48 bytes, three 16-byte loads: each
// load holds whole states, so a symbol and its freq share a register) while at most
// kPpmVectorExcluded symbols are excluded: `excluded` lists them, padded with repeats. A byte
// equal to an excluded symbol, moved one byte up, clears the freq beside it; the freqs are
// picked out and summed by psadbw. `sums[b]` gets block b's sum; returns their total. Reads the
// states of the whole blocks only.
constexpr uint32_t kPpmVectorExcluded = 4;
inline uint32_t PpmMaskedBlockSums(const uint8_t* first, uint32_t blocks, const uint8_t* excluded, uint16_t* sums) {
  const __m128i freq0 = _mm_setr_epi8(0, -1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, 0);
  const __m128i freq1 = _mm_setr_epi8(0, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, -1);
  const __m128i freq2 = _mm_setr_epi8(0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0);
  const __m128i x0 = _mm_set1_epi8(static_cast<char>(excluded[0]));
  const __m128i x1 = _mm_set1_epi8(static_cast<char>(excluded[1]));
  const __m128i x2 = _mm_set1_epi8(static_cast<char>(excluded[2]));
  const __m128i x3 = _mm_set1_epi8(static_cast<char>(excluded[3]));
  const __m128i zero = _mm_setzero_si128();
  auto open = [&](const uint8_t* p, __m128i freq) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, x0), _mm_cmpeq_epi8(v, x1)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, x2), _mm_cmpeq_epi8(v, x3)));
    return _mm_sad_epu8(_mm_andnot_si128(_mm_slli_si128(hit, 1), _mm_and_si128(v, freq)), zero);
  };
  uint32_t total = 0;
  for (uint32_t b = 0; b < blocks; ++b, first += 48) {
    const __m128i s = _mm_add_epi64(_mm_add_epi64(open(first, freq0), open(first + 16, freq1)), open(first + 32, freq2));
    const uint32_t sum = static_cast<uint32_t>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
    sums[b] = static_cast<uint16_t>(sum);
    total += sum;
  }
  return total;
}
#endif

// The model over a coder. A decoder provides kEncodes = false, NextInputByte, Init, GetCount,
// DecodeBinary, Consume and Normalize; an encoder kEncodes = true, Encode, EncodeBinary and
// Normalize. Decoding and encoding share every model step; only the choice of the symbol differs.
template <class Coder>
class PpmModel : public PpmModelCore {
 public:
  Coder coder;

  // Reads a PPM block header through the coder's input; may replace `escapeSymbol`.
  bool StartBlock(int& escapeSymbol);
  // Next decoded byte, or -1 on corrupt data.
  int NextSymbol() { return CodeSymbol(-1); }
  // Codes `symbol` (0 to 255); false only on a model fault.
  bool EncodeSymbol(int symbol) { return CodeSymbol(symbol) >= 0; }

 private:
  int CodeSymbol(int c);
  void CodeSingle(int c);
  bool CodeFirst(int c);
  bool CodeMasked(int c);
  void Code(uint32_t lowCount, uint32_t highCount, uint32_t scale) {
    if constexpr (Coder::kEncodes) {
      coder.Encode(lowCount, highCount, scale);
    } else {
      (void)scale;
      coder.Consume(lowCount, highCount);
    }
  }
};

template <class Coder>
bool PpmModel<Coder>::StartBlock(int& escapeSymbol) {
  const uint32_t flags = coder.NextInputByte();
  uint32_t maxMB = 0;
  if (flags & 0x20) {
    maxMB = coder.NextInputByte();
  } else if (!allocator.IsOpen()) {
    return false;
  }
  if (flags & 0x40) escapeSymbol = coder.NextInputByte();
  coder.Init();
  if (flags & 0x20) {
    int order = static_cast<int>(flags & 0x1F) + 1;
    if (order > 16) order = 16 + (order - 16) * 3;  // 17..32 widen to 19..64 in steps of 3
    if (order == 1) {
      Close();
      return false;
    }
    if (!Open(maxMB + 1)) return false;
    StartModel(order);
  }
  return minContext != 0;
}

template <class Coder>
int PpmModel<Coder>::CodeSymbol(int c) {
  const uint8_t* const m = mem;
  const uint32_t textTop = allocator.textTop, areaEnd = allocator.areaEnd;  // fixed until the update
  auto valid = [textTop, areaEnd](uint32_t ref) { return ref > textTop && ref <= areaEnd; };
  if (!valid(minContext)) return -1;
  if (LoadLe16(m + minContext) == 1) {
    CodeSingle(c);
  } else if (!valid(LoadLe32(m + minContext + 4)) || !CodeFirst(c)) {
    return -1;
  }
  while (!foundState) {
    coder.Normalize();
    uint32_t ctx = minContext;
    do {
      ++orderFall;
      ctx = LoadLe32(m + ctx + 8);
      if (!valid(ctx)) return -1;
    } while (LoadLe16(m + ctx) == numMasked);
    minContext = ctx;
    if (!CodeMasked(c)) return -1;
  }
  const int symbol = m[foundState];
  const uint32_t successor = LoadLe32(m + foundState + 2);
  if (orderFall == 0 && successor > textTop) {
    minContext = maxContext = successor;
  } else {
    UpdateAfterSymbol();
  }
  // The next symbol starts with a load of this context, most often a cache miss: start it now.
  __builtin_prefetch(m + minContext);
  coder.Normalize();
  return symbol;
}

template <class Coder>
void PpmModel<Coder>::CodeSingle(int c) {
  uint8_t* const m = mem;
  const uint32_t st = Only(minContext);
  uint8_t* s = m + st;
  // Most single-state contexts code their symbol: the next context is most often the only
  // state's successor (in the same line as the context), so its load starts before the decision.
  __builtin_prefetch(m + LoadLe32(s + 2));
  const uint8_t* const suffix = m + LoadLe32(m + minContext + 8);
  const uint32_t suffixStats = LoadLe16(suffix);
  // After an escape the suffix is coded in next, and after a hit the update searches it.
  __builtin_prefetch(m + LoadLe32(suffix + 4));
  hiBitsFlag = highFlag[m[foundState]];
  uint16_t& p = singleProbs[(s[1] - 1) & 127][prevSuccess + statsToBin[(suffixStats - 1) & 255] + hiBitsFlag +
                                              2 * highFlag[s[0]] + ((runLength >> 26) & 0x20)];
  const uint32_t prob = p;
  bool hit;
  if constexpr (Coder::kEncodes) {
    hit = s[0] == c;
    coder.EncodeBinary(prob, hit);
  } else {
    (void)c;
    hit = coder.DecodeBinary(prob);
  }
  if (hit) {
    foundState = st;
    if (s[1] < 128) ++s[1];
    p = static_cast<uint16_t>(prob + 128 - ((prob + 32) >> 7));
    prevSuccess = 1;
    ++runLength;
  } else {
    p = static_cast<uint16_t>(prob - ((prob + 32) >> 7));
    static constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
    initEsc = kExpEscape[p >> 10];
    numMasked = 1;
    ExcludeStates(s, 1);
    prevSuccess = 0;
    foundState = 0;
  }
}

template <class Coder>
bool PpmModel<Coder>::CodeFirst(int c) {
  uint8_t* const m = mem;
  const uint32_t ctx = minContext;
  const uint32_t scale = LoadLe16(m + ctx + 2);
  const uint32_t numStats = LoadLe16(m + ctx);
  const uint32_t stats = LoadLe32(m + ctx + 4);
  uint8_t* st = m + stats;
  // The first state is the likeliest: its successor's load starts while the count is divided out.
  // The suffix is coded in next after an escape, and the update after a hit often reads it.
  __builtin_prefetch(m + LoadLe32(st + 2));
  __builtin_prefetch(m + LoadLe32(m + ctx + 8));
  uint32_t count = 0;
  if constexpr (!Coder::kEncodes) {
    count = coder.GetCount(scale);
    if (count >= scale) return false;
  }
  uint32_t hi = st[1];
  if (Coder::kEncodes ? st[0] == c : count < hi) {
    Code(0, hi, scale);
    prevSuccess = 2 * hi > scale;
    runLength += prevSuccess;
    foundState = stats;
    st[1] = static_cast<uint8_t>(hi + 4);
    StoreLe16(m + ctx + 2, static_cast<uint16_t>(scale + 4));
    if (hi + 4 > kMaxFreq) Rescale(ctx);
    return true;
  }
  if (!foundState) return false;
  prevSuccess = 0;
  for (uint32_t i = 1; i < numStats; ++i) {
    st += kStateSize;
    hi += st[1];
    if (Coder::kEncodes ? st[0] == c : hi > count) {
      Code(hi - st[1], hi, scale);
      UpdateFirst(ctx, stats + kStateSize * i);
      return true;
    }
  }
  hiBitsFlag = highFlag[m[foundState]];
  Code(hi, scale, scale);
  st = m + stats;
  ExcludeStates(st, numStats);
  numMasked = numStats;
  foundState = 0;
  return true;
}

template <class Coder>
bool PpmModel<Coder>::CodeMasked(int c) {
  uint8_t* const m = mem;
  const uint32_t ctx = minContext;
  const uint32_t numStats = LoadLe16(m + ctx);
  const uint32_t diff = numStats - numMasked;
  const uint8_t* const first = m + LoadLe32(m + ctx + 4);
  const uint8_t* const last = first + kStateSize * numStats;
  // The sums below read every state: start all of their lines at once.
  for (const uint8_t* line = first; line < last; line += 64) __builtin_prefetch(line);
  PpmSeeContext* e;
  uint32_t scale;
  if (numStats != 256) {
    const uint8_t* const suffix = m + LoadLe32(m + ctx + 8);
    const int wider = static_cast<int>(LoadLe16(suffix)) - static_cast<int>(numStats);
    __builtin_prefetch(m + LoadLe32(suffix + 4));  // the next context after an escape, or the update's
    e = &see[statsToSee[(diff - 1) & 255]][(static_cast<int>(diff) < wider) + 2 * (LoadLe16(m + ctx + 2) < 11 * numStats) +
                                           4 * (numMasked > diff) + hiBitsFlag];
    scale = e->TakeMean();
  } else {
    e = &seeDummy;
    scale = 1;
  }
  // Sums over the unmasked states without a branch per state (which symbols are masked is
  // unpredictable): each state's word masked by its symbol's entry adds freq << 8 for an
  // unmasked state, 0 for a masked one (at most 256 * 255 << 8: no overflow). A context's
  // symbols include those of every longer context, so `diff` states are open; every open state
  // has a freq of at least 1, and a sum of 0 can only come from a damaged model.
  // Large contexts are summed in blocks of eight states whose sums are kept: the decoder's search
  // then passes whole blocks, and looks at the states of one block only.
  uint32_t hi = 0;
  uint16_t blockSums[256 / 8];
  const uint32_t blocks = kPpmBlockSums && numStats >= 16 ? numStats / 8 : 0;
  const uint8_t* const tail = first + 8 * kStateSize * blocks;  // the states after the blocks
#if defined(__SSE2__)
  if (blocks && excludedCount != 0 && excludedCount <= kPpmVectorExcluded) {
    // Few exclusions (binary data, after an escape from a short context): compared all at once.
    uint8_t excluded[kPpmVectorExcluded];
    for (uint32_t i = 0; i < kPpmVectorExcluded; ++i) excluded[i] = excludedList[i < excludedCount ? i : 0];
    hi = PpmMaskedBlockSums(first, blocks, excluded, blockSums) << 8;
  } else
#endif
  {
    const uint8_t* st = first;
    for (uint32_t b = 0; b < blocks; ++b) {
      uint32_t sum = 0;
#pragma GCC unroll 8
      for (int i = 0; i < 8; ++i, st += kStateSize) {
        const uint32_t w = StateWord(st);
        sum += w & symbolOpen[w & 0xFF];
      }
      blockSums[b] = static_cast<uint16_t>(sum >> 8);
      hi += sum;
    }
  }
#pragma GCC unroll 4
  for (const uint8_t* st = tail; st != last; st += kStateSize) {
    const uint32_t w = StateWord(st);
    hi += w & symbolOpen[w & 0xFF];
  }
  hi >>= 8;
  if (hi == 0) return false;
  scale += hi;
  uint32_t count = 0;
  if constexpr (!Coder::kEncodes) {
    count = coder.GetCount(scale);
    if (count >= scale) return false;
    if (count < hi) {
      // The block the count falls in, then its state: the first whose open freq takes the sum
      // past the count (the tail's states follow the last block).
      // Sums of freq << 8 as above: past the count exactly when at or past (count + 1) << 8.
      uint32_t below = 0, b = 0;
      while (b < blocks && below + blockSums[b] <= count) below += blockSums[b++];
      const uint32_t past = (count + 1) << 8;
      uint32_t sum = below << 8;
      for (const uint8_t* st = first + 8 * kStateSize * b; st != last; st += kStateSize) {
        const uint32_t w = StateWord(st);
        const uint32_t before = sum;
        sum += w & symbolOpen[w & 0xFF];
        if (sum >= past) {
          Code(before >> 8, sum >> 8, scale);
          e->Adapt();
          UpdateMasked(static_cast<uint32_t>(st - m));
          return true;
        }
      }
      return false;
    }
  }
  if constexpr (Coder::kEncodes) {
    uint32_t sum = 0;
    for (const uint8_t* st = first; st != last; st += kStateSize) {
      const uint32_t w = StateWord(st);
      const uint32_t open = symbolOpen[w & 0xFF];
      const uint32_t below = sum;
      sum += w & open;
      if (open && st[0] == c) {
        Code(below >> 8, sum >> 8, scale);
        e->Adapt();
        UpdateMasked(static_cast<uint32_t>(st - m));
        return true;
      }
    }
  }
  Code(hi, scale, scale);
  ExcludeStates(first, numStats);
  e->sum = static_cast<uint16_t>(e->sum + scale);
  numMasked = numStats;
  return true;
}

#endif
