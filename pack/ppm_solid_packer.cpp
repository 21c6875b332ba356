// PpmSolidPacker: the hand-over between the two coders at entry boundaries. The streams decode
// alike whether or not a decoder keeps the LZ table set valid across an in-entry switch to a PPM
// block: an entry ends in PPM mode only when it entered PPM at its own start (the decoder held no
// table set), and then the next entry starts with a header. A PPM entry after an LZ entry whose
// table set stays valid starts with the LZ code that switches to a new block (AddHistory gives
// it) and returns to LZ before its end, with an end code that announces a new block header.
#include "pack/ppm_solid_packer.h"

namespace {
constexpr size_t kHistoryKeep = size_t{4} << 20;  // the decoder's window
}  // namespace

PpmSolidPacker::PpmSolidPacker(const PpmEncoderSettings& ppmSettings, const LzEncoderOptions& lzSettings)
    : ppm(ppmSettings), lz(this), lzOptions(lzSettings) {}

void PpmSolidPacker::WritePacked(const uint8_t* data, size_t count) {
  if (!lzWaiting.empty()) entries[lzWaiting.front()].insert(entries[lzWaiting.front()].end(), data, data + count);
}

void PpmSolidPacker::EndPacked() {
  if (!lzWaiting.empty()) lzWaiting.pop_front();
}

// Keeps the last 4 MB (at most 8 MB between trims) of the stream for the PPM encoder.
void PpmSolidPacker::Remember(const uint8_t* data, size_t size) {
  history.insert(history.end(), data, data + size);
  if (history.size() > 2 * kHistoryKeep) history.erase(history.begin(), history.end() - kHistoryKeep);
}

bool PpmSolidPacker::AddEntry(const uint8_t* data, size_t size, bool usePpm) {
  if (!lzReady) {
    if (!lz.Init(lzOptions)) return false;
    lzReady = true;
  }
  const bool first = entries.empty();
  entries.emplace_back();
  if (!usePpm) {
    lzWaiting.push_back(entries.size() - 1);  // before Write: packed bytes may come at once
    lz.BeginEntry(!first);
    lz.Write(data, size);
    lz.EndEntry();
    Remember(data, size);
    return true;
  }
  // Gives the LZ window these bytes; the entry starts with the switch out of the LZ codes.
  std::vector<uint8_t>& out = entries.back();
  lz.AddHistory(data, size, &out);
  const bool switched = !out.empty();
  Remember(data, size);
  const size_t start = history.size() - size;
  const bool ok = ppm.BeginBlock(&out, !ppmStarted, PpmEncoder::RarestByte(data, size)) &&
                  ppm.Encode(history.data(), start, history.size()) &&
                  ppm.EndBlock(switched ? PpmEncoder::kNextBlock : PpmEncoder::kEndOfEntry);
  ppmStarted = true;
  if (ok && switched) lz.ReturnAfterHistory(&out);
  return ok;
}

void PpmSolidPacker::Finish() {}
