// Filter records and window output: the LZ framing of a record, its parsing into a filter
// definition and a scheduled application, and the flush that writes the window with the
// pending filters run over their ranges. A record is parsed completely before it changes any
// filter state, so a rejected record leaves nothing half-built behind.
#include <cstring>

#include "platform/le_bytes.h"
#include "run/error_state.h"
#include "unpack/unpacker.h"

namespace {

// A byte that would start within the last 3 bytes of the record reader is refused.
bool ReaderNearEnd(const VmBitReader& reader) { return reader.InPos() >= kVmCodeBufferSize - 3; }

}  // namespace

bool Unpacker::ReadFilterRecord() {
  uint32_t first = ReadBits(8);
  uint32_t size = (first & 7) + 1;
  if (size == 7) {
    size = ReadBits(8) + 7;
  } else if (size == 8) {
    size = ReadBits(16);
  }
  for (uint32_t i = 0; i < size; ++i) {
    if (inPos >= inEnd - 1 && !FillInput() && i + 1 < size) return false;
    uint32_t b = ReadBits(8);
    if (i < kVmCodeBufferSize) recordBytes[i] = static_cast<uint8_t>(b);
  }
  return ParseFilterRecord(first, recordBytes, size < kVmCodeBufferSize ? size : kVmCodeBufferSize);
}

// Block start, block length, nextWindow and the registers of the application `e`.
void Unpacker::ReadFilterParameters(uint32_t first, uint32_t number, bool isNew, FilterEntry& e) {
  VmBitReader& reader = recordReader;
  uint32_t start = ReadVmNumber(reader);
  if (first & 0x40) start += 258;
  uint32_t decoded = decodePos & kWindowMask;
  e.blockStart = (start + decoded) & kWindowMask;
  if (first & 0x20) {
    e.blockLength = ReadVmNumber(reader);
  } else {
    e.blockLength = isNew ? 0 : lastLengths[number];
  }
  e.nextWindow = flushPos != decoded && ((flushPos - decoded) & kWindowMask) <= start;

  uint32_t* regs = e.program.initRegs;
  std::memset(regs, 0, sizeof(e.program.initRegs));
  regs[3] = kVmGlobalAddr;
  regs[4] = e.blockLength;
  regs[5] = e.execCount;
  if (first & 0x10) {
    uint32_t mask = reader.PeekBits16() >> 9;
    reader.SkipBits(7);
    for (int i = 0; i < 7; ++i) {
      if (mask & (1u << i)) regs[i] = ReadVmNumber(reader);
    }
  }
}

// The code of a new filter, into recordCode.
bool Unpacker::ReadFilterCode() {
  VmBitReader& reader = recordReader;
  uint32_t length = ReadVmNumber(reader);
  if (length == 0 || length >= 0x10000) return false;
  recordCode.resize(length);
  for (uint32_t i = 0; i < length; ++i) {
    if (ReaderNearEnd(reader)) return false;
    recordCode[i] = static_cast<uint8_t>(reader.ReadBits(8));
  }
  return true;
}

// The global data of `e`: the fixed 64 bytes, then the record's data block if it has one.
bool Unpacker::ReadFilterData(uint32_t first, FilterEntry& e) {
  std::vector<uint8_t>& global = e.program.globalData;
  global.assign(kVmFixedGlobalSize, 0);
  for (int i = 0; i < 7; ++i) StoreLe32(global.data() + 4 * i, e.program.initRegs[i]);
  StoreLe32(global.data() + kVmGlobalBlockLength, e.blockLength);
  StoreLe32(global.data() + kVmGlobalExecCount, e.execCount);
  if ((first & 0x08) == 0) return true;
  VmBitReader& reader = recordReader;
  if (ReaderNearEnd(reader)) return false;
  uint32_t length = ReadVmNumber(reader);
  if (length > kVmMaxKeptGlobal) return false;
  global.resize(kVmFixedGlobalSize + length);
  for (uint32_t i = 0; i < length; ++i) {
    if (ReaderNearEnd(reader)) return false;
    global[kVmFixedGlobalSize + i] = static_cast<uint8_t>(reader.ReadBits(8));
  }
  return true;
}

// Moves the waiting applications down over the empty places (keeping their order) and puts
// `e` right after them.
void Unpacker::PlacePending(std::unique_ptr<FilterEntry> e) {
  if (pendingUsed == pending.size()) {
    pending.push_back(std::move(e));
  } else {
    size_t used = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
      if (pending[i]) pending[used++] = std::move(pending[i]);
    }
    pending[used] = std::move(e);
  }
  ++pendingUsed;
}

bool Unpacker::ParseFilterRecord(uint32_t first, const uint8_t* bytes, uint32_t size) {
  if (!vm.Init()) ErrorState::OutOfMemory();
  VmBitReader& reader = recordReader;
  reader.Init(bytes, size);

  uint32_t number = lastFilter;
  if (first & 0x80) {
    number = ReadVmNumber(reader);
    if (number == 0) {
      ResetFilters();
    } else {
      --number;
    }
  }
  if (number > filters.size() || number > lastLengths.size()) return false;
  lastFilter = number;
  bool isNew = number == filters.size();
  if (isNew && number > kMaxFilters) return false;

  std::unique_ptr<FilterEntry> e(new (std::nothrow) FilterEntry);
  if (!e) ErrorState::OutOfMemory();
  e->parent = number;
  e->execCount = isNew ? 0 : filters[number]->execCount + 1;
  ReadFilterParameters(first, number, isNew, *e);
  if (isNew && !ReadFilterCode()) return false;
  if (!ReadFilterData(first, *e)) return false;

  // Accepted: only now the filter state changes.
  if (isNew) {
    std::unique_ptr<FilterEntry> d(new (std::nothrow) FilterEntry);
    if (!d) ErrorState::OutOfMemory();
    vm.PrepareProgram(recordCode.data(), recordCode.size(), d->program);
    filters.push_back(std::move(d));
    lastLengths.push_back(0);
  } else {
    ++filters[number]->execCount;
  }
  FilterEntry& definition = *filters[number];
  FilterProgram& shared = definition.program;
  e->program.sharedCommands = shared.sharedCommands ? shared.sharedCommands : &shared.commands;
  e->program.commandCount = shared.commandCount;
  if (!shared.staticData.empty() && shared.staticData.size() < kVmGlobalSize) {
    e->program.staticData = shared.staticData;
  }
  lastLengths[number] = e->blockLength;
  e->memoryCost = sizeof(FilterEntry) + sizeof(e) + e->program.globalData.size() + e->program.staticData.size();
  if (pendingBytes + e->memoryCost > kMaxPendingBytes) ErrorState::OutOfMemory();
  pendingBytes += e->memoryCost;
  PlacePending(std::move(e));
  return true;
}

void Unpacker::ResetFilters() {
  filters.clear();
  pending.clear();
  pendingUsed = 0;
  pendingBytes = 0;
  lastLengths.clear();
  lastFilter = 0;
}

// Bytes past the expected size are counted but not written. They are counted also once the
// count has reached the expected size, so that a stream running on past an entry's end stops
// at the next flush instead of being decoded to its last byte (an empty entry would never stop
// otherwise); the bytes written are the same either way.
void Unpacker::WriteLimited(const uint8_t* bytes, uint32_t n) {
  if (n == 0) return;
  if (producedSize < expectedSize) {
    int64_t left = expectedSize - producedSize;
    io.WriteUnpacked(bytes, left < n ? static_cast<size_t>(left) : n);
  }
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

// Copies the range of `e` to address 0 of the machine, assembling a range that wraps around
// the window's end from its two parts.
void Unpacker::LoadFilterBlock(const FilterEntry& e) {
  // An empty range loads nothing: its start is not below its end, but it wraps around nothing.
  if (e.blockLength == 0) return;
  uint32_t end = (e.blockStart + e.blockLength) & kWindowMask;
  if (e.blockStart < end || end == 0) {
    vm.LoadMemory(0, window + e.blockStart, e.blockLength);
  } else {
    uint32_t head = kWindowSize - e.blockStart;
    vm.LoadMemory(0, window + e.blockStart, head);
    vm.LoadMemory(head, window, end);
  }
}

// Runs one application; the data a filter keeps passes to its next run through the definition.
void Unpacker::RunPending(FilterEntry& e) {
  FilterEntry& d = *filters[e.parent];
  std::vector<uint8_t>& global = e.program.globalData;
  std::vector<uint8_t>& kept = d.program.globalData;
  if (kept.size() > kVmFixedGlobalSize) {
    global.resize(kept.size());
    std::memcpy(global.data() + kVmFixedGlobalSize, kept.data() + kVmFixedGlobalSize,
                kept.size() - kVmFixedGlobalSize);
  }
  e.program.filteredData = nullptr;
  e.program.filteredSize = 0;
  const uint64_t budget = filterStepFloor + kFilterStepsPerByte * entryDecoded;
  if (filterSteps >= budget) filterBudgetSpent = true;
  if (!global.empty() && !filterBudgetSpent) {
    uint64_t written = static_cast<uint64_t>(producedSize);
    e.program.initRegs[6] = static_cast<uint32_t>(written);
    if (global.size() >= kVmFixedGlobalSize) {
      StoreLe32(global.data() + kVmGlobalWrittenLow, static_cast<uint32_t>(written));
      StoreLe32(global.data() + kVmGlobalWrittenHigh, static_cast<uint32_t>(written >> 32));
    }
    // The run's limit is cut to what is left of the budget; a run stopped by that cut spends it.
    const int32_t limit = vm.StepLimit();
    const uint64_t left = budget - filterSteps;
    if (left < uint64_t(limit)) vm.SetStepLimit(int32_t(left));
    vm.RunProgram(e.program);
    vm.SetStepLimit(limit);
    filterSteps += vm.LastRunSteps();
    if (vm.LastRunSteps() >= left) filterBudgetSpent = true;
  }
  if (global.size() > kVmFixedGlobalSize) {
    if (kept.size() < global.size()) kept.resize(global.size());
    std::memcpy(kept.data() + kVmFixedGlobalSize, global.data() + kVmFixedGlobalSize,
                global.size() - kVmFixedGlobalSize);
  } else {
    kept.clear();
  }
}

void Unpacker::FlushWindow() {
  NoteWindowUse();
  const uint32_t decoded = decodePos & kWindowMask;
  uint32_t written = flushPos;
  entryDecoded += (decoded - written) & kWindowMask;
  uint32_t room = (decoded - written) & kWindowMask;
  for (size_t i = 0; i < pending.size(); ++i) {
    FilterEntry* e = pending[i].get();
    if (e == nullptr) continue;
    if (e->nextWindow) {
      e->nextWindow = false;
      continue;
    }
    if (((e->blockStart - written) & kWindowMask) >= room) continue;
    if (written != e->blockStart) {
      WriteWindowRange(written, e->blockStart);
      written = e->blockStart;
      room = (decoded - written) & kWindowMask;
    }
    if (e->blockLength > room) {
      // The range is not complete yet: write up to its start and wait for the rest.
      for (size_t j = i; j < pending.size(); ++j) {
        if (pending[j]) pending[j]->nextWindow = false;
      }
      flushPos = written;
      return;
    }
    const uint32_t blockStart = e->blockStart;
    const uint32_t end = (blockStart + e->blockLength) & kWindowMask;
    LoadFilterBlock(*e);
    RunPending(*e);
    uint8_t* out = e->program.filteredData;
    uint32_t outSize = e->program.filteredSize;
    pendingBytes -= pending[i]->memoryCost;
    pending[i].reset();
    --pendingUsed;
    // Filters chained over the same block: each runs over the output of the one before.
    while (i + 1 < pending.size()) {
      FilterEntry* next = pending[i + 1].get();
      if (next == nullptr || next->blockStart != blockStart || next->blockLength != outSize ||
          next->nextWindow) {
        break;
      }
      vm.LoadMemory(0, out, outSize);
      RunPending(*next);
      out = next->program.filteredData;
      outSize = next->program.filteredSize;
      pendingBytes -= next->memoryCost;
      pending[++i].reset();
      --pendingUsed;
    }
    if (out != nullptr && outSize != 0) io.WriteUnpacked(out, outSize);
    producedSize += outSize;
    written = end;
    room = (decoded - written) & kWindowMask;
  }
  WriteWindowRange(written, decoded);
  flushPos = decoded;
}
