// PpmAllocator: the one memory area of the PPM model, handed out in 12-byte units from 38 size
// classes. Every reference into the area is a 32-bit offset from its start (0 is null). The
// moment the area runs out decides when the model restarts, so each take and release below is
// part of the stream format: sizes, places and list order must not change.
#ifndef KEX_UNPACK_PPM_ALLOCATOR_H
#define KEX_UNPACK_PPM_ALLOCATOR_H

#include <cstdint>

#include "platform/le_bytes.h"

class PpmAllocator {
 public:
  static constexpr uint32_t kUnitSize = 12;   // a context, or two 6-byte states
  static constexpr int kClassCount = 38;      // 4 + 4 + 4 classes below 28 units, 26 from 28 to 128
  static constexpr uint32_t kMaxUnits = 128;  // the largest class: 256 states of the root context

  PpmAllocator();
  ~PpmAllocator();
  PpmAllocator(const PpmAllocator&) = delete;
  PpmAllocator& operator=(const PpmAllocator&) = delete;

  // Opens an area of `megabytes` MB (1 to 256); an area of that size already open is kept as
  // it is. False when the memory cannot be had.
  bool Open(uint32_t megabytes);
  void Close();
  // Lays the area out afresh: text region at the bottom, units region (7/8) above it.
  void ResetArea();

  uint32_t TakeContextUnit();
  uint32_t TakeUnits(uint32_t n);
  uint32_t GrowBlock(uint32_t block, uint32_t units);
  uint32_t ShrinkBlock(uint32_t block, uint32_t oldUnits, uint32_t newUnits);
  void PutFree(uint32_t block, int cls);
  uint32_t TakeFree(int cls);

  bool IsOpen() const { return areaBytes != 0; }
  uint8_t* Base() const { return base; }
  uint32_t UnitsClass(uint32_t n) const { return unitsClass[n - 1]; }
  uint32_t ClassUnits(int cls) const { return classUnits[cls]; }
  // Number of blocks on free list `cls` (tests and diagnostics; walks the list).
  uint32_t FreeCount(int cls) const;

  // Layout, as offsets from the area's start. The model reads and moves textTop directly.
  uint32_t areaBytes = 0;   // requested size in bytes; 0 while no area is open
  uint32_t areaEnd = 0;     // areaBytes / 12 * 12; one zeroed slack unit follows it
  uint32_t textTop = 0;     // next free byte of the text region (grows upward from 0)
  uint32_t unitsStart = 0;  // start of the units region; the text region may grow up to here
  uint32_t lowUnit = 0;     // [lowUnit, highUnit) was never handed out since the last reset
  uint32_t highUnit = 0;

 private:
  uint32_t TakeUnitsSlow(int cls);
  void SplitFree(uint32_t block, int oldClass, int newClass);
  void MergeFreeBlocks();
  uint32_t Link(uint32_t at) const { return LoadLe32(base + at); }
  void SetLink(uint32_t at, uint32_t v) { StoreLe32(base + at, v); }

  uint8_t* base = nullptr;          // the block: areaEnd + 12 bytes
  uint32_t freeHeads[kClassCount];  // first block of each free list; a block's first 4 bytes link on
  uint64_t nonEmpty = 0;            // bit c set exactly while free list c holds a block
  uint8_t mergeCountdown = 0;       // merging runs when this is 0 at a failed request
  uint8_t classUnits[kClassCount];  // units per class: 1,2,3,4,6,8,10,12,15,18,21,24,28..128 step 4
  uint8_t unitsClass[kMaxUnits];    // entry n-1: smallest class holding n units
};

#endif
