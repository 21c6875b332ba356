// PpmEntryEncoder: reads an entry (whole, or a large one a piece at a time), picks PPM or LZ, and
// writes its packed data.
#include "pack/ppm_entry_encoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "archive/block_types.h"
#include "pack/cores.h"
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


SolidRunChooser::~SolidRunChooser() {
  for (auto& run : trying)
    if (run->worker.joinable()) run->worker.join();
}

void SolidRunChooser::Add(std::vector<uint8_t> data) {
  const size_t size = data.size();
  const bool text = size > 0 && LooksLikeText(data.data(), size);
  Join(std::move(data), size, text);
  Take(false);
}

bool SolidRunChooser::AddHead(const uint8_t* head, size_t size) {
  // The run's trial takes no more of it than this.
  const size_t keep = std::min(size, kSolidTrialBytes);
  Join(std::vector<uint8_t>(head, head + keep), size, LooksLikeText(head, size));
  if (open) Close();
  while (!trying.empty()) Take(true);
  const bool ppm = chosenPpm.back();
  chosen.pop_back();
  chosenPpm.pop_back();
  return ppm;
}

// The entry joins the open run (of `size` bytes; `data` may be its first bytes only).
void SolidRunChooser::Join(std::vector<uint8_t> data, size_t size, bool text) {
  if (size > 0) {
    if (open && open->bytes > 0 && text != openText) Close();
    if (!open || open->bytes == 0) openText = text;
  }
  if (!open) open.reset(new Run);
  open->bytes += size;
  open->entries.push_back(std::move(data));
  if (open->bytes >= kSolidRunBytes) Close();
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
  // A trial holds an LZ encoder, a PPM model and the bytes tried.
  const size_t most = static_cast<size_t>(MostSideBySide(
      settings.threads, kLzWorkerBytes + (static_cast<size_t>(settings.ppm.memoryMb) << 20) + 2 * kSolidTrialBytes));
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

namespace {

constexpr int kReadBuffer = 1 << 16;
constexpr size_t kStreamPiece = size_t{1} << 20;  // bytes a large entry is packed in at a time

// Reads up to `most` bytes (a little more: whole reads) of the source into `data`; true when the
// source has ended.
bool ReadUpTo(EntrySource& source, size_t most, std::vector<uint8_t>* data, EncodeProgress* progress) {
  uint8_t buffer[kReadBuffer];
  while (data->size() < most) {
    const int got = source.Read(buffer, sizeof buffer);
    if (got <= 0) return true;
    data->insert(data->end(), buffer, buffer + got);
    if (progress) progress->EntryProgress(source.name, source.size, source.expectedSize);
  }
  return false;
}

// A large entry's bytes a piece at a time: the bytes read ahead first (none when the source
// was read again from its start), then the rest of the source.
class PieceReader {
 public:
  PieceReader(EntrySource& source, std::vector<uint8_t>* ahead, EncodeProgress* progress)
      : source(source), ahead(ahead), progress(progress) {}
  // The next piece of at most kStreamPiece bytes; false at the end.
  bool Next(const uint8_t** data, size_t* size) {
    if (aheadAt < ahead->size()) {
      *data = ahead->data() + aheadAt;
      *size = std::min(ahead->size() - aheadAt, kStreamPiece);
      aheadAt += *size;
      return true;
    }
    if (!ahead->empty()) *ahead = std::vector<uint8_t>();
    if (piece.empty()) piece.resize(kStreamPiece);
    size_t got = 0;
    for (int n; got < piece.size() && (n = source.Read(piece.data() + got, static_cast<int>(std::min<size_t>(
                                                                                 piece.size() - got, kReadBuffer)))) > 0;)
      got += static_cast<size_t>(n);
    if (got == 0) return false;
    if (progress) progress->EntryProgress(source.name, source.size, source.expectedSize);
    *data = piece.data();
    *size = got;
    return true;
  }

 private:
  EntrySource& source;
  std::vector<uint8_t>* ahead;
  size_t aheadAt = 0;
  std::vector<uint8_t> piece;
  EncodeProgress* progress;
};

// The LZ encoder's packed bytes to the entry's sink.
class SinkOutput : public PackedOutput {
 public:
  explicit SinkOutput(PackedSink& sink) : sink(sink) {}
  void WritePacked(const uint8_t* data, size_t count) override { sink.Write(data, count); }
  void EndPacked() override {}

 private:
  PackedSink& sink;
};

}  // namespace

void PpmEntryEncoder::Encode(EntrySource& source, PackedSink& sink) {
  std::vector<uint8_t> data;
  const size_t whole = std::max(settings.wholeEntryBytes, kSolidRunBytes);
  if (!ReadUpTo(source, whole + 1, &data, progress)) {
    if (settings.solid) return EncodeLargeSolid(source, std::move(data));
    return EncodeLarge(source, std::move(data), sink);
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

// A PPM entry's escape symbol is the rarest byte of all of it: a large one is read twice, first
// to count its bytes (`size` gets their number), then again from its start (`head` emptied).
// A source that cannot start again gives the rarest byte of `head` and the size the folder
// scan found.
int PpmEntryEncoder::EscapeOf(EntrySource& source, std::vector<uint8_t>* head, uint64_t* size) {
  uint64_t counts[256] = {};
  if (!source.Rewind()) {
    *size = source.expectedSize;
    return PpmEncoder::RarestByte(head->data(), head->size());
  }
  *head = std::vector<uint8_t>();
  std::vector<uint8_t> buffer(kStreamPiece);
  for (int got; (got = source.Read(buffer.data(), static_cast<int>(buffer.size()))) > 0;)
    PpmEncoder::CountBytes(buffer.data(), static_cast<size_t>(got), counts);
  *size = source.size;
  if (!source.Rewind()) ErrorState::SeekFailed(source.name);
  return PpmEncoder::RarestOf(counts);
}

// A large entry of a solid stream: its coder is chosen on its first bytes (the entries before
// it are packed first), then it goes into the stream a piece at a time.
void PpmEntryEncoder::EncodeLargeSolid(EntrySource& source, std::vector<uint8_t> head) {
  ++given;
  bool ppm = settings.method == PackMethod::kPpm;
  if (settings.method == PackMethod::kAuto) {
    ppm = chooser.AddHead(head.data(), head.size());
    PackChosen();
  }
  PpmSolidPacker& stream = Packer();
  uint64_t size = 0;
  const int escape = ppm ? EscapeOf(source, &head, &size) : 0;
  bool ok = stream.BeginEntry(ppm, size, escape);
  PieceReader reader(source, &head, progress);
  const uint8_t* piece = nullptr;
  for (size_t n = 0; ok && reader.Next(&piece, &n);) ok = stream.Write(piece, n);
  if (!ok || !stream.EndEntry()) ErrorState::OutOfMemory();
  ++(ppm ? ppmEntries : lzEntries);
}

// A large entry of its own stream: chosen on its first bytes, PPM or LZ (also when the PPM
// model cannot be had), packed a piece at a time straight to the sink.
void PpmEntryEncoder::EncodeLarge(EntrySource& source, std::vector<uint8_t> head, PackedSink& sink) {
  const bool ppm = settings.method == PackMethod::kPpm ||
                   (settings.method == PackMethod::kAuto && PpmPaysOff(head.data(), head.size(), settings));
  if (ppm) {
    uint64_t size = 0;
    const int escape = EscapeOf(source, &head, &size);
    if (StreamPpm(source, &head, escape, sink)) return Count(true);
  }
  StreamLz(source, &head, sink);
  Count(false);
}

// One PPM block over the whole entry, as PpmPackBuffer codes it, over a window that keeps the
// 4 MB its repeats reach back. False when the model cannot be had (nothing is read or written
// then); a coder that fails later ends the run.
bool PpmEntryEncoder::StreamPpm(EntrySource& source, std::vector<uint8_t>* head, int escape, PackedSink& sink) {
  constexpr size_t kKeep = size_t{4} << 20;   // behind the coding position
  constexpr size_t kSlideAt = size_t{6} << 20;  // the window moves once a piece more would pass it
  PpmEncoder enc(settings.ppm);
  std::vector<uint8_t> out;
  if (!enc.BeginBlock(&out, true, escape)) return false;
  std::vector<uint8_t> window(kSlideAt + kStreamPiece + PpmEncoder::kLookahead);
  size_t filled = 0, pos = 0, start = 0;
  PieceReader reader(source, head, progress);
  for (bool more = true; more;) {
    const uint8_t* piece = nullptr;
    size_t n = 0;
    more = reader.Next(&piece, &n);
    if (more) {
      std::memcpy(window.data() + filled, piece, n);
      filled += n;
    }
    const size_t stop = !more ? filled : filled > PpmEncoder::kLookahead ? filled - PpmEncoder::kLookahead : 0;
    if (pos < stop && !enc.EncodeUntil(window.data(), start, &pos, stop, filled)) ErrorState::OutOfMemory();
    if (pos > kSlideAt - kStreamPiece) {
      const size_t shift = pos - kKeep;
      std::memmove(window.data(), window.data() + shift, filled - shift);
      filled -= shift;
      pos -= shift;
      start = SIZE_MAX;
      enc.ShiftWindow(shift);
    }
    if (!more && !enc.EndBlock(PpmEncoder::kEndOfEntry)) ErrorState::OutOfMemory();
    sink.Write(out.data(), out.size());
    out.clear();
  }
  return true;
}

// The entry as LzPackBuffer packs it (level, filters, a stream of its own), a piece at a time.
void PpmEntryEncoder::StreamLz(EntrySource& source, std::vector<uint8_t>* head, PackedSink& sink) {
  SinkOutput output(sink);
  LzEncoder lz(&output);
  LzEncoderOptions options;
  options.level = settings.lzLevel;
  options.filters = true;
  if (!lz.Init(options)) ErrorState::OutOfMemory();
  lz.BeginEntry(false);
  PieceReader reader(source, head, progress);
  const uint8_t* piece = nullptr;
  for (size_t n = 0; reader.Next(&piece, &n);) lz.Write(piece, n);
  lz.EndEntry();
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
  if (!Packer().AddEntry(data.data(), data.size(), ppm)) ErrorState::OutOfMemory();
  ++(ppm ? ppmEntries : lzEntries);
}

PpmSolidPacker& PpmEntryEncoder::Packer() {
  if (!packer) {
    LzEncoderOptions lz;
    lz.level = settings.lzLevel;
    packer.reset(new PpmSolidPacker(settings.ppm, lz, settings.threads));
    packer->SetOutput(deferred);
  }
  return *packer;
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
