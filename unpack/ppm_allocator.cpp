// PpmAllocator: free lists per size class, the untouched middle of the units region, merging of
// adjacent free blocks, and the units region growing down into the text region as a last resort.
#include "unpack/ppm_allocator.h"

#include <cstring>

#include "platform/heap.h"
#include "platform/le_bytes.h"

namespace {

constexpr uint16_t kFreeStamp = 0xFFFF;  // marks a free block's first unit while merging

// Copies `units` units between two blocks that do not overlap. Most blocks that move hold a few
// units: a unit at a time in registers, not a call of the library's copy.
void CopyUnits(uint8_t* to, const uint8_t* from, uint32_t units) {
  for (; units; --units, to += PpmAllocator::kUnitSize, from += PpmAllocator::kUnitSize)
    std::memcpy(to, from, PpmAllocator::kUnitSize);
}

}  // namespace

PpmAllocator::PpmAllocator() {
  std::memset(freeHeads, 0, sizeof freeHeads);
  // Class sizes: 1-4 by one, 6-12 by two, 15-24 by three, 28-128 by four.
  int cls = 0;
  uint32_t units = 1;
  for (; cls < 4; ++cls, units += 1) classUnits[cls] = static_cast<uint8_t>(units);
  for (++units; cls < 8; ++cls, units += 2) classUnits[cls] = static_cast<uint8_t>(units);
  for (++units; cls < 12; ++cls, units += 3) classUnits[cls] = static_cast<uint8_t>(units);
  for (++units; cls < kClassCount; ++cls, units += 4) classUnits[cls] = static_cast<uint8_t>(units);
  static_assert(4 + 4 + 4 + (128 - 28) / 4 + 1 == kClassCount, "38 size classes up to 128 units");
  for (uint32_t n = 1, k = 0; n <= kMaxUnits; ++n) {
    if (classUnits[k] < n) ++k;
    unitsClass[n - 1] = static_cast<uint8_t>(k);
  }
}

PpmAllocator::~PpmAllocator() { Close(); }

bool PpmAllocator::Open(uint32_t megabytes) {
  const uint32_t bytes = megabytes << 20;
  if (base && areaBytes == bytes) return true;
  Close();
  const uint32_t end = bytes / kUnitSize * kUnitSize;
  // One unit of slack past areaEnd: a context at areaEnd (the highest the model accepts) is
  // read whole, and the root context at areaBytes - 12 may reach past areaEnd.
  base = static_cast<uint8_t*>(HeapAllocate(end + kUnitSize));
  if (!base) return false;
  HeapAdviseRandomAccess(base, end);
  std::memset(base + end, 0, kUnitSize);
  areaBytes = bytes;
  areaEnd = end;
  return true;
}

void PpmAllocator::Close() {
  HeapRelease(base);
  base = nullptr;
  areaBytes = areaEnd = 0;
  textTop = unitsStart = lowUnit = highUnit = 0;
}

void PpmAllocator::ResetArea() {
  std::memset(freeHeads, 0, sizeof freeHeads);
  nonEmpty = 0;
  mergeCountdown = 0;
  // Units region: seven eighths of the area, a whole number of 7 units (84 bytes) per 96 bytes.
  const uint32_t size2 = 84 * (areaBytes / 8 / kUnitSize);
  const uint32_t size1 = areaBytes - size2;
  textTop = 0;
  unitsStart = lowUnit = size1;
  highUnit = lowUnit + size2;
}

uint32_t PpmAllocator::TakeFree(int cls) {
  const uint32_t block = freeHeads[cls];
  const uint32_t next = Link(block);
  freeHeads[cls] = next;
  if (!next) nonEmpty &= ~(uint64_t{1} << cls);
  return block;
}

void PpmAllocator::PutFree(uint32_t block, int cls) {
  SetLink(block, freeHeads[cls]);
  freeHeads[cls] = block;
  nonEmpty |= uint64_t{1} << cls;
}

uint32_t PpmAllocator::FreeCount(int cls) const {
  uint32_t n = 0;
  for (uint32_t b = freeHeads[cls]; b; b = Link(b)) ++n;
  return n;
}

uint32_t PpmAllocator::TakeContextUnit() {
  if (highUnit != lowUnit) return highUnit -= kUnitSize;
  if (freeHeads[0]) return TakeFree(0);
  return TakeUnitsSlow(0);
}

uint32_t PpmAllocator::TakeUnits(uint32_t n) {
  const int cls = unitsClass[n - 1];
  if (freeHeads[cls]) return TakeFree(cls);
  const uint32_t bytes = kUnitSize * classUnits[cls];
  if (lowUnit + bytes <= highUnit) {
    const uint32_t block = lowUnit;
    lowUnit += bytes;
    return block;
  }
  return TakeUnitsSlow(cls);
}

uint32_t PpmAllocator::TakeUnitsSlow(int cls) {
  if (mergeCountdown == 0) {
    mergeCountdown = 255;
    MergeFreeBlocks();
    if (freeHeads[cls]) return TakeFree(cls);
  }
  // The smallest larger class with a free block (a full area asks here for most blocks).
  const uint64_t larger = nonEmpty & (~uint64_t{1} << cls);
  if (!larger) {
    --mergeCountdown;
    const uint32_t bytes = kUnitSize * classUnits[cls];
    if (unitsStart - textTop > bytes) return unitsStart -= bytes;
    return 0;
  }
  const int i = __builtin_ctzll(larger);
  const uint32_t block = TakeFree(i);
  SplitFree(block, i, cls);
  return block;
}

void PpmAllocator::SplitFree(uint32_t block, int oldClass, int newClass) {
  uint32_t rest = classUnits[oldClass] - classUnits[newClass];
  uint32_t at = block + kUnitSize * classUnits[newClass];
  int cls = unitsClass[rest - 1];
  if (classUnits[cls] != rest) {
    --cls;
    PutFree(at, cls);
    at += kUnitSize * classUnits[cls];
    rest -= classUnits[cls];
  }
  PutFree(at, unitsClass[rest - 1]);
}

uint32_t PpmAllocator::GrowBlock(uint32_t block, uint32_t units) {
  const int oldClass = unitsClass[units - 1];
  if (oldClass == unitsClass[units]) return block;
  const uint32_t grown = TakeUnits(units + 1);
  if (!grown) return 0;
  CopyUnits(base + grown, base + block, units);
  PutFree(block, oldClass);
  return grown;
}

uint32_t PpmAllocator::ShrinkBlock(uint32_t block, uint32_t oldUnits, uint32_t newUnits) {
  const int i0 = unitsClass[oldUnits - 1];
  const int i1 = unitsClass[newUnits - 1];
  if (i0 == i1) return block;
  if (freeHeads[i1]) {
    const uint32_t moved = TakeFree(i1);
    CopyUnits(base + moved, base + block, newUnits);
    PutFree(block, i0);
    return moved;
  }
  SplitFree(block, i0, i1);
  return block;
}

// While merging, a free block's first unit holds: stamp (16 bits), unit count (16 bits), next and
// previous block of a ring (32 bits each). Offset 0 stands for the ring's head, which is never a
// block (the units region lies above the text region's first byte).
void PpmAllocator::MergeFreeBlocks() {
  if (lowUnit != highUnit) StoreLe16(base + lowUnit, 0);
  uint32_t headNext = 0, headPrev = 0;
  auto next = [&](uint32_t b) { return b ? Link(b + 4) : headNext; };
  auto prev = [&](uint32_t b) { return b ? Link(b + 8) : headPrev; };
  auto setNext = [&](uint32_t b, uint32_t v) { b ? SetLink(b + 4, v) : void(headNext = v); };
  auto setPrev = [&](uint32_t b, uint32_t v) { b ? SetLink(b + 8, v) : void(headPrev = v); };
  auto unlink = [&](uint32_t b) {
    const uint32_t n = next(b), p = prev(b);
    setNext(p, n);
    setPrev(n, p);
  };

  for (int cls = 0; cls < kClassCount; ++cls) {
    while (freeHeads[cls]) {
      const uint32_t b = TakeFree(cls);
      const uint32_t first = headNext;
      setNext(b, first);
      setPrev(b, 0);
      setPrev(first, b);
      headNext = b;
      StoreLe16(base + b, kFreeStamp);
      StoreLe16(base + b + 2, classUnits[cls]);
    }
  }

  for (uint32_t b = headNext; b; b = next(b)) {
    for (;;) {
      const uint32_t units = LoadLe16(base + b + 2);
      const uint32_t after = b + kUnitSize * units;
      if (LoadLe16(base + after) != kFreeStamp) break;
      const uint32_t sum = units + LoadLe16(base + after + 2);
      if (sum >= 0x10000) break;
      unlink(after);
      StoreLe16(base + b + 2, static_cast<uint16_t>(sum));
    }
  }

  while (headNext) {
    uint32_t b = headNext;
    unlink(b);
    uint32_t units = LoadLe16(base + b + 2);
    for (; units > kMaxUnits; units -= kMaxUnits, b += kUnitSize * kMaxUnits) PutFree(b, kClassCount - 1);
    int cls = unitsClass[units - 1];
    if (classUnits[cls] != units) {
      --cls;
      const uint32_t k = units - classUnits[cls];  // 1 to 3 units left over
      PutFree(b + kUnitSize * (units - k), static_cast<int>(k) - 1);
    }
    PutFree(b, cls);
  }
}
