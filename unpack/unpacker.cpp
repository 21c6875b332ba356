// The Unpacker's life cycle, bit input, table sets and block ends, and the per-entry driver
// that alternates between LZ and PPM runs. The LZ symbol loop is in unpacker_lz.cpp, PPM blocks
// in unpacker_ppm.cpp, filter records and window output in unpacker_window.cpp.
#include "unpack/unpacker.h"

#include <cstring>

#include "platform/heap.h"
#include "run/error_state.h"
#include "unpack/lz_bits.h"

int32_t Unpacker::defaultRunLimit = kVmStepLimit;
uint64_t Unpacker::defaultStepFloor = Unpacker::kFilterStepFloor;
bool Unpacker::switchClearsTables = false;

Unpacker::Unpacker(PackedStream& io) : io(io) {
  vm.SetStepLimit(defaultRunLimit);
  inBuffer = static_cast<uint8_t*>(HeapAllocate(kInputSize + kInputSlack));
  recordBytes = static_cast<uint8_t*>(HeapAllocate(kVmCodeBufferSize));
  if (inBuffer == nullptr || recordBytes == nullptr) ErrorState::OutOfMemory();
  std::memset(inBuffer, 0, kInputSize + kInputSlack);
  ClearDecodeTable(mainCode);
  ClearDecodeTable(distCode);
  ClearDecodeTable(lowDistCode);
  ClearDecodeTable(repLenCode);
  ClearDecodeTable(lengthsCode);
  ppm.coder.Attach(this);
}

Unpacker::~Unpacker() {
  ResetFilters();
  HeapRelease(window);
  HeapRelease(recordBytes);
  HeapRelease(inBuffer);
}

bool Unpacker::Init() {
  if (window == nullptr) {
    window = static_cast<uint8_t*>(HeapAllocateRandomAccess(kWindowSize));
    if (window == nullptr) ErrorState::OutOfMemory();
    // Zeroed, so a match that reaches before the first decoded byte copies zeros.
    std::memset(window, 0, kWindowSize);
  }
  ResetState(false);
  return true;
}

void Unpacker::Run(int version, bool solid) {
  if (window == nullptr) return;
  if (version == 29 || version == 36) DecodeEntry(solid);
}

bool Unpacker::FillInput() {
  int32_t kept = inEnd - inPos;
  if (kept < 0) return false;
  if (inPos > kInputSize / 2) {
    std::memmove(inBuffer, inBuffer + inPos, static_cast<size_t>(kept));
    inPos = 0;
    inEnd = kept;
  } else {
    kept = inEnd;
  }
  // Multiples of 16 bytes, for the block cipher below the stream.
  int want = (kInputSize - kept) & ~15;
  int got = io.ReadPacked(inBuffer + kept, want);
  if (got > want) got = want;  // a stream never returns more than asked; stay inside the buffer
  if (got > 0) inEnd += got;
  std::memset(inBuffer + inEnd, 0, kInputSlack);
  inLimit = inEnd - kInputMargin;
  return got >= 0;
}

// Counts the bytes decoded since the window was last zeroed (from position 0 on), before flushPos
// moves; a flush that comes back to the same stalled flushPos counts again, which only clears
// more than needed.
void Unpacker::NoteWindowUse() {
  uint32_t span = (decodePos - flushPos) & kWindowMask;
  windowDirty = span >= kWindowSize - windowDirty ? kWindowSize : windowDirty + span;
}

void Unpacker::ResetState(bool solid) {
  if (!solid) {
    NoteWindowUse();
    std::memset(window, 0, windowDirty);
    windowDirty = 0;
    haveTables = false;
    std::memset(recentDists, 0, sizeof(recentDists));
    lastMatchDist = 0;
    lastMatchLength = 0;
    lastLowBits = 0;
    lowBitsRepeat = 0;
    std::memset(previousLengths, 0, sizeof(previousLengths));
    ClearDecodeTable(mainCode);
    ClearDecodeTable(distCode);
    ClearDecodeTable(lowDistCode);
    ClearDecodeTable(repLenCode);
    ClearDecodeTable(lengthsCode);
    decodePos = 0;
    flushPos = 0;
    escapeSymbol = 2;
    blockMode = BlockMode::kLz;
    ResetFilters();
  }
  inPos = 0;
  inBitPos = 0;
  inEnd = 0;
  inLimit = 0;
  producedSize = 0;
  entryDecoded = 0;
  filterSteps = 0;
  filterBudgetSpent = false;
}

void Unpacker::DecodeEntry(bool solid) {
  ResetState(solid);
  if (!FillInput()) return;
  if (!(solid && haveTables) && !ReadCodeTables()) return;
  for (;;) {
    RunResult result = blockMode == BlockMode::kLz ? DecodeLzRun() : DecodePpmRun();
    if (result == RunResult::kStopNow) return;
    if (result == RunResult::kEnd) break;
  }
  FlushWindow();
}

Unpacker::RunResult Unpacker::CheckLoopHead(uint32_t longestMatch) {
  if (inPos > inLimit && !FillInput()) return RunResult::kEnd;
  if (flushPos != decodePos && ((flushPos - decodePos) & kWindowMask) <= longestMatch) {
    FlushWindow();
    if (producedSize > expectedSize || filterBudgetSpent) return RunResult::kStopNow;
  }
  return RunResult::kContinue;
}

// The 20 lengths of the code that sends the table set: 4 bits each; 15 is followed by 4 bits z,
// where z = 0 means the length 15 and otherwise z + 2 zero lengths follow (never past index 19).
void Unpacker::ReadBitLengthCode() {
  uint8_t lengths[kLengthsSymbols];
  for (int i = 0; i < kLengthsSymbols;) {
    uint32_t len = ReadBits(4);
    if (len != 15) {
      lengths[i++] = static_cast<uint8_t>(len);
      continue;
    }
    uint32_t z = ReadBits(4);
    if (z == 0) {
      lengths[i++] = 15;
      continue;
    }
    for (uint32_t n = z + 2; n > 0 && i < kLengthsSymbols; --n) lengths[i++] = 0;
  }
  BuildDecodeTable(lengths, kLengthsSymbols, lengthsCode);
}

// The 404 lengths of a table set in lengthsCode: 0..15 add to the previous set's length
// (modulo 16), 16/17 repeat the length before, 18/19 send zeros.
// The lengths are read through the LZ loop's bit buffer, a local (kept in the members, every
// code would wait for the store and reload of the one before, and each peek loaded and
// shifted its own 4 bytes); the members get the position back before a refill and at the
// end. A length code and its count take at most 15 + 7 bits, which every refill holds.
bool Unpacker::ReadTableLengths(uint8_t* lengths) {
  const uint8_t* const in = inBuffer;
  LzBitBuffer b;
  b.Start(in, static_cast<uint32_t>(inPos) * 8 + static_cast<uint32_t>(inBitPos));
  auto sync = [&] {
    const uint32_t bitPos = b.Position(in);
    inPos = static_cast<int32_t>(bitPos >> 3);
    inBitPos = static_cast<int32_t>(bitPos & 7);
  };
  for (int i = 0; i < kTableLengths;) {
    if (static_cast<int32_t>(b.Position(in) >> 3) > inEnd - 5) {
      sync();
      if (!FillInput()) return false;
      b.Start(in, static_cast<uint32_t>(inPos) * 8 + static_cast<uint32_t>(inBitPos));
    }
    b.Refill();
    uint32_t entry = lengthsCode.fast[b.Top(kFastBits)];
    if (KEX_UNLIKELY(EntryTotal(entry) == 0)) {
      entry = DecodeLongCode(lengthsCode, b.Peek16() & 0xFFFE);
    }
    b.Skip(EntryTotal(entry));  // the code alone: this code has no extra fields
    const uint32_t s = EntrySymbol(entry);
    if (s < 16) {
      lengths[i] = static_cast<uint8_t>((s + previousLengths[i]) & 15);
      ++i;
      continue;
    }
    const uint32_t countBits = (s & 1) == 0 ? 3 : 7;
    uint32_t count = b.Top(countBits) + ((s & 1) == 0 ? 3 : 11);
    b.Skip(countBits);
    if (s < 18) {
      // A repeat with nothing before it cannot come from an encoder: reject the table set.
      if (i == 0) {
        sync();
        return false;
      }
      for (; count > 0 && i < kTableLengths; --count, ++i) lengths[i] = lengths[i - 1];
    } else {
      for (; count > 0 && i < kTableLengths; --count, ++i) lengths[i] = 0;
    }
  }
  sync();
  return true;
}

bool Unpacker::ReadCodeTables() {
  if (inPos > inEnd - 25 && !FillInput()) return false;
  SkipBits((8 - static_cast<uint32_t>(inBitPos)) & 7);
  uint32_t v = PeekBits16();
  if (v & 0x8000) {
    // Bit 15 belongs to the PPM block header, which the model reads byte by byte.
    blockMode = BlockMode::kPpm;
    return StartPpmBlock();
  }
  blockMode = BlockMode::kLz;
  lastLowBits = 0;
  lowBitsRepeat = 0;
  if ((v & 0x4000) == 0) std::memset(previousLengths, 0, sizeof(previousLengths));
  SkipBits(2);

  ReadBitLengthCode();
  uint8_t lengths[kTableLengths];
  if (!ReadTableLengths(lengths)) return false;
  haveTables = true;
  if (inPos > inEnd) return false;

  const uint8_t* p = lengths;
  BuildDecodeTable(p, kMainSymbols, mainCode, kExtraBits.main);
  p += kMainSymbols;
  BuildDecodeTable(p, kDistSymbols, distCode, kExtraBits.dist);
  p += kDistSymbols;
  BuildDecodeTable(p, kLowDistSymbols, lowDistCode);
  p += kLowDistSymbols;
  BuildDecodeTable(p, kRepLenSymbols, repLenCode, kExtraBits.repLen);
  std::memcpy(previousLengths, lengths, sizeof(previousLengths));
  return true;
}

bool Unpacker::ReadBlockEnd() {
  uint32_t v = PeekBits16();
  if (v & 0x8000) {
    // A new block follows within this entry. The table set read before stays valid: an LZ
    // header replaces it, a PPM header leaves it, and a solid entry after one that ends in that
    // PPM block continues the block without a header.
    SkipBits(1);
    if (switchClearsTables) haveTables = false;
    return ReadCodeTables();
  }
  // End of the entry's data; bit 14: the next entry of a solid stream starts with new tables.
  SkipBits(2);
  haveTables = (v & 0x4000) == 0;
  return false;
}
