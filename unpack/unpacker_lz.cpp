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

// A match whose source and destination both lie below the window's end. Byte-wise semantics:
// a distance below the length repeats the bytes just written. From a distance of 8 on, every
// 8-byte load reads bytes already final, and the last chunk may overlap the one before it
// (rewriting equal bytes), so nothing is written past the match.
inline void CopyInside(uint8_t* dst, uint32_t length, uint32_t distance) {
  const uint8_t* src = dst - distance;
  if (distance >= 8) {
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
  } else if (distance == 1) {
    std::memset(dst, src[0], length);
  } else {
    // Distances 0 (a recent distance never set: the bytes stay) and 2..7.
    for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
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

// Copies a match to `pos` (masked) in the window.
inline void CopyMatchAt(uint8_t* window, uint32_t pos, uint32_t length, uint32_t distance) {
  if (KEX_LIKELY(distance <= pos && pos + length <= kWindowSize)) {
    CopyInside(window + pos, length, distance);
  } else {
    CopyWrapped(window, pos, length, distance);
  }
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

Unpacker::RunResult Unpacker::DecodeLzRun() {
  uint8_t* const win = window;
  const uint8_t* const in = inBuffer;
  uint32_t bitPos = static_cast<uint32_t>(inPos) * 8 + static_cast<uint32_t>(inBitPos);
  uint32_t pos = decodePos;
  int32_t limit = inLimit;
  // (pos - guard) & mask < kMaxLzMatch - 1 exactly when 1 <= (flushPos - pos) & mask < 260:
  // fewer than 260 free bytes ahead of pos.
  uint32_t guard = flushPos - (kMaxLzMatch - 1);

  auto save = [&] {
    inPos = static_cast<int32_t>(bitPos >> 3);
    inBitPos = static_cast<int32_t>(bitPos & 7);
    decodePos = pos;
  };
  auto load = [&] {
    bitPos = static_cast<uint32_t>(inPos) * 8 + static_cast<uint32_t>(inBitPos);
    pos = decodePos;
    limit = inLimit;
    guard = flushPos - (kMaxLzMatch - 1);
  };
  auto bits = [&](uint32_t n) {  // n <= 16; n = 0 reads nothing
    uint32_t v = PeekBits16At(in, bitPos) >> (16 - n);
    bitPos += n;
    return v;
  };
  auto decode = [&](const DecodeTable& table) {
    uint32_t length;
    uint32_t symbol = DecodeFromPeek(table, PeekBits16At(in, bitPos), &length);
    bitPos += length;
    return symbol;
  };

  for (;;) {
    pos &= kWindowMask;
    if (KEX_UNLIKELY(static_cast<int32_t>(bitPos >> 3) > limit ||
                     ((pos - guard) & kWindowMask) < kMaxLzMatch - 1)) {
      save();
      RunResult head = CheckLoopHead();
      if (head != RunResult::kContinue) return head;
      load();
    }

    uint32_t symbol = decode(mainCode);
    if (KEX_LIKELY(symbol < 256)) {
      win[pos++] = static_cast<uint8_t>(symbol);
      continue;
    }

    uint32_t length;
    uint32_t distance;
    if (symbol >= kSymLongFirst) {
      uint32_t k = symbol - kSymLongFirst;
      length = kLengthBase[k] + 3 + bits(kLengthBits[k]);
      uint32_t slot = decode(distCode);
      distance = kDistSlots.base[slot] + 1;
      uint32_t extra = kDistSlots.bits[slot];
      if (slot < kFirstLowDistSlot) {
        distance += bits(extra);
      } else {
        if (extra > 4) {
          distance += (PeekBits16At(in, bitPos) >> (20 - extra)) << 4;
          bitPos += extra - 4;
        }
        if (lowBitsRepeat > 0) {
          --lowBitsRepeat;
          distance += lastLowBits;
        } else {
          uint32_t low = decode(lowDistCode);
          if (low == 16) {
            lowBitsRepeat = 15;
            distance += lastLowBits;
          } else {
            distance += low;
            lastLowBits = low;
          }
        }
      }
      if (distance >= 0x2000) {
        ++length;
        if (distance >= 0x40000) ++length;
      }
      PushDistance(recentDists, distance);
    } else if (symbol >= kSymShortFirst) {
      uint32_t k = symbol - kSymShortFirst;
      distance = kShortBase[k] + 1 + bits(kShortBits[k]);
      length = 2;
      PushDistance(recentDists, distance);
    } else if (symbol >= kSymRecentFirst) {
      uint32_t k = symbol - kSymRecentFirst;
      distance = recentDists[k];
      for (; k > 0; --k) recentDists[k] = recentDists[k - 1];
      recentDists[0] = distance;
      uint32_t r = decode(repLenCode);
      length = kLengthBase[r] + 2 + bits(kLengthBits[r]);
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
