// PpmEntryEncoder: reads an entry whole, picks PPM or LZ, and writes its packed data.
#include "pack/ppm_entry_encoder.h"

#include "archive/block_types.h"
#include "run/error_state.h"


bool LooksLikeText(const uint8_t* data, size_t size) {
  // The first 1 MB is a fair sample and keeps the choice cheap for large files.
  const size_t n = size < (1u << 20) ? size : (1u << 20);
  if (n == 0) return true;
  size_t zeros = 0, controls = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = data[i];
    if (b == 0) {
      ++zeros;
    } else if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') {
      ++controls;
    }
  }
  // At most one zero byte in a thousand and control characters in fifty.
  return zeros * 1000 <= n && controls * 50 <= n;
}

bool PpmPaysOff(const uint8_t* data, size_t size, const PpmEntrySettings& settings) {
  if (size < kPpmMinimumSize || !LooksLikeText(data, size)) return false;
  const size_t n = size < kPpmTrialSize ? size : kPpmTrialSize;
  std::vector<uint8_t> ppm, lz;
  if (!PpmPackBuffer(data, n, settings.ppm, &ppm)) return false;
  auto saves = [&](int level) {
    return LzPackBuffer(data, n, level, &lz) && lz.size() >= ppm.size() + n / kPpmBytesPerByteSaved;
  };
  // Level 1 packs no smaller than the others: when PPM does not win by enough against it, it
  // cannot against the entry's level, and the slower trial is not needed.
  return saves(1) && (settings.lzLevel <= 1 || saves(settings.lzLevel));
}

bool PpmPackBuffer(const uint8_t* data, size_t size, const PpmEncoderSettings& settings, std::vector<uint8_t>* packed) {
  packed->clear();
  PpmEncoder enc(settings);
  return enc.BeginBlock(packed, true, PpmEncoder::RarestByte(data, size)) && enc.Encode(data, 0, size) &&
         enc.EndBlock(PpmEncoder::kEndOfEntry);
}

uint8_t PpmEntryEncoder::Method() const {
  // The method byte only informs listings; the decoder reads the block kinds from the stream.
  if (settings.method == PackMethod::kPpm) return 0x35;
  return static_cast<uint8_t>(0x30 + settings.lzLevel);
}

void PpmEntryEncoder::Encode(EntrySource& source, PackedSink& sink) {
  std::vector<uint8_t> data;
  uint8_t buffer[1 << 16];
  for (int got; (got = source.Read(buffer, sizeof buffer)) > 0;) data.insert(data.end(), buffer, buffer + got);
  if (settings.solid) {
    const bool ppm = settings.method == PackMethod::kPpm ||
                     (settings.method == PackMethod::kAuto && PpmPaysOff(data.data(), data.size(), settings));
    return EncodeSolid(data, ppm);
  }
  std::vector<uint8_t> packed;
  bool usedPpm = false;
  if (!PackEntry(data.data(), data.size(), &packed, &usedPpm)) return;
  Count(usedPpm);
  sink.Write(packed.data(), packed.size());
}

bool PpmEntryEncoder::PackEntry(const uint8_t* data, size_t size, std::vector<uint8_t>* packed,
                                bool* usedPpm) const {
  const bool ppm = settings.method == PackMethod::kPpm ||
                   (settings.method == PackMethod::kAuto && PpmPaysOff(data, size, settings));
  *usedPpm = ppm && PpmPackBuffer(data, size, settings.ppm, packed);
  // LZ: chosen, or the fallback when the PPM model cannot be had (its memory).
  return *usedPpm || LzPackBuffer(data, size, settings.lzLevel, packed);
}

uint16_t PpmEntryEncoder::EntryFlags() const { return packer ? EntryFlag::SolidEntry : 0; }

// In one stream the decoder's state follows every entry: an entry cannot fall back to the other
// coder or be stored, and a coder that fails (only for want of memory) ends the run.
void PpmEntryEncoder::EncodeSolid(const std::vector<uint8_t>& data, bool ppm) {
  if (!packer) {
    LzEncoderOptions lz;
    lz.level = settings.lzLevel;
    packer.reset(new PpmSolidPacker(settings.ppm, lz, settings.threads));
    packer->SetOutput(deferred);
  }
  if (!packer->AddEntry(data.data(), data.size(), ppm)) ErrorState::OutOfMemory();
  ++(ppm ? ppmEntries : lzEntries);
}

void PpmEntryEncoder::Flush() {
  if (packer && !packer->Finish()) ErrorState::OutOfMemory();
}

// Comments are read by a short-lived decoder of their own: LZ, which needs no model memory.
bool PpmEntryEncoder::PackComment(const Bytes& text, Bytes* packed) {
  std::vector<uint8_t> out;
  if (!LzPackBuffer(text.data(), text.size(), settings.lzLevel, &out)) return false;
  packed->assign(out.begin(), out.end());
  return true;
}

bool PpmEntryEncoder::PreferStored(uint64_t packedSize, uint64_t unpackedSize) const {
  return !settings.solid && packedSize >= unpackedSize;
}
