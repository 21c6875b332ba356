// A .bmp file becomes a bitmap resource: header, colour table and bits without a gap, whatever
// gap the file leaves before its bits; files that are not bitmaps are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pack/pe_resources.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A file with an info header of `headerSize` bytes, `colors` palette entries of `entrySize`,
// `gap` bytes before the bits, and `bits` bytes of bits (values 0xB0 + i).
Bytes MakeBmp(uint32_t headerSize, uint16_t bitCount, uint32_t colorsUsed, size_t entrySize, size_t colors,
              size_t gap, size_t bits) {
  const size_t table = 14 + headerSize + entrySize * colors;
  Bytes b(table + gap + bits, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put(b, 2, static_cast<uint32_t>(b.size()), 4);
  Put(b, 10, static_cast<uint32_t>(table + gap), 4);
  Put(b, 14, headerSize, 4);
  if (headerSize == 12) {
    Put(b, 18, 4, 2), Put(b, 20, 2, 2), Put(b, 22, 1, 2), Put(b, 24, bitCount, 2);
  } else {
    Put(b, 18, 4, 4), Put(b, 22, 2, 4), Put(b, 26, 1, 2), Put(b, 28, bitCount, 2), Put(b, 46, colorsUsed, 4);
  }
  for (size_t i = 14 + headerSize; i < table; ++i) b[i] = static_cast<uint8_t>(0x40 + i);
  for (size_t i = 0; i < gap; ++i) b[table + i] = 0xEE;
  for (size_t i = 0; i < bits; ++i) b[table + gap + i] = static_cast<uint8_t>(0xB0 + i);
  return b;
}

TEST(BitmapResource, HeaderTableAndBitsWithoutTheFileHeaderOrGap) {
  struct Case {
    const char* what;
    Bytes file;
    size_t tableBytes;  // header + palette in the resource
  };
  const Case cases[] = {
      {"24-bit, no palette", MakeBmp(40, 24, 0, 4, 0, 0, 8), 40},
      {"8-bit, full palette", MakeBmp(40, 8, 0, 4, 256, 0, 8), 40 + 1024},
      {"8-bit, 5 colours used, gap of 6", MakeBmp(40, 8, 5, 4, 5, 6, 8), 40 + 20},
      {"4-bit, v5 header, gap of 2", MakeBmp(124, 4, 0, 4, 16, 2, 8), 124 + 64},
      {"core header, 1-bit", MakeBmp(12, 1, 0, 3, 2, 0, 8), 12 + 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes dib;
    std::string error;
    ASSERT_TRUE(BitmapResourceFromFile(c.file, &dib, &error)) << error;
    Bytes expected(c.file.begin() + 14, c.file.begin() + 14 + c.tableBytes);
    const size_t bitsAt = c.file[10] | c.file[11] << 8;
    expected.insert(expected.end(), c.file.begin() + bitsAt, c.file.end());
    EXPECT_EQ(dib, expected);
    EXPECT_EQ(dib.back(), 0xB7);
  }
}

TEST(BitmapResource, NotABitmapIsRefused) {
  Bytes overlapping = MakeBmp(40, 8, 0, 4, 256, 0, 8);
  Put(overlapping, 10, 14 + 40 + 100, 4);  // bits said to start inside the palette
  Bytes past = MakeBmp(40, 24, 0, 4, 0, 0, 8);
  Put(past, 10, static_cast<uint32_t>(past.size()), 4);
  Bytes tooManyColors = MakeBmp(40, 8, 300, 4, 256, 0, 8);
  Bytes header = MakeBmp(40, 24, 0, 4, 0, 0, 8);
  Put(header, 14, 30, 4);  // neither the core header nor 40 bytes or more
  Bytes cut = MakeBmp(40, 24, 0, 4, 0, 0, 8);
  cut.resize(30);  // the info header cut short
  const Bytes cases[] = {{}, Bytes{'B', 'M', 1, 2, 3}, Bytes(60, 'x'), overlapping, past, tooManyColors, header, cut};
  for (const Bytes& file : cases) {
    Bytes dib;
    std::string error;
    EXPECT_FALSE(BitmapResourceFromFile(file, &dib, &error)) << file.size();
    EXPECT_EQ(error, "not a BMP file");
  }
}

}  // namespace
