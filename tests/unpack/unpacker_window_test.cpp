// Filter records and their scheduling through the LZ decoder: definitions and reuse, the
// register mask, data blocks, the block start +258, chained filters, ranges that wrap around
// the window or wait for its next turn, the output limit, and rejected records. The filter
// programs are hand-assembled one-instruction programs (the machine appends the RET).
#include <gtest/gtest.h>

#include <memory>

#include "crypt/crc32.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "lz_test_stream.h"
#include "pack/block_writer.h"
#include "pack/filter_asm.h"
#include "run/error_state.h"
#include "support/scratch_dir.h"
#include "unpack/unpacker.h"

namespace lztest {
namespace {

// A number in the machine's variable-length form.
void PutVmNumber(BitWriter& w, uint32_t v) {
  if (v < 16) {
    w.Put(0, 2);   // selector 00: 4 bits
    w.Put(v, 4);
  } else if (v < 256) {
    w.Put(1, 2);   // selector 01: 8 bits, high nibble not zero
    w.Put(v, 8);
  } else if (v < 0x10000) {
    w.Put(2, 2);   // selector 10: 16 bits
    w.Put(v, 16);
  } else {
    w.Put(3, 2);   // selector 11: 32 bits
    w.Put(v >> 16, 16);
    w.Put(v & 0xFFFF, 16);
  }
}

// Operands and MOV, the only instruction these programs need.
void PutMemAt(BitWriter& w, uint32_t address) {
  w.Put(7, 4);  // operand: memory at a fixed address (01 1 1)
  PutVmNumber(w, address);
}
void PutMovFromReg(BitWriter& w, uint32_t address, uint32_t reg) {
  w.Put(0, 4);        // opcode 0: MOV
  w.Put(0, 1);        // 32-bit
  PutMemAt(w, address);
  w.Put(8 | reg, 4);  // operand: register
}
void PutMovByte(BitWriter& w, uint32_t address, uint32_t value) {
  w.Put(0, 4);      // opcode 0: MOV
  w.Put(1, 1);      // byte mode
  PutMemAt(w, address);
  w.Put(0, 2);      // operand: immediate, its 8 bits in byte mode
  w.Put(value, 8);
}
void PutMovFromMem(BitWriter& w, uint32_t address, uint32_t from) {
  w.Put(0, 4);  // opcode 0: MOV
  w.Put(0, 1);  // 32-bit
  PutMemAt(w, address);
  PutMemAt(w, from);
}

// A program: the checksum byte (XOR of the others), no static data, then the commands.
template <typename Body>
std::vector<uint8_t> Program(Body body) {
  BitWriter w;
  w.Put(0, 8);  // checksum, filled in below
  w.Put(0, 1);  // no static data
  body(w);
  std::vector<uint8_t> code = w.Bytes();
  for (size_t i = 1; i < code.size(); ++i) code[0] ^= code[i];
  return code;
}

const std::vector<uint8_t> kSetFirst55 = Program([](BitWriter& w) { PutMovByte(w, 0, 0x55); });
const std::vector<uint8_t> kSetSecond66 = Program([](BitWriter& w) { PutMovByte(w, 1, 0x66); });
const std::vector<uint8_t> kStoreR0 = Program([](BitWriter& w) { PutMovFromReg(w, 0, 0); });
const std::vector<uint8_t> kStoreR5 = Program([](BitWriter& w) { PutMovFromReg(w, 0, 5); });
const std::vector<uint8_t> kStoreData = Program([](BitWriter& w) { PutMovFromMem(w, 0, 0x3C040); });
// R6 and the global area's count of bytes written so far, low half then high half.
const std::vector<uint8_t> kStoreWritten = Program([](BitWriter& w) {
  PutMovFromReg(w, 0, 6);
  PutMovFromMem(w, 4, 0x3C024);
  PutMovFromMem(w, 8, 0x3C028);
});
// Keeps 4 bytes of global data for the next run and stores them in the block.
const std::vector<uint8_t> kKeepData = Program([](BitWriter& w) {
  PutMovFromMem(w, 0, 0x3C040);
  PutMovByte(w, 0x3C030, 4);
  PutMovByte(w, 0x3C040, 0x99);
});

struct Record {
  uint32_t flags = 0;          // bits 7..3 of the first byte
  uint32_t number = 0;         // filter number + 1, with bit 7
  uint32_t start = 0;
  uint32_t length = 0;         // with bit 5
  uint32_t regMask = 0;        // with bit 4
  uint32_t regs[7] = {};
  std::vector<uint8_t> code;   // when the record defines a filter
  std::vector<uint8_t> data;   // with bit 3
  uint32_t codeLength = UINT32_MAX;  // sent instead of code.size() when set
  uint32_t dataLength = UINT32_MAX;  // sent instead of data.size() when set
};

std::vector<uint8_t> RecordBody(const Record& r) {
  BitWriter w;
  if (r.flags & 0x80) PutVmNumber(w, r.number);  // filter number + 1
  PutVmNumber(w, r.start);                       // block start
  if (r.flags & 0x20) PutVmNumber(w, r.length);  // block length
  if (r.flags & 0x10) {
    w.Put(r.regMask, 7);  // register mask
    for (int i = 0; i < 7; ++i) {
      if (r.regMask & (1u << i)) PutVmNumber(w, r.regs[i]);
    }
  }
  if (!r.code.empty() || r.codeLength != UINT32_MAX) {
    PutVmNumber(w, r.codeLength != UINT32_MAX ? r.codeLength : static_cast<uint32_t>(r.code.size()));
    w.PutBytes(r.code);
  }
  if (r.flags & 0x08) {
    PutVmNumber(w, r.dataLength != UINT32_MAX ? r.dataLength : static_cast<uint32_t>(r.data.size()));
    w.PutBytes(r.data);
  }
  return w.Bytes();
}

// Symbol 257 and the record's framing: the first byte (flags and size class), the size, the bytes.
void PutRecord(BitWriter& w, const Record& r) {
  std::vector<uint8_t> body = RecordBody(r);
  uint32_t size = static_cast<uint32_t>(body.size());
  w.Put(kSymFilter, 9);  // main: filter record
  if (size >= 1 && size <= 6) {
    w.Put(r.flags | (size - 1), 8);  // first byte: size 1..6 in bits 2..0
  } else if (size >= 7 && size <= 262) {
    w.Put(r.flags | 6, 8);           // first byte: size in the next 8 bits
    w.Put(size - 7, 8);
  } else {
    w.Put(r.flags | 7, 8);           // first byte: size in the next 16 bits
    w.Put(size, 16);
  }
  w.PutBytes(body);
}

void PutEnd(BitWriter& w) {
  w.Put(kSymBlockEnd, 9);  // main: block end
  w.Put(0, 2);             // bits 15, 14: end of data, tables stay
}

std::vector<uint8_t> Letters(size_t n, uint8_t from = 'a') {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(from + i % 26);
  return v;
}

class FilterStream {
 public:
  FilterStream() { PutTableSet(w, UniformLengths()); }
  void Literals(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) w.Put(b, 9);  // main: literal
    plain.insert(plain.end(), bytes.begin(), bytes.end());
  }
  // `count` bytes `byte` in long runs: literal, a 258-byte match at distance 1, repeats of it.
  void Run(size_t count, uint8_t byte = 'r') {
    size_t before = plain.size();
    w.Put(byte, 9);                // main: literal
    w.Put(kSymLongFirst + 27, 9);  // main: long match, length code 27
    w.Put(31, 5);                  // extra: length 258
    w.Put(0, 6);                   // distance slot 0: distance 1
    size_t done = 259;
    for (; done + 258 <= count; done += 258) w.Put(kSymRepeatLast, 9);  // main: repeat last
    plain.resize(before + done, byte);
    while (plain.size() < before + count) Literals({byte});
  }
  void Filter(const Record& r) { PutRecord(w, r); }
  size_t Pos() const { return plain.size(); }
  std::vector<uint8_t> Finish() {
    PutEnd(w);
    return w.Bytes();
  }

  BitWriter w;
  std::vector<uint8_t> plain;  // the decoded bytes before any filter
};

std::vector<uint8_t> DecodeAll(const std::vector<uint8_t>& packed, int64_t expectedSize,
                               int64_t* produced = nullptr) {
  MemoryStream io(packed);
  auto unpacker = std::make_unique<Unpacker>(io);
  EXPECT_TRUE(unpacker->Init());
  unpacker->SetExpectedSize(expectedSize);
  unpacker->Run(29, false);
  if (produced) *produced = unpacker->ProducedSize();
  return io.output;
}

Record Define(uint32_t number, uint32_t start, uint32_t length, const std::vector<uint8_t>& code) {
  Record r;
  r.flags = 0x80 | 0x20;  // filter number, block length
  r.number = number + 1;
  r.start = start;
  r.length = length;
  r.code = code;
  return r;
}

TEST(FilterRecords, DefineAndReuse) {
  FilterStream s;
  Record first;
  first.flags = 0x20;  // no filter number: the stream's first record defines filter 0
  first.start = 10;
  first.length = 8;
  first.code = kStoreR5;  // R5: earlier applications of the filter
  s.Filter(first);
  s.Literals(Letters(40));
  Record reuse;  // no bit 7: lastFilter; no bit 5: the filter's last length
  reuse.start = 4;
  s.Filter(reuse);
  s.Literals(Letters(20, 'A'));
  std::vector<uint8_t> expected = s.plain;
  for (int i = 0; i < 4; ++i) expected[10 + i] = 0;        // first application: R5 = 0
  for (int i = 0; i < 4; ++i) expected[44 + i] = i == 0;   // second: R5 = 1
  EXPECT_EQ(DecodeAll(s.Finish(), 60), expected);
}

TEST(FilterRecords, RegisterMaskDataAndStartPlus258) {
  FilterStream s;
  Record regs = Define(0, 2, 6, kStoreR0);
  regs.flags |= 0x10;    // register mask follows
  regs.regMask = 0x41;   // R0 and R6
  regs.regs[0] = 0xA1B2C3D4;
  regs.regs[6] = 7;
  s.Filter(regs);
  Record data = Define(1, 20, 6, kStoreData);
  data.flags |= 0x08;    // data block follows
  data.data = {0x10, 0x20, 0x30, 0x40, 0x50};
  s.Filter(data);
  Record far = Define(2, 2, 4, kSetFirst55);
  far.flags |= 0x40;     // block start + 258
  s.Filter(far);
  s.Literals(Letters(300));
  std::vector<uint8_t> expected = s.plain;
  const uint8_t r0[] = {0xD4, 0xC3, 0xB2, 0xA1};
  for (int i = 0; i < 4; ++i) expected[2 + i] = r0[i];
  for (int i = 0; i < 4; ++i) expected[20 + i] = data.data[i];
  expected[260] = 0x55;
  EXPECT_EQ(DecodeAll(s.Finish(), 300), expected);
}

// A filter sees the count of bytes written for the entry before its block, in R6 and at 0x24
// of the global area, filter output included.
TEST(FilterRecords, FilterSeesBytesWrittenBeforeItsBlock) {
  FilterStream s;
  s.Filter(Define(0, 100, 12, kSetFirst55));
  s.Filter(Define(1, 1000, 12, kStoreWritten));
  s.Literals(Letters(1100));
  std::vector<uint8_t> expected = s.plain;
  expected[100] = 0x55;
  const uint8_t written[12] = {0xE8, 0x03, 0, 0, 0xE8, 0x03, 0, 0, 0, 0, 0, 0};  // 1000
  for (int i = 0; i < 12; ++i) expected[1000 + i] = written[i];
  EXPECT_EQ(DecodeAll(s.Finish(), 1100), expected);
}

// Data a filter keeps at 0x3C030 passes to its next run through the definition, even when
// another filter's run has overwritten the global area in between.
TEST(FilterRecords, KeptGlobalDataReachesNextRun) {
  FilterStream s;
  Record def = Define(0, 0, 4, kKeepData);
  def.flags |= 0x08;
  def.data = {1, 2, 3, 4};
  s.Filter(def);
  s.Literals(Letters(10));
  Record other = Define(1, 0, 4, kStoreData);
  other.flags |= 0x08;
  other.data = {9, 9, 9, 9};
  s.Filter(other);
  s.Literals(Letters(10));
  Record again;
  again.flags = 0x80;  // filter 0 again, its last length
  again.number = 1;
  s.Filter(again);
  s.Literals(Letters(10));
  std::vector<uint8_t> expected = s.plain;
  const uint8_t firstRun[] = {1, 2, 3, 4};
  const uint8_t otherRun[] = {9, 9, 9, 9};
  const uint8_t secondRun[] = {0x99, 2, 3, 4};  // the first run changed its kept byte
  for (int i = 0; i < 4; ++i) expected[i] = firstRun[i];
  for (int i = 0; i < 4; ++i) expected[10 + i] = otherRun[i];
  for (int i = 0; i < 4; ++i) expected[20 + i] = secondRun[i];
  EXPECT_EQ(DecodeAll(s.Finish(), 30), expected);
}

// Two applications with the same start, the second as long as the first's output, run one
// after the other over the same block, which is written once.
TEST(FilterRecords, ChainedFiltersRunOverTheSameBlock) {
  FilterStream s;
  s.Literals(Letters(5));
  s.Filter(Define(0, 3, 12, kSetFirst55));
  s.Filter(Define(1, 3, 12, kSetSecond66));
  s.Literals(Letters(30));
  std::vector<uint8_t> expected = s.plain;
  expected[8] = 0x55;
  expected[9] = 0x66;
  EXPECT_EQ(DecodeAll(s.Finish(), 35), expected);
}

// A record with filter number 0 drops every definition and pending application first.
TEST(FilterRecords, FilterNumberZeroResetsState) {
  FilterStream s;
  s.Filter(Define(0, 0, 4, kSetFirst55));
  s.Filter(Define(1, 10, 4, kSetFirst55));
  Record reset = Define(0, 20, 4, kSetSecond66);
  reset.number = 0;  // filter number + 1 = 0: reset, then define filter 0 anew
  s.Filter(reset);
  s.Literals(Letters(30));
  std::vector<uint8_t> expected = s.plain;
  expected[21] = 0x66;
  EXPECT_EQ(DecodeAll(s.Finish(), 30), expected);
}

// The bytes a filter writes are not limited to the expected size; the plain bytes after them
// are dropped once the count has passed it.
TEST(FilterRecords, FilterOutputIsNotLimitedByExpectedSize) {
  FilterStream s;
  s.Filter(Define(0, 10, 10, kSetFirst55));
  s.Literals(Letters(40));
  std::vector<uint8_t> expected(s.plain.begin(), s.plain.begin() + 20);
  expected[10] = 0x55;
  int64_t produced = 0;
  EXPECT_EQ(DecodeAll(s.Finish(), 15, &produced), expected);
  EXPECT_EQ(produced, 40);  // the 20 plain bytes after the range are counted, not written
}

// A range across the window's end is assembled from its two parts before the filter runs.
TEST(FilterRecords, WrappingRange) {
  FilterStream s;
  s.Run(kWindowSize - 100);
  s.Literals(Letters(40));  // ends 60 bytes before the window's end
  s.Filter(Define(0, 10, 100, kSetFirst55));  // window 4M-50 to 50
  s.Literals(Letters(200, 'A'));
  std::vector<uint8_t> expected = s.plain;
  expected[kWindowSize - 50] = 0x55;
  std::vector<uint8_t> out = DecodeAll(s.Finish(), static_cast<int64_t>(expected.size()));
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

// A range that starts within the data not yet written waits for the window's next turn: the
// flush that writes the older data skips it, a later one applies it.
TEST(FilterRecords, RangeForTheNextWindowTurn) {
  FilterStream s;
  s.Literals(Letters(100));
  s.Filter(Define(0, kWindowSize - 50, 10, kSetFirst55));  // window position 50, next turn
  s.Run(kWindowSize);
  s.Literals(Letters(60, 'A'));
  std::vector<uint8_t> expected = s.plain;
  expected[kWindowSize + 50] = 0x55;
  std::vector<uint8_t> out = DecodeAll(s.Finish(), static_cast<int64_t>(expected.size()));
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
  EXPECT_EQ(out[50], expected[50]);  // the first turn's bytes are left alone
}

// A rejected record ends the entry and what was decoded before is written. A record refused
// after its application would have been scheduled leaves nothing behind: in the solid
// continuation the range it named passes unfiltered, and the filter numbers are as before it.
TEST(FilterRecords, RejectedRecords) {
  struct Case {
    const char* what;
    Record record;
  };
  std::vector<Case> cases;
  Record tooHigh = Define(2, 100, 4, kSetFirst55);  // no filter exists: number 2 is too high
  cases.push_back({"number too high", tooHigh});
  Record noCode = Define(0, 100, 4, {});
  noCode.codeLength = 0;
  cases.push_back({"code length 0", noCode});
  Record hugeCode = Define(0, 100, 4, {});
  hugeCode.codeLength = 0x10000;
  cases.push_back({"code length 65536", hugeCode});
  Record longCode = Define(0, 100, 4, std::vector<uint8_t>(32766, 0));
  cases.push_back({"code past the reader", longCode});
  Record bigData = Define(0, 100, 4, kSetFirst55);
  bigData.flags |= 0x08;
  bigData.dataLength = 8129;
  cases.push_back({"data length 8129", bigData});
  Record noRoom = Define(0, 100, 4, kSetFirst55);
  noRoom.flags |= 0x08;
  noRoom.data.assign(8128, 7);  // a valid length whose bytes run past the reader
  noRoom.code.resize(30000, 0);
  cases.push_back({"data past the reader", noRoom});

  for (const Case& c : cases) {
    FilterStream s;
    s.Literals(Letters(30));
    s.Filter(c.record);  // would cover bytes 100..103 of the next entry
    std::vector<uint8_t> first = s.Finish();

    // The solid continuation: filter 0 defined over bytes 200..203 of 300.
    BitWriter next;
    PutRecord(next, Define(0, 200, 4, kSetSecond66));
    for (uint8_t b : Letters(300, 'A')) next.Put(b, 9);  // main: literals
    PutEnd(next);

    MemoryStream io(first);
    auto unpacker = std::make_unique<Unpacker>(io);
    ASSERT_TRUE(unpacker->Init());
    unpacker->SetExpectedSize(30);
    unpacker->Run(29, false);
    EXPECT_EQ(io.output, s.plain) << c.what;
    io.output.clear();
    io.SetInput(next.Bytes());
    unpacker->SetExpectedSize(300);
    unpacker->Run(29, true);
    std::vector<uint8_t> expected = Letters(300, 'A');
    expected[201] = 0x66;
    EXPECT_EQ(io.output, expected) << c.what;
  }
}

// A new filter number above 1024 is refused; 1024 itself is the last that may be defined.
TEST(FilterRecords, AtMost1025Definitions) {
  FilterStream s;
  for (uint32_t n = 0; n <= 1024; ++n) s.Filter(Define(n, 0, 0, kSetFirst55));
  s.Literals(Letters(10));
  s.Filter(Define(1025, 0, 4, kSetFirst55));  // rejected: the entry ends here
  s.Literals(Letters(10));
  std::vector<uint8_t> expected(s.plain.begin(), s.plain.begin() + 10);
  EXPECT_EQ(DecodeAll(s.Finish(), 20), expected);
}

// Applications that wait are bounded only by the memory they hold: 9,000 and 100,000 small
// ones (far more than the 8,192 that once ended such a valid stream as damaged) all apply.
TEST(FilterRecords, ManyWaitingApplicationsAllApply) {
  for (uint32_t count : {9000u, 100000u}) {
    SCOPED_TRACE(count);
    FilterStream s;
    s.Filter(Define(0, 0, 2, kSetFirst55));
    Record next;  // filter 0 again over its last length, 2 bytes, 4 bytes further on
    for (uint32_t i = 1; i < count; ++i) {
      next.start = 4 * i;
      s.Filter(next);
    }
    s.Literals(Letters(4 * count));
    std::vector<uint8_t> expected = s.plain;
    for (uint32_t i = 0; i < count; ++i) expected[4 * i] = 0x55;
    std::vector<uint8_t> out = DecodeAll(s.Finish(), static_cast<int64_t>(expected.size()));
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
  }
}

// Applications of a filter with 8,000 bytes of static data each hold a copy of it: past 64 MB
// of them (some 8,100) the stream ends as out of memory, code 8, never as a checksum error.
TEST(FilterRecordsDeathTest, WaitingApplicationsPastTheirMemoryAreOutOfMemory) {
  const std::vector<uint8_t> withStatic = [] {
    BitWriter w;
    w.Put(0, 8);            // checksum, filled in below
    w.Put(1, 1);            // static data follows
    PutVmNumber(w, 7999);   // its length - 1
    for (int i = 0; i < 8000; ++i) w.Put(i & 0xFF, 8);
    PutMovByte(w, 0, 0x55);
    std::vector<uint8_t> code = w.Bytes();
    for (size_t i = 1; i < code.size(); ++i) code[0] ^= code[i];
    return code;
  }();
  FilterStream s;
  s.Filter(Define(0, 0, 2, withStatic));
  Record next;
  for (uint32_t i = 1; i < 9000; ++i) {
    next.start = 4 * i;
    s.Filter(next);
  }
  s.Literals(Letters(4 * 9000));
  const std::vector<uint8_t> packed = s.Finish();
  EXPECT_EXIT(DecodeAll(packed, 4 * 9000), testing::ExitedWithCode(8), "");
}

// An empty range loads nothing into the machine: what the filter sees does not depend on the
// window bytes past its start, which here still hold the first entry's data from the window's
// previous turn. The filter outputs 4 bytes of its memory.
TEST(FilterRecords, EmptyRangeLoadsNothing) {
  const std::vector<uint8_t> kOutput4 = Program([](BitWriter& w) { PutMovByte(w, 0x3C01C, 4); });
  std::vector<std::vector<uint8_t>> outputs;
  for (uint8_t fill : {'r', 's'}) {
    FilterStream first;
    first.Run(kWindowSize + 100, fill);  // the window wraps: its bytes past 110 are `fill`
    BitWriter second;
    PutRecord(second, Define(0, 9, 0, kOutput4));  // at the last of 10 bytes, length 0
    for (int i = 0; i < 10; ++i) second.Put('x', 9);  // main: literal
    PutEnd(second);

    MemoryStream io(first.Finish());
    auto unpacker = std::make_unique<Unpacker>(io);
    ASSERT_TRUE(unpacker->Init());
    unpacker->SetExpectedSize(static_cast<int64_t>(first.plain.size()));
    unpacker->Run(29, false);
    ASSERT_TRUE(io.output == first.plain);
    io.output.clear();
    io.SetInput(second.Bytes());
    unpacker->SetExpectedSize(14);
    unpacker->Run(29, true);
    outputs.push_back(io.output);
  }
  const std::vector<uint8_t> expected = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 0, 0, 0, 0, 'x'};
  EXPECT_EQ(outputs[0], expected);
  EXPECT_EQ(outputs[1], expected);
}

// Many programs that each run to the step limit: the entry's filters share one budget (its
// floor plus 128 steps per decoded byte). Within it every program runs; past it no filter runs
// and the entry stops short, so its checksum fails.
constexpr uint32_t kPrograms = 200;
constexpr int32_t kRunLimit = 1000;  // steps of one run

// An entry of kPrograms distinct programs that loop forever, each over 4 bytes of its own (a
// program stopped by the limit becomes a RET for its later runs, so every one is new).
FilterStream LoopingPrograms() {
  std::vector<uint8_t> loop;
  FilterAssembler a;
  int top = a.NewLabel();
  a.Bind(top);
  a.Jump(kOpJmp, top);  // forever
  EXPECT_TRUE(a.Assemble(&loop));
  FilterStream s;
  for (uint32_t n = 0; n < kPrograms; ++n) s.Filter(Define(n, 4 * n, 4, loop));
  s.Literals(Letters(4 * kPrograms + 50));
  return s;
}

TEST(FilterRecords, StepBudgetPerEntry) {
  struct Case {
    uint64_t floor;
    bool complete;  // every program runs and the entry is decoded to its end
  };
  const Case cases[] = {{1000000, true}, {20000, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floor);
    FilterStream s = LoopingPrograms();
    MemoryStream io(s.Finish());
    auto unpacker = std::make_unique<Unpacker>(io);
    ASSERT_TRUE(unpacker->Init());
    unpacker->SetFilterStepLimit(kRunLimit);
    unpacker->SetFilterStepFloor(c.floor);
    unpacker->SetExpectedSize(static_cast<int64_t>(s.plain.size()));
    unpacker->Run(29, false);
    const uint64_t budget = c.floor + 128 * uint64_t(s.plain.size());
    if (c.complete) {
      EXPECT_EQ(unpacker->FilterSteps(), uint64_t(kPrograms) * kRunLimit);
      EXPECT_EQ(io.output.size(), s.plain.size());
    } else {
      EXPECT_LE(unpacker->FilterSteps(), budget);
      EXPECT_LT(unpacker->FilterSteps(), uint64_t(kPrograms) * kRunLimit);
      EXPECT_LT(io.output.size(), s.plain.size());
    }
  }
}

// Through the extraction driver: an entry past its budget fails its checksum (code 3); within
// it the stopped runs leave their blocks as they were and the entry is intact. The limits are
// lowered for every decoder made, as the fuzz harnesses do.
TEST(FilterRecords, StepBudgetEndsTheEntryAsACrcError) {
  ScratchDir scratch;
  FilterStream s = LoopingPrograms();
  const std::vector<uint8_t> packed = s.Finish();
  BlockWriter w;
  w.WriteMarker();
  w.WriteMainHeader(MainSpec{});
  EntrySpec entry;
  entry.name = "bomb.bin";
  entry.method = 0x33;
  entry.unpackedSize = s.plain.size();
  entry.dataCrc = ~Crc32(0xFFFFFFFF, s.plain.data(), s.plain.size());
  w.WriteEntry(entry, Bytes(packed.begin(), packed.end()));
  w.WriteEnd(EndSpec{});
  const Bytes archive = w.Output();
  const std::string path = scratch.Write("bomb.kex", std::string(archive.begin(), archive.end()));
  for (const auto& c : {std::make_pair(uint64_t(1000000), 0), std::make_pair(uint64_t(20000), 3)}) {
    SCOPED_TRACE(c.first);
    ErrorState::Reset();
    Unpacker::SetDefaultFilterLimits(kRunLimit, c.first);
    {
      ExtractOptions options;
      options.command = 'T';
      options.archiveNames.Append(path.c_str());
      options.fileMasks.Append("*");
      Extractor extractor;
      extractor.Run(options);
    }
    Unpacker::SetDefaultFilterLimits(kVmStepLimit, Unpacker::kFilterStepFloor);
    EXPECT_EQ(ErrorState::ExitCode(), c.second);
  }
  ErrorState::Reset();
}

}  // namespace
}  // namespace lztest
