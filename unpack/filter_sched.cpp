// Filter records and window output: the LZ framing of a filter record, and the flush that
// hands the window's decoded bytes to the stream, limited to the entry's expected size.
#include <cstring>

#include "unpack/unpacker.h"

bool Unpacker::ReadFilterRecord() {
  uint32_t first = ReadBits(8);
  uint32_t size = (first & 7) + 1;
  if (size == 7) {
    size = ReadBits(8) + 7;
  } else if (size == 8) {
    size = ReadBits(16);
  }
  uint8_t bytes[kInputSize];
  for (uint32_t i = 0; i < size; ++i) {
    if (inPos >= inEnd - 1 && !FillInput() && i + 1 < size) return false;
    uint32_t b = ReadBits(8);
    if (i < sizeof(bytes)) bytes[i] = static_cast<uint8_t>(b);
  }
  return ParseFilterRecord(first, bytes, size < sizeof(bytes) ? size : sizeof(bytes));
}

bool Unpacker::ParseFilterRecord(uint32_t first, const uint8_t* bytes, uint32_t size) {
  return false;
}

void Unpacker::ResetFilters() {}

void Unpacker::WriteLimited(const uint8_t* bytes, uint32_t n) {
  if (n == 0 || producedSize >= expectedSize) return;
  int64_t left = expectedSize - producedSize;
  io.WriteUnpacked(bytes, left < n ? static_cast<size_t>(left) : n);
  producedSize += n;
}

void Unpacker::WriteWindowRange(uint32_t start, uint32_t end) {
  if (end < start) {
    WriteLimited(window + start, kWindowSize - start);
    WriteLimited(window, end);
  } else {
    WriteLimited(window + start, end - start);
  }
}

void Unpacker::FlushWindow() {
  NoteWindowUse();
  WriteWindowRange(flushPos, decodePos & kWindowMask);
  flushPos = decodePos & kWindowMask;
}
