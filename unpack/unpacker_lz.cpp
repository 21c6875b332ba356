// The LZ symbol loop and the match copy. The loop keeps its bit cursor and decode position in
// locals (window stores would otherwise force reloads of the members) and writes them back
// before anything out of line runs: the loop-head checks, block ends and filter records.
#include <cstring>

#include "unpack/lz_bits.h"
#include "unpack/unpacker.h"

#if KEX_LZ_BMI2_LOOP
#include <cpuid.h>
#endif

namespace {

inline void Copy8(uint8_t* dst, const uint8_t* src) {
  uint64_t v;
  std::memcpy(&v, src, 8);
  std::memcpy(dst, &v, 8);
}

inline void Copy4(uint8_t* dst, const uint8_t* src) {
  uint32_t v;
  std::memcpy(&v, src, 4);
  std::memcpy(dst, &v, 4);
}

// Copies in 8-byte chunks, first to last, when source and destination are at least 8 bytes
// apart (either way round): every chunk loads bytes that are already final, so the result is
// that of a byte-wise copy. The last chunk may overlap the one before it (rewriting equal
// bytes), so nothing is written past the end.
inline void CopyChunks(uint8_t* dst, const uint8_t* src, uint32_t length) {
  if (length >= 8) {
    uint32_t i = 0;
    do {
      Copy8(dst + i, src + i);
      i += 8;
    } while (i + 8 <= length);
    if (i < length) Copy8(dst + length - 8, src + length - 8);
  } else if (length >= 4) {
    Copy4(dst, src);
    Copy4(dst + length - 4, src + length - 4);
  } else {
    for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
  }
}

inline void Copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t v[16];
  std::memcpy(v, src, 16);
  std::memcpy(dst, v, 16);
}

// Copies in whole 16-byte chunks when the source lies at least 16 bytes before the
// destination, so every chunk loads final bytes, or anywhere after it (a chunk is loaded
// before it is stored, and no store reaches a source byte not yet loaded). The chunks run up to kCopyTail - 1 bytes past
// the end; those bytes are read first and put back afterwards, so the window ahead of the match
// (older data a distance near the window size still reads, or bytes not yet written out) stays
// as it was. Needs kCopyTail bytes of window past the end. Where a chunk is one vector register
// (x86-64), two chunks go without a test: they cover nearly every match (most are 32 bytes or
// shorter) and spare the loop's exit a guess. Where it is four word moves (i686), one chunk and
// the loop cost less.
#if UINTPTR_MAX > 0xFFFFFFFFu
constexpr uint32_t kCopyTail = 32;
#else
constexpr uint32_t kCopyTail = 16;
#endif

inline void CopyRestoringTail(uint8_t* dst, const uint8_t* src, uint32_t length) {
  uint8_t tail[kCopyTail];
  std::memcpy(tail, dst + length, kCopyTail);
  Copy16(dst, src);
  if (kCopyTail == 32) Copy16(dst + 16, src + 16);
  for (uint32_t i = kCopyTail; i < length; i += 16) Copy16(dst + i, src + i);
  std::memcpy(dst + length, tail, kCopyTail);
}

// A match whose source lies `distance` bytes before the destination, both below the window's
// end. Byte-wise semantics: a distance below the length repeats the bytes just written.
inline void CopyInside(uint8_t* dst, uint32_t length, uint32_t distance) {
  const uint8_t* src = dst - distance;
  if (distance >= 8) {
    CopyChunks(dst, src, length);
  } else if (distance == 1) {
    std::memset(dst, src[0], length);
  } else {
    for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];  // distances 2..7
  }
}

// A match that crosses the window's end on either side.
__attribute__((noinline)) void CopyWrapped(uint8_t* window, uint32_t pos, uint32_t length,
                                           uint32_t distance) {
  uint32_t src = pos - distance;
  for (uint32_t i = 0; i < length; ++i) {
    window[(pos + i) & kWindowMask] = window[(src + i) & kWindowMask];
  }
}

// The matches CopyMatchAt does not copy in whole chunks. Only a range that crosses the
// window's end needs the masked copy: a source behind the destination is the common case, and
// a source ahead of it (the distance reaches back across the window's start) is a forward copy
// in memmove's direction; a source equal to the destination (distance 0 or 4 MB) stays as it is.
KEX_ALWAYS_INLINE void CopyMatchRest(uint8_t* window, uint32_t pos, uint32_t length,
                                     uint32_t distance) {
  uint32_t src = (pos - distance) & kWindowMask;
  if (KEX_LIKELY(pos + length <= kWindowSize)) {
    if (KEX_LIKELY(src < pos)) {
      CopyInside(window + pos, length, pos - src);
      return;
    }
    if (src + length <= kWindowSize) {
      if (src - pos >= 8) {
        CopyChunks(window + pos, window + src, length);
      } else {
        std::memmove(window + pos, window + src, length);  // within 8 bytes of 4 MB, or 0
      }
      return;
    }
  }
  CopyWrapped(window, pos, length, distance);
}

__attribute__((noinline)) void CopyMatchSlow(uint8_t* window, uint32_t pos, uint32_t length,
                                             uint32_t distance) {
  CopyMatchRest(window, pos, length, distance);
}

// Copies a match to `pos` (masked) in the window. The common cases copy in whole chunks: a
// source 16 bytes or more behind, or with a 64-bit word one ahead (a distance reaching back
// across the window's start; a quarter of the matches of executables reach more than 128 KB
// back), with kCopyTail bytes of window past the end of the source and the destination. A 32-bit build
// does the other cases out of line: it would not inline the whole copy, and a call per match
// cost it a fifth of its time; a 64-bit one keeps them inline (out of line they cost it 3 %).
KEX_ALWAYS_INLINE void CopyMatchAt(uint8_t* window, uint32_t pos, uint32_t length,
                                   uint32_t distance) {
  uint32_t src = (pos - distance) & kWindowMask;
  if (KEX_LIKELY(pos + length + kCopyTail <= kWindowSize &&
                 (src + 16 <= pos || (!LzBitBuffer::kNarrow && src > pos &&
                                      src + length + kCopyTail <= kWindowSize)))) {
    CopyRestoringTail(window + pos, window + src, length);
  } else if (LzBitBuffer::kNarrow) {
    CopyMatchSlow(window, pos, length, distance);
  } else {
    CopyMatchRest(window, pos, length, distance);
  }
}

}  // namespace

void Unpacker::CopyMatch(uint32_t length, uint32_t distance) {
  decodePos &= kWindowMask;
  CopyMatchAt(window, decodePos, length, distance);
  decodePos += length;
}

// One entry of `table` for the next input bits; codes of up to kFastBits bits come from the
// top bits alone.
static KEX_ALWAYS_INLINE uint32_t LookUp(const LzBitBuffer& b, const DecodeTable& table) {
  uint32_t entry = table.fast[b.Top(kFastBits)];
  if (KEX_UNLIKELY(EntryTotal(entry) == 0)) entry = DecodeLongCode(table, b.Peek16() & 0xFFFE);
  return entry;
}

// EntryTotal(entry) as the word's shift takes it: the entry's low bits up to the word's width,
// of which those above the count are clear. A shift by this needs no masking of its own.
static KEX_ALWAYS_INLINE uint32_t EntryShift(uint32_t entry) {
  static_assert(kEntryTotalMask < LzBitBuffer::kWordBits && (1u << kEntryExtraShift) >= 64,
                "the bits of an entry from the count up to bit 5 are clear");
  return entry & (LzBitBuffer::kWordBits - 1);
}

// Takes the code and the extra field of `entry` in one step; returns the field. The buffer
// holds at least EntryTotal(entry) bits.
static KEX_ALWAYS_INLINE uint32_t TakeEntry(LzBitBuffer& b, uint32_t entry) {
  uint32_t total = EntryShift(entry);  // 1..30
  uint32_t field = b.Top(total) & ((1u << EntryExtra(entry)) - 1);
  b.Skip(total);
  return field;
}

// A distance slot's code and direct bits (up to 15 + 14): in one step from a 64-bit word, and
// with a refill between the two from a 32-bit one.
static KEX_ALWAYS_INLINE uint32_t TakeSlotEntry(LzBitBuffer& b, uint32_t entry) {
  if (!LzBitBuffer::kNarrow) return TakeEntry(b, entry);
  uint32_t extra = EntryExtra(entry);
  b.Skip(EntryTotal(entry) - extra);
  b.Refill();
  uint32_t field = b.Top(extra + 1) >> 1;
  b.Skip(extra);
  return field;
}

// The match history of the symbol loop, held in locals while the loop runs (the members would
// be reloaded after every window store, which may alias them).
struct LzHistory {
  uint32_t recent0, recent1, recent2, recent3;  // the four most recent distances, newest first
  uint32_t lastDist;    // distance of the last match, for the repeat symbol
  uint32_t lastLength;  // its length; 0: the repeat symbol does nothing
  uint32_t lowBits;     // last explicit low 4 bits of a long distance
  int32_t lowRepeat;    // how many more long distances reuse lowBits

  void Push(uint32_t distance) {
    recent3 = recent2;
    recent2 = recent1;
    recent1 = recent0;
    recent0 = distance;
  }
  // Recent distance k (0..3) to the front; the ones before it move back by one. Selects
  // without branches: k is as hard to predict as the symbol.
  uint32_t TakeRecent(uint32_t k) {
    uint32_t lo = (k & 1) ? recent1 : recent0;
    uint32_t hi = (k & 1) ? recent3 : recent2;
    uint32_t distance = (k & 2) ? hi : lo;
    recent3 = k >= 3 ? recent2 : recent3;
    recent2 = k >= 2 ? recent1 : recent2;
    recent1 = k >= 1 ? recent0 : recent1;
    recent0 = distance;
    return distance;
  }
};

// The distance of a long match from its slot's entry on: the direct extra bits (all of them
// below slot 10, else the high ones) come with the slot; from slot 10 on the low 4 bits are
// explicit, or lowBits while a repeat runs. A 32-bit buffer is refilled after the slot (a
// 64-bit one holds the slot and the low code from the refill before).
static KEX_ALWAYS_INLINE uint32_t ReadLongDistance(LzBitBuffer& b, uint32_t slotEntry,
                                                   const DecodeTable& lowDistCode, LzHistory& h) {
  uint32_t slot = EntrySymbol(slotEntry);
  uint32_t direct = TakeSlotEntry(b, slotEntry);
  if (LzBitBuffer::kNarrow) b.Refill();
  uint32_t distance = kDistSlots.base[slot] + 1;
  if (slot < kFirstLowDistSlot) return distance + direct;
  distance += direct << 4;
  if (h.lowRepeat > 0) {
    --h.lowRepeat;
    return distance + h.lowBits;
  }
  uint32_t lowEntry = LookUp(b, lowDistCode);
  b.Skip(EntryShift(lowEntry));
  uint32_t low = EntrySymbol(lowEntry);
  if (low == 16) {
    h.lowRepeat = 15;
    return distance + h.lowBits;
  }
  h.lowBits = low;
  return distance + low;
}

KEX_ALWAYS_INLINE Unpacker::RunResult Unpacker::DecodeLzLoop() {
  uint8_t* const win = window;
  const uint8_t* const in = inBuffer;
  LzBitBuffer b;
  LzHistory h;
  b.Start(in, static_cast<uint32_t>(inPos) * 8 + static_cast<uint32_t>(inBitPos));
  uint32_t pos = decodePos;
  // The refill point: `next` runs at most 8 bytes ahead of inPos, so next - in > inLimit is a
  // superset of inPos > inLimit; CheckLoopHead then tests the exact condition.
  int32_t limit = inLimit;
  // (pos - guard) & mask < kMaxLzMatch exactly when 1 <= (flushPos - pos) & mask <= 260: at
  // most 260 free bytes ahead of pos, so that the longest match could reach flushPos (which
  // would then read as all flushed).
  uint32_t guard = flushPos - kMaxLzMatch;
  auto loadHistory = [&] {
    h.recent0 = recentDists[0];
    h.recent1 = recentDists[1];
    h.recent2 = recentDists[2];
    h.recent3 = recentDists[3];
    h.lastDist = lastMatchDist;
    h.lastLength = lastMatchLength;
    h.lowBits = lastLowBits;
    h.lowRepeat = lowBitsRepeat;
  };
  auto save = [&] {
    uint32_t bitPos = b.Position(in);
    inPos = static_cast<int32_t>(bitPos >> 3);
    inBitPos = static_cast<int32_t>(bitPos & 7);
    decodePos = pos;
    recentDists[0] = h.recent0;
    recentDists[1] = h.recent1;
    recentDists[2] = h.recent2;
    recentDists[3] = h.recent3;
    lastMatchDist = h.lastDist;
    lastMatchLength = h.lastLength;
    lastLowBits = h.lowBits;
    lowBitsRepeat = h.lowRepeat;
  };
  auto load = [&] {
    b.Start(in, static_cast<uint32_t>(inPos) * 8 + static_cast<uint32_t>(inBitPos));
    pos = decodePos;
    limit = inLimit;
    guard = flushPos - kMaxLzMatch;
    loadHistory();
  };
  loadHistory();

  // Symbols left before the loop-head checks run again. A symbol takes at most 64 bits of
  // input, so over k symbols `next` moves at most 8 k bytes plus under 8 (the bits the word
  // holds), and writes at most kMaxLzMatch bytes. So each symbol of a run of `budget` starts
  // where the checks would pass: `next` within the limit, below the window's end (pos needs no
  // mask) and more than kMaxLzMatch free bytes ahead. Near a limit the budget is 1.
  uint32_t budget = 0;
  uint32_t nextEntry = 0;  // 64-bit word: the main code's entry of the next symbol
  for (;;) {
    if (KEX_UNLIKELY(budget == 0)) {
      pos &= kWindowMask;
      if (KEX_UNLIKELY(static_cast<int32_t>(b.next - in) > limit ||
                       ((pos - guard) & kWindowMask) < kMaxLzMatch)) {
        save();
        RunResult head = CheckLoopHead(kMaxLzMatch);
        if (head != RunResult::kContinue) return head;
        load();
      }
      // Room for the run: to the window's end, and short of the first byte not yet flushed
      // (none when free is 0: everything is).
      const uint32_t free = (guard + kMaxLzMatch - pos) & kWindowMask;
      uint32_t room = kWindowSize - pos;
      if (free != 0 && free - 1 < room) room = free - 1;
      budget = room / kMaxLzMatch;
      // `next` may stand up to 8 bytes past the limit while inPos does not (no refill due yet).
      const int32_t inputRoom = limit - static_cast<int32_t>(b.next - in);
      if (inputRoom < 8 * static_cast<int32_t>(budget)) budget = inputRoom < 8 ? 0 : inputRoom / 8;
      if (budget == 0) budget = 1;
      nextEntry = mainCode.fast[b.Top(kFastBits)];
    }
    --budget;
    // From a 64-bit word the main symbol's entry was looked up at the end of the step before,
    // from bits already in the buffer (at least 12 are left, and the lookup takes 10), so its
    // load does not wait for the refill.
    uint32_t entry;
    if (LzBitBuffer::kNarrow) {
      b.Refill();
      entry = mainCode.fast[b.Top(kFastBits)];
    } else {
      entry = nextEntry;
      b.Refill();
    }
    if (KEX_UNLIKELY(EntryTotal(entry) == 0)) entry = DecodeLongCode(mainCode, b.Peek16() & 0xFFFE);
    uint32_t symbol = EntrySymbol(entry);
    uint32_t field = TakeEntry(b, entry);  // literals and control symbols have none
    // A 64-bit word holds the next code too: its entry in each of the tables that may come
    // next is loaded before the symbol's kind is tested. After a wrong guess of that test
    // (literal runs are mostly 0 or 1 long) the right path finds its entry loaded.
    uint32_t aheadMain = 0, aheadDist = 0, aheadLength = 0;
    if (!LzBitBuffer::kNarrow) {
      const uint32_t index = b.Top(kFastBits);
      aheadMain = mainCode.fast[index];
      aheadDist = distCode.fast[index];
      aheadLength = repLenCode.fast[index];
    }
    if (KEX_LIKELY(symbol < 256)) {
      win[pos++] = static_cast<uint8_t>(symbol);
      nextEntry = aheadMain;
      continue;
    }

    uint32_t length;
    uint32_t distance;
    if (symbol >= kSymLongFirst) {
      // A 64-bit word refills after the main symbol (at most 15 + 5 bits): the slot's code and
      // direct bits (at most 15 + 14) and the low code (at most 15) then come from the one
      // refill, no refill waits on the slot's entry between them, and at least 12 bits are
      // left for the next symbol's lookup. A 32-bit word refills before the slot and after it.
      length = kLengthBase[symbol - kSymLongFirst] + 3 + field;
      uint32_t distEntry;
      if (LzBitBuffer::kNarrow) {
        b.Refill();
        distEntry = LookUp(b, distCode);
      } else {
        distEntry = aheadDist;
        if (KEX_UNLIKELY(EntryTotal(distEntry) == 0)) distEntry = DecodeLongCode(distCode, b.Peek16() & 0xFFFE);
        b.Refill();
      }
      distance = ReadLongDistance(b, distEntry, lowDistCode, h);
      // Without a branch: the distance's size class is hard to predict.
      length += static_cast<uint32_t>(distance >= 0x2000) + static_cast<uint32_t>(distance >= 0x40000);
      h.Push(distance);
    } else if (symbol >= kSymShortFirst) {
      distance = kShortBase[symbol - kSymShortFirst] + 1 + field;
      length = 2;
      h.Push(distance);
    } else if (symbol >= kSymRecentFirst) {
      distance = h.TakeRecent(symbol - kSymRecentFirst);
      uint32_t lengthEntry;
      if (LzBitBuffer::kNarrow) {
        b.Refill();
        lengthEntry = LookUp(b, repLenCode);
      } else {
        lengthEntry = aheadLength;
        if (KEX_UNLIKELY(EntryTotal(lengthEntry) == 0)) lengthEntry = DecodeLongCode(repLenCode, b.Peek16() & 0xFFFE);
      }
      length = kLengthBase[EntrySymbol(lengthEntry)] + 2 + TakeEntry(b, lengthEntry);
    } else if (symbol == kSymRepeatLast) {
      if (h.lastLength == 0) {
        nextEntry = aheadMain;
        continue;
      }
      length = h.lastLength;
      distance = h.lastDist;
    } else {
      save();
      bool more = symbol == kSymBlockEnd ? ReadBlockEnd() : ReadFilterRecord();
      if (!more) return RunResult::kEnd;
      if (blockMode != BlockMode::kLz) return RunResult::kSwitchMode;
      load();
      budget = 0;
      continue;
    }
    h.lastDist = distance;
    h.lastLength = length;
    if (!LzBitBuffer::kNarrow) nextEntry = mainCode.fast[b.Top(kFastBits)];
    CopyMatchAt(win, pos, length, distance);
    pos += length;
  }
}

bool Unpacker::lzLoopBmi2 = true;

#if KEX_LZ_BMI2_LOOP
namespace {

bool CpuHasBmi2() {
  unsigned a, b, c, d;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 8)) != 0;
}

}  // namespace

__attribute__((target("bmi2"))) Unpacker::RunResult Unpacker::DecodeLzLoopBmi2() {
  return DecodeLzLoop();
}
#endif

Unpacker::RunResult Unpacker::DecodeLzRun() {
#if KEX_LZ_BMI2_LOOP
  static const bool bmi2 = CpuHasBmi2();
  if (bmi2 && lzLoopBmi2) return DecodeLzLoopBmi2();
#endif
  return DecodeLzLoop();
}
