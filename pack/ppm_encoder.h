// PpmEncoder: writes PPM blocks of the packed stream: the block header (order, memory, escape
// symbol), the bytes coded with PpmModel over a RangeEncoder, escapes of the escape symbol, the
// match escapes 4 and 5 for long repeats, and the end codes (next block, end of entry).
#ifndef KEX_PACK_PPM_ENCODER_H
#define KEX_PACK_PPM_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pack/ppm_range_encoder.h"
#include "unpack/ppm_model.h"

struct PpmEncoderSettings {
  int order = 6;          // 2 to 64; rounded down to one a header can carry (NearestOrder)
  int memoryMb = 16;      // 1 to 256
  bool useMatches = true; // code long runs and long repeats with the match escapes
};

class PpmEncoder {
 public:
  // The codes after the escape symbol.
  static constexpr int kNextBlock = 0;   // another block header follows
  static constexpr int kLiteral = 1;     // the escape symbol itself as a literal
  static constexpr int kEndOfEntry = 2;  // the entry's data ends
  static constexpr int kMatch = 4;       // distance (3 symbols) and length follow
  static constexpr int kRun = 5;         // a repeat of the previous byte, length follows
  static constexpr int kDefaultEscape = 2;  // the decoder's escape symbol after a reset

  explicit PpmEncoder(const PpmEncoderSettings& settings);
  // The largest order at or below `order` that a block header can carry: 2..16, 19..64 in
  // steps of 3.
  static int NearestOrder(int order);
  // The byte of `data` that occurs least often (ties: the lowest): the cheapest escape symbol.
  static int RarestByte(const uint8_t* data, size_t size);
  // The same for bytes counted a piece at a time: CountBytes adds each piece's to `counts`.
  static void CountBytes(const uint8_t* data, size_t size, uint64_t counts[256]);
  static int RarestOf(const uint64_t counts[256]);

  // Appends a PPM block header to `out` and starts coding into it. `newParameters` restarts the
  // model with the settings' order and memory (always for the first block of a stream); a
  // block without them keeps the model. `escapeSymbol` -1 keeps the current one.
  bool BeginBlock(std::vector<uint8_t>* out, bool newParameters, int escapeSymbol);
  // The escape symbol the decoder holds before this encoder's first block, when blocks of
  // another encoder came before it in the stream (the default after a reset otherwise).
  void AssumeEscape(int symbol) { escape = symbol; }
  // Codes data[start, end); data[0, start) is the stream before it (the same solid stream):
  // matches may refer to the bytes of it that earlier calls coded.
  bool Encode(const uint8_t* data, size_t start, size_t end);
  // The bytes past a position that the search for a repeat there reads.
  static constexpr size_t kLookahead = 260;
  // Encode for bytes that come a piece at a time: codes from *pos on while it is before `stop`
  // (a repeat may take it past `stop`, never past `end`) and leaves *pos where it got to. Coded
  // with `stop` at least kLookahead before `end` (and at `end` after the last piece), the
  // positions come out as Encode(data, start, entry's end) codes them. `start` is SIZE_MAX once
  // the buffer no longer holds the first byte (ShiftWindow).
  bool EncodeUntil(const uint8_t* data, size_t start, size_t* pos, size_t stop, size_t end);
  // The caller moved its buffer's bytes `shift` places towards its start: earlier positions
  // are forgotten by the repeat search (keep the 4 MB before the coding position).
  void ShiftWindow(size_t shift);
  // Codes one repeat of `length` bytes from `distance` back: a run of the previous byte
  // (distance 1, 4 to 259 bytes) or a match (distance 2 to 2^24 + 1, 32 to 287 bytes).
  bool Repeat(size_t distance, size_t length);
  // Writes a filter record (escape, 3, then the record framed in symbols): `flags` gives bits
  // 7 to 3 of the record's first byte; its low 3 bits are set from `size` (1 to 65,535).
  bool WriteFilterRecord(uint8_t flags, const uint8_t* bytes, size_t size);
  // Ends the block with `code` (kNextBlock or kEndOfEntry) and flushes the coder.
  bool EndBlock(int code);

  int EscapeSymbol() const { return escape; }
  // What was coded so far (statistics and tests).
  uint64_t MatchesCoded() const { return matchesCoded; }
  uint64_t RunsCoded() const { return runsCoded; }
  uint64_t EscapedLiterals() const { return escapedLiterals; }
  bool HasModel() const { return model->HasContext(); }

 private:
  bool Symbol(int c) { return model->EncodeSymbol(c) && model->coder.ok; }
  bool Literal(uint8_t c);
  size_t FindMatch(const uint8_t* data, size_t start, size_t pos, size_t end, size_t* distance);

  PpmEncoderSettings settings;
  std::unique_ptr<PpmModel<RangeEncoder>> model;
  std::vector<uint32_t> hashHeads;  // last position + 1 of each 4-byte hash, for matches
  const uint8_t* hashData = nullptr;  // the buffer hashHeads refers to
  int escape = kDefaultEscape;
  bool open = false;  // a block is being coded
  uint64_t matchesCoded = 0, runsCoded = 0, escapedLiterals = 0;
};

#endif
