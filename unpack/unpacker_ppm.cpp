// PPM blocks inside the packed stream: the block header that hands over to the PPM model, the
// PPM decoding run with its escape sequences (next block, end of entry, filter record, matches,
// the escape symbol as a literal), and the filter record framed in PPM symbols.
#include "unpack/unpacker.h"

#include "run/error_state.h"

// Escape codes after the escape symbol.
namespace {
constexpr int kEscNextBlock = 0;  // a block header follows (LZ or PPM)
constexpr int kEscEndOfEntry = 2;
constexpr int kEscFilter = 3;     // a filter record follows
constexpr int kEscMatch = 4;      // 3 symbols of distance - 2, one of length - 32
constexpr int kEscRun = 5;        // one symbol of length - 4, distance 1
}  // namespace

// A header whose area cannot be allocated is the out-of-memory error, as for the window.
bool Unpacker::StartPpmBlock() {
  if (ppm.StartBlock(escapeSymbol)) return true;
  if (ppm.OpenFailed()) ErrorState::OutOfMemory();
  return false;
}

// A corrupt PPM symbol leaves the model unusable: it restarts at its smallest configuration
// and decoding returns to LZ mode (and, for this entry, ends).
void Unpacker::PpmSymbolFailed() {
  ppm.ResetAfterFailure();
  if (ppm.OpenFailed()) ErrorState::OutOfMemory();
  blockMode = BlockMode::kLz;
}

int Unpacker::NextPpmSymbol() {
  const int symbol = ppm.NextSymbol();
  if (symbol < 0) PpmSymbolFailed();
  return symbol;
}

Unpacker::RunResult Unpacker::DecodePpmRun() {
  for (;;) {
    decodePos &= kWindowMask;
    // The loop-head checks, out of line only when a refill or a flush is due.
    // A repeat may be 287 bytes long: at most that many free bytes ahead, the window is flushed.
    if (inPos > inLimit || (flushPos != decodePos && ((flushPos - decodePos) & kWindowMask) <= kMaxPpmMatch)) {
      const RunResult head = CheckLoopHead(kMaxPpmMatch);
      if (head != RunResult::kContinue) return head;
    }
    // One symbol, then literals while the flush check above stays false for every position
    // they reach (below `stop`, which is also inside the window: no masking needed) and only
    // the input check is due per symbol. An escape sequence goes back to the full loop head.
    uint32_t ahead = (flushPos - decodePos) & kWindowMask;
    if (ahead == 0) ahead = kWindowSize;  // all flushed: the check is next due a window on
    uint32_t stop = ahead > kMaxPpmMatch ? decodePos + (ahead - kMaxPpmMatch) : decodePos + 1;
    if (stop > kWindowSize) stop = kWindowSize;
    // The position and the window in registers while the literals run (a byte stored through
    // the window may alias any member, so decodePos would be stored and loaded each time).
    uint8_t* const out = window;
    uint32_t pos = decodePos;
    for (;;) {
      // The reset after a failed symbol is out of line; the step itself is left to the compiler
      // (forced inline into this loop it ran slower, on x86-64 as on i686).
      const int symbol = ppm.NextSymbol();
      if (symbol < 0) {
        decodePos = pos;
        PpmSymbolFailed();
        return RunResult::kEnd;
      }
      if (symbol == escapeSymbol) {
        decodePos = pos;
        const RunResult result = DecodePpmEscape();
        if (result != RunResult::kContinue) return result;
        break;
      }
      out[pos++] = static_cast<uint8_t>(symbol);
      if (pos >= stop || inPos > inLimit) {
        decodePos = pos;
        break;
      }
    }
  }
}

// The sequence after the escape symbol. The matches leave recentDists and the last match alone.
Unpacker::RunResult Unpacker::DecodePpmEscape() {
  const int code = NextPpmSymbol();
  switch (code) {
    case -1:
    case kEscEndOfEntry:
      return RunResult::kEnd;
    case kEscNextBlock:
      if (!ReadCodeTables()) return RunResult::kEnd;
      return blockMode == BlockMode::kPpm ? RunResult::kContinue : RunResult::kSwitchMode;
    case kEscFilter:
      return ReadFilterRecordPpm() ? RunResult::kContinue : RunResult::kEnd;
    case kEscMatch: {
      uint32_t distance = 0;
      for (int i = 0; i < 3; ++i) {
        const int b = NextPpmSymbol();
        if (b < 0) return RunResult::kEnd;
        distance = (distance << 8) | static_cast<uint32_t>(b);
      }
      const int length = NextPpmSymbol();
      if (length < 0) return RunResult::kEnd;
      CopyMatch(static_cast<uint32_t>(length) + 32, distance + 2);
      return RunResult::kContinue;
    }
    case kEscRun: {
      const int length = NextPpmSymbol();
      if (length < 0) return RunResult::kEnd;
      CopyMatch(static_cast<uint32_t>(length) + 4, 1);
      return RunResult::kContinue;
    }
    default:  // 1 by convention: the escape symbol itself
      window[decodePos++] = static_cast<uint8_t>(escapeSymbol);
      return RunResult::kContinue;
  }
}

// The LZ framing of a filter record with every value one PPM symbol: the first byte, the size
// (one symbol + 7, or two symbols high byte first), then the record's bytes.
bool Unpacker::ReadFilterRecordPpm() {
  const int first = NextPpmSymbol();
  if (first < 0) return false;
  uint32_t size = (static_cast<uint32_t>(first) & 7) + 1;
  if (size == 7) {
    const int b = NextPpmSymbol();
    if (b < 0) return false;
    size = static_cast<uint32_t>(b) + 7;
  } else if (size == 8) {
    const int high = NextPpmSymbol();
    if (high < 0) return false;
    const int low = NextPpmSymbol();
    if (low < 0) return false;
    size = static_cast<uint32_t>(high) << 8 | static_cast<uint32_t>(low);
  }
  uint8_t bytes[kInputSize];
  for (uint32_t i = 0; i < size; ++i) {
    const int b = NextPpmSymbol();
    if (b < 0) return false;
    if (i < sizeof bytes) bytes[i] = static_cast<uint8_t>(b);
  }
  return ParseFilterRecord(static_cast<uint32_t>(first), bytes, size < sizeof bytes ? size : sizeof bytes);
}
