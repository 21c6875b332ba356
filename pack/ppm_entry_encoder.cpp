// PpmEntryEncoder: reads an entry whole, picks PPM or LZ, and writes its packed data.
#include "pack/ppm_entry_encoder.h"

#include <algorithm>
#include <system_error>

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
    return LzPackBuffer(data, n, level, &lz) && lz.size() >= ppm.size() + n / BytesPerByteSaved(settings.lzLevel);
  };
  // Level 1 packs no smaller than the others: when PPM does not win by enough against it, it
  // cannot against the entry's level, and the slower trial is not needed.
  return saves(1) && (settings.lzLevel <= 1 || saves(settings.lzLevel));
}

size_t BytesPerByteSaved(int lzLevel) { return lzLevel >= 5 ? kPpmBestBytesPerByteSaved : kPpmBytesPerByteSaved; }

bool PpmPaysOffForRun(const uint8_t* data, size_t size, const PpmEntrySettings& settings) {
  if (size < kPpmMinimumSize) return false;
  const size_t n = size < kSolidTrialBytes ? size : kSolidTrialBytes;
  std::vector<uint8_t> ppm, lz;
  if (!PpmPackBuffer(data, n, settings.ppm, &ppm) || !LzPackBuffer(data, n, settings.lzLevel, &lz)) return false;
  return lz.size() >= ppm.size() + n / BytesPerByteSaved(settings.lzLevel);
}

namespace {
// A 32-bit process has room for two trials beside the packer (each a PPM model and an LZ encoder).
constexpr size_t kMostTrials = sizeof(void*) < 8 ? 2 : 64;
}  // namespace

SolidRunChooser::~SolidRunChooser() {
  for (auto& run : trying)
    if (run->worker.joinable()) run->worker.join();
}

void SolidRunChooser::Add(std::vector<uint8_t> data) {
  if (!data.empty()) {
    const bool text = LooksLikeText(data.data(), data.size());
    if (open && open->bytes > 0 && text != openText) Close();
    if (!open || open->bytes == 0) openText = text;
  }
  if (!open) open.reset(new Run);
  open->bytes += data.size();
  open->entries.push_back(std::move(data));
  if (open->bytes >= kSolidRunBytes) Close();
  Take(false);
}

void SolidRunChooser::Finish() {
  if (open) Close();
  while (!trying.empty()) Take(true);
}

// Ends the open run and starts its trial: the run's entries end to end, as far as it reaches.
void SolidRunChooser::Close() {
  std::unique_ptr<Run> run = std::move(open);
  if (openText && run->bytes >= kPpmMinimumSize) {
    const size_t n = std::min(run->bytes, kSolidTrialBytes);
    run->trial.reserve(n);
    for (size_t i = 0; i < run->entries.size() && run->trial.size() < n; ++i) {
      const std::vector<uint8_t>& e = run->entries[i];
      const size_t take = std::min(e.size(), n - run->trial.size());
      run->trial.insert(run->trial.end(), e.begin(), e.begin() + static_cast<ptrdiff_t>(take));
    }
  }
  const size_t threads = settings.threads < 1 ? 1 : static_cast<size_t>(settings.threads);
  const size_t most = std::min(threads, kMostTrials);
  while (trying.size() >= most) Take(true);
  Run* r = run.get();
  auto decide = [r, this] {
    r->ppm = !r->trial.empty() && PpmPaysOffForRun(r->trial.data(), r->bytes, settings);
    r->trial = std::vector<uint8_t>();
    r->done.store(true, std::memory_order_release);
  };
  if (most > 1 && !run->trial.empty()) {
    try {
      run->worker = std::thread(decide);
    } catch (const std::system_error&) {
      decide();  // no thread to be had: tried here
    }
  } else {
    decide();
  }
  trying.push_back(std::move(run));
}

// Moves the oldest run's entries to the chosen ones when its trial is done (with `wait`: once it
// is), and so on while the next is done too.
void SolidRunChooser::Take(bool wait) {
  while (!trying.empty()) {
    Run& run = *trying.front();
    if (!wait && !run.done.load(std::memory_order_acquire)) return;
    if (run.worker.joinable()) run.worker.join();
    for (std::vector<uint8_t>& e : run.entries) {
      chosen.push_back(std::move(e));
      chosenPpm.push_back(run.ppm);
    }
    trying.pop_front();
    wait = false;
  }
}

bool SolidRunChooser::Next(std::vector<uint8_t>* data, bool* ppm) {
  if (chosen.empty()) return false;
  *data = std::move(chosen.front());
  *ppm = chosenPpm.front();
  chosen.pop_front();
  chosenPpm.pop_front();
  return true;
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
  for (int got; (got = source.Read(buffer, sizeof buffer)) > 0;) {
    data.insert(data.end(), buffer, buffer + got);
    if (progress) progress->EntryProgress(source.name, source.size, source.expectedSize);
  }
  if (settings.solid) {
    ++given;
    if (settings.method != PackMethod::kAuto) return EncodeSolid(data, settings.method == PackMethod::kPpm);
    chooser.Add(std::move(data));
    return PackChosen();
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

// Asked before each entry is given: every entry of a solid stream after the first continues it.
uint16_t PpmEntryEncoder::EntryFlags() const { return settings.solid && given > 0 ? EntryFlag::SolidEntry : 0; }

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

void PpmEntryEncoder::PackChosen() {
  std::vector<uint8_t> data;
  bool ppm = false;
  while (chooser.Next(&data, &ppm)) EncodeSolid(data, ppm);
}

void PpmEntryEncoder::Flush() {
  chooser.Finish();
  PackChosen();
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
