// PpmSolidPacker: the hand-over between the two coders at entry boundaries, and the pieces of
// PPM entries packed on threads.
//
// The streams decode alike whether or not a decoder keeps the LZ table set valid across an
// in-entry switch to a PPM block: an entry ends in PPM mode only when it entered PPM at its own
// start (the decoder held no table set), and then the next entry starts with a header. A PPM
// entry after an LZ entry whose table set stays valid starts with the LZ code that switches to a
// new block (AddHistory gives it) and returns to LZ before its end, with an end code that
// announces a new block header. Both LZ codes depend only on the LZ encoder's state, so they are
// made in order on the calling thread while the PPM blocks between them are packed elsewhere.
//
// The LZ encoder takes in the stream only from the first LZ entry on (the 4 MB before it, all
// that its matches can reach): a stream of PPM entries alone never feeds its match finder.
#include "pack/ppm_solid_packer.h"

#include <algorithm>
#include <system_error>

#include "pack/cores.h"

namespace {
constexpr size_t kHistoryKeep = size_t{4} << 20;  // the decoder's window
}  // namespace

PpmSolidPacker::PpmSolidPacker(const PpmEncoderSettings& ppmSettings, const LzEncoderOptions& lzSettings,
                               int threads, size_t pieceBytes)
    : ppmSettings(ppmSettings), lz(this), lzOptions(lzSettings), threads(threads < 1 ? 1 : threads),
      pieceBytes(pieceBytes < 1 ? 1 : pieceBytes) {
  // The LZ entries are parsed in segments on the threads too, in batches that end before each
  // PPM entry (its switch codes follow the LZ codes before it). At the optimal levels one
  // thread's entries wait for batches as well: small entries then share blocks and table sets,
  // as in a stream of LZ entries alone.
  if (this->threads > 1) lzOptions.threads = this->threads;
  lzOptions.deferEntries = this->threads > 1 || lzOptions.level >= 4;
}

PpmSolidPacker::~PpmSolidPacker() {
  for (auto& piece : running)
    if (piece->worker.joinable()) piece->worker.join();
}

void PpmSolidPacker::WritePacked(const uint8_t* data, size_t count) {
  if (lzWaiting.empty()) return;
  std::vector<uint8_t>& to = pending[lzWaiting.front() - firstPending].data;
  to.insert(to.end(), data, data + count);
}

void PpmSolidPacker::EndPacked() {
  if (lzWaiting.empty()) return;
  pending[lzWaiting.front() - firstPending].ready = true;
  lzWaiting.pop_front();
}

// Keeps the last 4 MB (at most 8 MB between trims) of the stream.
void PpmSolidPacker::Remember(const uint8_t* data, size_t size) {
  history.insert(history.end(), data, data + size);
  if (history.size() > 2 * kHistoryKeep) history.erase(history.begin(), history.end() - kHistoryKeep);
}

bool PpmSolidPacker::AddEntry(const uint8_t* data, size_t size, bool usePpm) {
  const int rarest = usePpm ? PpmEncoder::RarestByte(data, size) : 0;
  return BeginEntry(usePpm, size, rarest) && Write(data, size) && EndEntry();
}

bool PpmSolidPacker::BeginEntry(bool usePpm, uint64_t size, int rarest) {
  if (failed) return false;
  SendReady();
  pending.emplace_back();
  current = Current();
  current.open = true;
  current.ppm = usePpm;
  if (usePpm) {
    BeginPpmEntry(size, rarest);
  } else if (!BeginLzEntry()) {
    failed = true;
  }
  return !failed;
}

bool PpmSolidPacker::Write(const uint8_t* data, size_t size) {
  if (failed) return false;
  if (current.ppm) {
    WritePpm(data, size);
  } else {
    WriteLz(data, size);
  }
  Remember(data, size);
  current.bytes += size;
  SendReady();
  return !failed;
}

// The entry being taken is never ended at the output here: its writer learns its size and CRC
// only once this returns, and writes its header again when its data ends.
bool PpmSolidPacker::EndEntry() {
  if (!failed) {
    if (!current.ppm) {
      lz.EndEntry();
    } else {
      if (!current.partOpen) StartPart();  // an empty entry: one empty part
      EndPart(true);
    }
    SendReady();
  }
  current.open = false;
  ++entryCount;
  return !failed;
}

bool PpmSolidPacker::BeginLzEntry() {
  if (!lzReady) {
    if (!lz.Init(lzOptions)) return false;
    lzReady = true;
  }
  if (!lzStarted && entryCount > 0) {
    // The PPM entries before: their last 4 MB join the window (no LZ codes came yet, so there
    // is nothing to switch from).
    std::vector<uint8_t> none;
    const size_t keep = std::min(history.size(), kHistoryKeep);
    lz.AddHistory(history.data() + history.size() - keep, keep, &none);
  }
  lzStarted = true;
  if (open) {
    current.pieceFrom = open->bytes.size();
  } else {
    current.outOfPiece = true;
  }
  lzWaiting.push_back(entryCount);  // before Write: packed bytes may come at once
  lz.BeginEntry(entryCount > 0);
  return true;
}

void PpmSolidPacker::WriteLz(const uint8_t* data, size_t size) {
  if (!current.outOfPiece) {
    // The open piece's later PPM entries may match into these bytes; after 4 MB without one
    // they could reach none of its earlier bytes, and it is closed instead (without them).
    const PpmTask& last = open->tasks.back();
    if (current.pieceFrom - (last.offset + last.size) + current.bytes + size > kHistoryKeep) {
      open->bytes.resize(current.pieceFrom);
      ClosePiece();
      current.outOfPiece = true;
    } else {
      open->bytes.insert(open->bytes.end(), data, data + size);
    }
  }
  lz.Write(data, size);
}

// The bytes join the LZ window once it has begun; the LZ codes around the PPM blocks, when the
// decoder holds an LZ table set. An entry longer than a piece starts a piece of its own.
void PpmSolidPacker::BeginPpmEntry(uint64_t size, int rarest) {
  current.escape = rarest;
  if (lzStarted) {
    lz.Flush();
    lz.AddHistory(nullptr, 0, &current.prefix);
  }
  current.switched = !current.prefix.empty();
  if (open && size > pieceBytes) ClosePiece();
}

// An entry is cut into parts of pieceBytes: each part but the last ends with the code for a
// next block, and the next part starts the next piece's fresh model. A full part ends only when
// more bytes come, so that the entry's last part is known to be its last.
void PpmSolidPacker::WritePpm(const uint8_t* data, size_t size) {
  if (lzStarted) {
    std::vector<uint8_t> none;
    lz.AddHistory(data, size, &none);
  }
  while (size > 0) {
    if (current.partOpen && open->tasks.back().size == pieceBytes) EndPart(false);
    if (!current.partOpen) StartPart();
    PpmTask& task = open->tasks.back();
    const size_t take = std::min(size, pieceBytes - task.size);
    open->bytes.insert(open->bytes.end(), data, data + take);
    task.size += take;
    open->ppmBytes += take;
    data += take;
    size -= take;
  }
}

void PpmSolidPacker::StartPart() {
  if (!open) OpenPiece();
  PpmTask task;
  task.entry = entryCount;
  task.offset = open->bytes.size();
  task.firstPart = !current.parted;
  task.switched = current.switched;
  task.escape = current.escape;
  if (task.firstPart) task.prefix = std::move(current.prefix);
  open->tasks.push_back(std::move(task));
  escape = current.escape;
  current.partOpen = true;
  current.parted = true;
}

void PpmSolidPacker::EndPart(bool last) {
  PpmTask& task = open->tasks.back();
  task.lastPart = last;
  if (last && current.switched) lz.ReturnAfterHistory(&task.suffix);
  current.partOpen = false;
  if (open->ppmBytes >= pieceBytes) ClosePiece();
}

// A piece holds the bytes of its PPM entries and of the LZ entries between them; its matches
// reach only into bytes it coded itself (the decoder's window may hold LZ entries' bytes as
// their filters left them).
void PpmSolidPacker::OpenPiece() {
  open.reset(new Piece);
  open->bytes.reserve(pieceBytes);
  open->startEscape = escape;
}

// Packs the piece's entries with a model of their own, the first block with new parameters.
void PpmSolidPacker::PackPiece(const PpmEncoderSettings& settings, Piece* piece) {
  PpmEncoder enc(settings);
  enc.AssumeEscape(piece->startEscape);
  bool ok = true;
  for (size_t i = 0; ok && i < piece->tasks.size(); ++i) {
    const PpmTask& task = piece->tasks[i];
    std::vector<uint8_t>& out = piece->packed[i];
    out = task.prefix;
    const int end = task.lastPart && !task.switched ? PpmEncoder::kEndOfEntry : PpmEncoder::kNextBlock;
    ok = enc.BeginBlock(&out, i == 0, task.firstPart ? task.escape : -1) &&
         enc.Encode(piece->bytes.data(), task.offset, task.offset + task.size) && enc.EndBlock(end);
    out.insert(out.end(), task.suffix.begin(), task.suffix.end());
  }
  piece->ok = ok;
  piece->done.store(true, std::memory_order_release);
}

void PpmSolidPacker::ClosePiece() {
  std::unique_ptr<Piece> piece = std::move(open);
  piece->packed.resize(piece->tasks.size());
  // A piece holds its model, its bytes and their packed form.
  const size_t most = static_cast<size_t>(
      MostSideBySide(threads, (static_cast<size_t>(ppmSettings.memoryMb) << 20) + 2 * pieceBytes));
  if (threads > 1) {
    while (running.size() >= most) CompletePiece(true);
    try {
      piece->worker = std::thread(PackPiece, std::cref(ppmSettings), piece.get());
    } catch (const std::system_error&) {
      PackPiece(ppmSettings, piece.get());  // no thread to be had: packed here
    }
  } else {
    PackPiece(ppmSettings, piece.get());
  }
  running.push_back(std::move(piece));
}

// Takes the oldest piece's entries when it is done (with `wait`: once it is). False when there
// is none or it is still being packed.
bool PpmSolidPacker::CompletePiece(bool wait) {
  if (running.empty()) return false;
  Piece& piece = *running.front();
  if (!wait && !piece.done.load(std::memory_order_acquire)) return false;
  if (piece.worker.joinable()) piece.worker.join();
  for (size_t i = 0; i < piece.tasks.size(); ++i) {
    Pending& entry = pending[piece.tasks[i].entry - firstPending];
    entry.data.insert(entry.data.end(), piece.packed[i].begin(), piece.packed[i].end());
    entry.ready = piece.tasks[i].lastPart;
  }
  if (!piece.ok) failed = true;
  running.pop_front();
  return true;
}

// Sends the packed data that has come, in order: the entries that are complete and what there
// is of the first that is not (never the end of the entry being taken).
void PpmSolidPacker::SendReady() {
  while (CompletePiece(false)) {
  }
  while (!pending.empty()) {
    Pending& front = pending.front();
    if (!front.data.empty()) {
      output->WritePacked(front.data.data(), front.data.size());
      front.data.clear();
    }
    if (!front.ready || (current.open && firstPending == entryCount)) return;
    output->EndPacked();
    pending.pop_front();
    ++firstPending;
  }
}

bool PpmSolidPacker::Finish() {
  if (lzStarted) lz.Flush();
  if (open) ClosePiece();
  while (CompletePiece(true)) {
  }
  SendReady();
  return !failed && pending.empty();
}
