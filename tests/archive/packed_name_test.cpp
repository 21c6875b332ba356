// PackedNameDecoder on hand-made packed bytes (each action, capacity limits, bytes missing at
// the end) and the writer's encoder against it on generated names.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "archive/block_format.h"
#include "pack/block_writer.h"

namespace {

// Unpacks hand-made and generated names and compares them with the expected UTF-16 text. The
// packed form starts with a shared high byte, followed by flag bytes that each hold four 2-bit
// actions, highest bits first, with their operands behind them. Decode below runs the decoder on a
// buffer filled with '#', so the zero it finds at the returned length must have been written by
// the decoder. The encoder test sends its output through the same helper.
std::u16string Decode(const std::string& oem, const Bytes& packed, size_t capacity = kNameSize) {
  std::vector<wchar_t> out(capacity, L'#');
  PackedNameDecoder decoder;
  size_t n = decoder.Decode(reinterpret_cast<const uint8_t*>(oem.data()), oem.size(), packed.data(), packed.size(),
                            out.data(), capacity);
  EXPECT_EQ(out[n], 0);
  std::u16string s;
  // The cast gives 16-bit units on platforms where wchar_t is wider.
  for (size_t i = 0; i < n; ++i) s += char16_t(out[i]);
  return s;
}

// A run length byte stands for its low 7 bits plus 2, so 0x05 copies 7 units. Its top bit
// announces a correction byte: 0x81 means 3 units, and 'A' (0x41) + 0x20 under the high byte 0x04
// gives U+0461.
TEST(PackedNameDecoder, Actions) {
  struct Case {
    const char* label;
    std::string oem;
    Bytes packed;
    std::u16string want;
  } cases[] = {
      {"action 0: one byte, high byte 0", "", {0x04, 0x00, 'A'}, u"A"},
      {"action 1: byte plus the high byte", "", {0x04, 0x40, 0x10}, u"\u0410"},
      {"action 2: little-endian unit", "", {0x00, 0x80, 0x2D, 0x4E}, u"\u4E2D"},
      {"action 3 with length 0x05 copies 7 OEM bytes", "abcdefghij", {0x00, 0xC0, 0x05}, u"abcdefg"},
      {"action 3 with a correction", "ABC", {0x04, 0xC0, 0x81, 0x20}, u"\u0461\u0462\u0463"},
      {"four actions per flag byte, then a new flag byte", "",
       {0x00, 0x00, 'a', 'b', 'c', 'd', 0x40, 'e'}, u"abcde"},
      {"mixed actions in one flag byte; runs copy from the output position", "abcxy", {0x30, 0x1B, 'A', 0x01, 0xFF, 0x00, 0x00}, u"A\u3001\u00FFxy"},
      {"bytes missing at the end read as zero", "", {0x00, 0x80, 0x41}, u"A"},
      {"only the high byte: nothing", "", {0x12}, u""},
  };
  for (auto& c : cases) EXPECT_EQ(Decode(c.oem, c.packed), c.want) << c.label;
}

TEST(PackedNameDecoder, StopsAtCapacity) {
  // A run of 129 units into a buffer of 5: four units and the terminator.
  EXPECT_EQ(Decode(std::string(200, 'z'), {0x00, 0xC0, 0x7F}, 5), u"zzzz");
  // Single units past the capacity are dropped, the last unit gives way to the terminator.
  EXPECT_EQ(Decode("", {0x00, 0x00, 'a', 'b', 'c', 'd'}, 3), u"ab");
  // A capacity of 1 has room for the terminator alone.
  EXPECT_EQ(Decode("", {0x00, 0x00, 'a'}, 1), u"");
}

TEST(PackedNameEncoder, RoundTripsThroughTheDecoder) {
  unsigned seed = 7013;
  std::mt19937 rng(seed);
  const char16_t alphabet[] = u"abcXYZ019._- \u00E9\u00FC\u0416\u044F\u4E2D\u6587\u3001\uFF01\U0001F600";
  // Leaves out the terminator. The last character takes two units that are picked separately, so
  // unpaired surrogates have to survive the trip too.
  size_t alphabetSize = sizeof alphabet / sizeof alphabet[0] - 1;
  for (int round = 0; round < 300; ++round) {
    std::u16string wide;
    size_t length = 1 + rng() % 300;
    while (wide.size() < length) wide += alphabet[rng() % alphabetSize];
    std::string oem;
    // The narrow name keeps one byte per unit, as runs copy by position. For U+0416 it may hold
    // 0x96, which a correction of 0x80 turns back into the low byte 0x16.
    for (char16_t c : wide) oem += c < 0x80 ? char(c) : (rng() % 2 ? '?' : char(0x80 + (c & 0x7F)));
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    EXPECT_EQ(Decode(oem, EncodePackedName(oem, wide)), wide);
  }
}

}  // namespace
