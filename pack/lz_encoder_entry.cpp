// LzEntryEncoder: reads each entry through the builder's source in 256 KB pieces into the LZ
// encoder and reports progress after each piece.
#include "pack/lz_encoder_entry.h"

#include <vector>

#include "archive/block_types.h"

namespace {

constexpr int kReadPiece = 256 << 10;

}  // namespace

LzEntryEncoder::LzEntryEncoder(int level, bool solid, int threads)
    : level(level), solid(solid), threads(threads), encoder(&forward) {}

LzEntryEncoder::~LzEntryEncoder() = default;

bool LzEntryEncoder::Init() {
  LzEncoderOptions options;
  options.level = level;
  options.threads = threads;
  options.deferEntries = Defers();
  return encoder.Init(options);
}

uint16_t LzEntryEncoder::EntryFlags() const { return solid && streamStarted ? EntryFlag::SolidEntry : 0; }

void LzEntryEncoder::Encode(EntrySource& source, PackedSink& sink) {
  forward.sink = &sink;
  encoder.BeginEntry(solid && streamStarted);
  encoder.ExpectEntryBytes(source.expectedSize);
  streamStarted = true;
  std::vector<uint8_t> buffer(kReadPiece);
  for (int got; (got = source.Read(buffer.data(), kReadPiece)) > 0;) {
    encoder.Write(buffer.data(), static_cast<size_t>(got));
    if (progress) progress->EntryProgress(source.name, source.size, source.expectedSize);
  }
  encoder.EndEntry();
  forward.sink = nullptr;
}

bool LzEntryEncoder::PackComment(const Bytes& text, Bytes* packed) {
  LzEncoderOptions options;
  options.level = level;
  return LzCompressBuffer(text.data(), text.size(), options, packed);
}

// Only entries of their own stream can be stored instead: in a solid stream the decoder's state
// must follow every entry.
bool LzEntryEncoder::PreferStored(uint64_t packedSize, uint64_t unpackedSize) const {
  return !solid && packedSize >= unpackedSize;
}
