// PpmEncoder: header bytes, the literal/escape loop with a small hash match finder, end codes.
#include "pack/ppm_encoder.h"

#include <algorithm>
#include <cstring>

#include "platform/le_bytes.h"

namespace {

constexpr size_t kMinRun = 64;        // runs shorter than this are cheaper through the model
constexpr size_t kMaxRun = 255 + 4;   // escape 5: length symbol + 4
constexpr size_t kMinMatch = 160;     // repeats shorter than this are cheaper through the model
// Escape 4 carries up to 255 + 32 bytes, but older installers flushed their window only when
// fewer than 260 bytes were free ahead of the write position, where a longer copy could run
// over bytes not yet written out: matches stop at 260, so that those unpack our archives too.
constexpr size_t kMaxMatch = 260;
constexpr size_t kMaxDistance = 0x3FFFFF - kMaxMatch;  // stay inside the 4 MB window
constexpr int kHashBits = 16;

uint32_t Hash4(const uint8_t* p) { return (LoadLe32(p) * 2654435761u) >> (32 - kHashBits); }

}  // namespace

PpmEncoder::PpmEncoder(const PpmEncoderSettings& s)
    : settings(s), model(new PpmModel<RangeEncoder>()), hashHeads(size_t(1) << kHashBits, 0) {
  settings.order = NearestOrder(settings.order);
  if (settings.memoryMb < 1) settings.memoryMb = 1;
  if (settings.memoryMb > 256) settings.memoryMb = 256;
}

int PpmEncoder::NearestOrder(int order) {
  if (order < 2) return 2;
  if (order > 64) return 64;
  if (order <= 16) return order;
  if (order < 19) return 16;
  return 16 + (order - 16) / 3 * 3;
}

int PpmEncoder::RarestByte(const uint8_t* data, size_t size) {
  uint64_t counts[256] = {};
  CountBytes(data, size, counts);
  return RarestOf(counts);
}

void PpmEncoder::CountBytes(const uint8_t* data, size_t size, uint64_t counts[256]) {
  for (size_t i = 0; i < size; ++i) ++counts[data[i]];
}

int PpmEncoder::RarestOf(const uint64_t counts[256]) {
  int best = 0;
  for (int c = 1; c < 256; ++c)
    if (counts[c] < counts[best]) best = c;
  return best;
}

bool PpmEncoder::BeginBlock(std::vector<uint8_t>* out, bool newParameters, int escapeSymbol) {
  if (!newParameters && !model->HasContext()) return false;
  uint8_t flags = 0x80;
  if (newParameters) {
    const int order = settings.order;
    const int code = order <= 16 ? order - 1 : 15 + (order - 16) / 3;  // inverse of the widening
    flags |= 0x20 | static_cast<uint8_t>(code);
  }
  const bool newEscape = escapeSymbol >= 0 && escapeSymbol != escape;
  if (newEscape) flags |= 0x40;
  out->push_back(flags);
  if (newParameters) out->push_back(static_cast<uint8_t>(settings.memoryMb - 1));
  if (newEscape) {
    escape = escapeSymbol;
    out->push_back(static_cast<uint8_t>(escape));
  }
  if (newParameters) {
    if (!model->Open(static_cast<uint32_t>(settings.memoryMb))) return false;
    model->StartModel(settings.order);
  }
  model->coder.Start(out);
  open = true;
  return true;
}

bool PpmEncoder::Literal(uint8_t c) {
  if (c != escape) return Symbol(c);
  ++escapedLiterals;
  return Symbol(escape) && Symbol(kLiteral);
}

// Length of the repeat to code at `pos` (0 when none is worth it); a run of the previous byte
// comes back with distance 1. None at `start`: the byte before it may be one that another coder
// put into the decoder's window as its filters left it (the candidates of the hash are bytes
// this encoder coded).
size_t PpmEncoder::FindMatch(const uint8_t* data, size_t start, size_t pos, size_t end, size_t* distance) {
  if (pos == start) return 0;
  const size_t room = end - pos;
  size_t run = 0;
  const size_t runCap = room < kMaxRun ? room : kMaxRun;
  while (run < runCap && data[pos + run] == data[pos - 1]) ++run;
  if (run >= kMinRun) {
    *distance = 1;
    return run;
  }
  if (room < kMinMatch || end - pos < 4) return 0;
  const uint32_t h = Hash4(data + pos);
  const size_t candidate = hashHeads[h];
  hashHeads[h] = static_cast<uint32_t>(pos + 1);
  if (candidate == 0) return 0;
  const size_t from = candidate - 1;
  if (from >= pos) return 0;
  const size_t dist = pos - from;
  if (dist < 2 || dist > kMaxDistance) return 0;
  const size_t cap = room < kMaxMatch ? room : kMaxMatch;
  size_t len = 0;
  while (len < cap && data[from + len] == data[pos + len]) ++len;
  if (len < kMinMatch) return 0;
  *distance = dist;
  return len;
}

static_assert(kMaxRun <= PpmEncoder::kLookahead && kMaxMatch <= PpmEncoder::kLookahead,
              "a repeat search reads no further than kLookahead");

bool PpmEncoder::Encode(const uint8_t* data, size_t start, size_t end) {
  size_t pos = start;
  return EncodeUntil(data, start, &pos, end, end);
}

bool PpmEncoder::EncodeUntil(const uint8_t* data, size_t start, size_t* at, size_t stop, size_t end) {
  if (!open) return false;
  if (data != hashData) {
    std::fill(hashHeads.begin(), hashHeads.end(), 0);
    hashData = data;
  }
  size_t& pos = *at;
  while (pos < stop) {
    size_t distance = 0;
    const size_t len = settings.useMatches ? FindMatch(data, start, pos, end, &distance) : 0;
    if (len == 0) {
      if (!Literal(data[pos])) return false;
      ++pos;
      continue;
    }
    if (!Repeat(distance, len)) return false;
    pos += len;
  }
  return true;
}

void PpmEncoder::ShiftWindow(size_t shift) {
  for (uint32_t& head : hashHeads) head = head > shift ? static_cast<uint32_t>(head - shift) : 0;
}

bool PpmEncoder::Repeat(size_t distance, size_t length) {
  if (!open) return false;
  if (distance == 1) {
    if (length < 4 || length > kMaxRun) return false;
    ++runsCoded;
    return Symbol(escape) && Symbol(kRun) && Symbol(static_cast<int>(length - 4));
  }
  const size_t d = distance - 2;
  if (distance < 2 || d > 0xFFFFFF || length < 32 || length > 255 + 32) return false;
  ++matchesCoded;
  return Symbol(escape) && Symbol(kMatch) && Symbol(static_cast<int>((d >> 16) & 0xFF)) &&
         Symbol(static_cast<int>((d >> 8) & 0xFF)) && Symbol(static_cast<int>(d & 0xFF)) &&
         Symbol(static_cast<int>(length - 32));
}

bool PpmEncoder::WriteFilterRecord(uint8_t flags, const uint8_t* bytes, size_t size) {
  if (!open || size == 0 || size > 0xFFFF) return false;
  constexpr int kFilterRecord = 3;
  const uint8_t high = flags & 0xF8;
  bool ok = Symbol(escape) && Symbol(kFilterRecord);
  if (size <= 6) {
    ok = ok && Symbol(high | static_cast<int>(size - 1));
  } else if (size <= 255 + 7) {
    ok = ok && Symbol(high | 6) && Symbol(static_cast<int>(size - 7));
  } else {
    ok = ok && Symbol(high | 7) && Symbol(static_cast<int>(size >> 8)) && Symbol(static_cast<int>(size & 0xFF));
  }
  for (size_t i = 0; ok && i < size; ++i) ok = Symbol(bytes[i]);
  return ok;
}

bool PpmEncoder::EndBlock(int code) {
  if (!open) return false;
  open = false;
  const bool ok = Symbol(escape) && Symbol(code);
  model->coder.Flush();
  return ok;
}
