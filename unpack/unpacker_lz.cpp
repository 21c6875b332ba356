// The LZ symbol loop and the match copy. The loop keeps its bit cursor and decode position in
// locals (window stores would otherwise force reloads of the members) and writes them back
// before anything out of line runs: the loop-head checks, block ends and filter records.
#include <cstring>

#include "unpack/lz_bits.h"
#include "unpack/unpacker.h"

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
// destination, so every chunk loads final bytes. The last chunk runs up to 15 bytes past the
// end; those bytes are read first and put back afterwards, so the window ahead of the match
// (older data a distance near the window size still reads, or bytes not yet written out)
// stays as it was. Needs 16 bytes of window past the end.
inline void CopyRestoringTail(uint8_t* dst, const uint8_t* src, uint32_t length) {
  uint8_t tail[16];
  std::memcpy(tail, dst + length, 16);
  uint32_t i = 0;
  do {
    Copy16(dst + i, src + i);
    i += 16;
  } while (i < length);
  std::memcpy(dst + length, tail, 16);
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

// Copies a match to `pos` (masked) in the window. Only a range that crosses the window's end
// needs the masked copy: a source behind the destination is the common case, and a source
// ahead of it (the distance reaches back across the window's start) is a forward copy in
// memmove's direction; a source equal to the destination (distance 0 or 4 MB) stays as it is.
inline void CopyMatchAt(uint8_t* window, uint32_t pos, uint32_t length, uint32_t distance) {
  uint32_t src = (pos - distance) & kWindowMask;
  if (KEX_LIKELY(pos + length + 16 <= kWindowSize && src + 16 <= pos)) {
    CopyRestoringTail(window + pos, window + src, length);
    return;
  }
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

inline void PushDistance(uint32_t* recent, uint32_t distance) {
  recent[3] = recent[2];
  recent[2] = recent[1];
  recent[1] = recent[0];
  recent[0] = distance;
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
  uint32_t entry = table.fast[b.bits >> (64 - kFastBits)];
  if (KEX_UNLIKELY(EntryTotal(entry) == 0)) entry = DecodeLongCode(table, b.Peek16() & 0xFFFE);
  return entry;
}

// Takes the code and the extra field of `entry` in one step; returns the field.
static KEX_ALWAYS_INLINE uint32_t TakeEntry(LzBitBuffer& b, uint32_t entry) {
  uint32_t total = EntryTotal(entry);  // 1..30
  uint32_t field = static_cast<uint32_t>(b.bits >> (64 - total)) & ((1u << EntryExtra(entry)) - 1);
  b.Skip(total);
  return field;
}

// The distance of a long match from its slot's entry on: the direct extra bits (all of them
// below slot 10, else the high ones) come with the slot; from slot 10 on the low 4 bits are
// explicit, or lastLowBits while a repeat runs. The buffer is refilled after the slot.
KEX_ALWAYS_INLINE uint32_t Unpacker::ReadLongDistance(LzBitBuffer& b, uint32_t slotEntry) {
  uint32_t slot = EntrySymbol(slotEntry);
  uint32_t direct = TakeEntry(b, slotEntry);
  b.Refill();
  uint32_t distance = kDistSlots.base[slot] + 1;
  if (slot < kFirstLowDistSlot) return distance + direct;
  distance += direct << 4;
  if (lowBitsRepeat > 0) {
    --lowBitsRepeat;
    return distance + lastLowBits;
  }
  uint32_t lowEntry = LookUp(b, lowDistCode);
  b.Skip(EntryTotal(lowEntry));
  uint32_t low = EntrySymbol(lowEntry);
  if (low == 16) {
    lowBitsRepeat = 15;
    return distance + lastLowBits;
  }
  lastLowBits = low;
  return distance + low;
}

Unpacker::RunResult Unpacker::DecodeLzRun() {
  uint8_t* const win = window;
  const uint8_t* const in = inBuffer;
  LzBitBuffer b;
  b.Start(in, static_cast<uint32_t>(inPos) * 8 + static_cast<uint32_t>(inBitPos));
  uint32_t pos = decodePos;
  // The refill point: `next` runs at most 8 bytes ahead of inPos, so next - in > inLimit is a
  // superset of inPos > inLimit; CheckLoopHead then tests the exact condition.
  int32_t limit = inLimit;
  // (pos - guard) & mask < kMaxLzMatch - 1 exactly when 1 <= (flushPos - pos) & mask < 260:
  // fewer than 260 free bytes ahead of pos.
  uint32_t guard = flushPos - (kMaxLzMatch - 1);
  auto save = [&] {
    uint32_t bitPos = b.Position(in);
    inPos = static_cast<int32_t>(bitPos >> 3);
    inBitPos = static_cast<int32_t>(bitPos & 7);
    decodePos = pos;
  };
  auto load = [&] {
    b.Start(in, static_cast<uint32_t>(inPos) * 8 + static_cast<uint32_t>(inBitPos));
    pos = decodePos;
    limit = inLimit;
    guard = flushPos - (kMaxLzMatch - 1);
  };

  for (;;) {
    pos &= kWindowMask;
    if (KEX_UNLIKELY(static_cast<int32_t>(b.next - in) > limit ||
                     ((pos - guard) & kWindowMask) < kMaxLzMatch - 1)) {
      save();
      RunResult head = CheckLoopHead();
      if (head != RunResult::kContinue) return head;
      load();
    }
    // The main symbol's entry comes from bits already in the buffer (at least 21 are left
    // from the step before), so its load does not wait for the refill.
    uint32_t entry = mainCode.fast[b.bits >> (64 - kFastBits)];
    b.Refill();
    if (KEX_UNLIKELY(EntryTotal(entry) == 0)) entry = DecodeLongCode(mainCode, b.Peek16() & 0xFFFE);
    uint32_t symbol = EntrySymbol(entry);
    uint32_t field = TakeEntry(b, entry);  // literals and control symbols have none
    if (KEX_LIKELY(symbol < 256)) {
      win[pos++] = static_cast<uint8_t>(symbol);
      continue;
    }

    uint32_t length;
    uint32_t distance;
    if (symbol >= kSymLongFirst) {
      // At most 15 + 5 + 15 + 14 bits up to the slot's direct bits, then a refill.
      length = kLengthBase[symbol - kSymLongFirst] + 3 + field;
      distance = ReadLongDistance(b, LookUp(b, distCode));
      // Without a branch: the distance's size class is hard to predict.
      length += static_cast<uint32_t>(distance >= 0x2000) + static_cast<uint32_t>(distance >= 0x40000);
      PushDistance(recentDists, distance);
    } else if (symbol >= kSymShortFirst) {
      distance = kShortBase[symbol - kSymShortFirst] + 1 + field;
      length = 2;
      PushDistance(recentDists, distance);
    } else if (symbol >= kSymRecentFirst) {
      uint32_t k = symbol - kSymRecentFirst;
      distance = recentDists[k];
      for (; k > 0; --k) recentDists[k] = recentDists[k - 1];
      recentDists[0] = distance;
      uint32_t lengthEntry = LookUp(b, repLenCode);
      length = kLengthBase[EntrySymbol(lengthEntry)] + 2 + TakeEntry(b, lengthEntry);
    } else if (symbol == kSymRepeatLast) {
      if (lastMatchLength == 0) continue;
      length = lastMatchLength;
      distance = lastMatchDist;
    } else {
      save();
      bool more = symbol == kSymBlockEnd ? ReadBlockEnd() : ReadFilterRecord();
      if (!more) return RunResult::kEnd;
      if (blockMode != BlockMode::kLz) return RunResult::kSwitchMode;
      load();
      continue;
    }
    lastMatchDist = distance;
    lastMatchLength = length;
    CopyMatchAt(win, pos, length, distance);
    pos += length;
  }
}
