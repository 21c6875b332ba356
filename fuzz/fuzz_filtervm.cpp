// Fuzz harness for the filter machine: random programs, parameters and blocks through
// PrepareProgram and RunProgram (twice, as a filter runs once per block). Checks that stay on in
// release builds: the output block lies inside memory, kept global data is bounded, a run ends
// within the step limit, and a failed program is disabled. Input layout: flags byte, R0..R6,
// block length, code length (16 bits), code, then the block loaded at address 0. Flags: bit 0
// native recognition, bit 1 a second run, bits 2-5 all set: the full step limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "unpack/filter_vm.h"

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

uint32_t Take32(const uint8_t*& data, size_t& size) {
  uint32_t v = 0;
  for (int i = 0; i < 4 && size > 0; i++, size--) v |= static_cast<uint32_t>(*data++) << (8 * i);
  return v;
}

// `list` is the command list the run used.
void CheckRun(FilterVM& vm, const FilterProgram& p, const std::vector<FilterCommand>& list,
              bool ok) {
  const uint8_t* mem = vm.Memory();
  Require(p.filteredData >= mem);
  Require(static_cast<size_t>(p.filteredData - mem) + p.filteredSize < kVmMemSize);
  Require(p.globalData.empty() ||
          (p.globalData.size() > kVmFixedGlobalSize && p.globalData.size() <= kVmGlobalSize));
  // The counter is checked at every transfer; between two transfers at most the whole list.
  Require(vm.LastRunSteps() <= static_cast<uint32_t>(vm.StepLimit()) + list.size());
  if (!ok) Require(list[0].opcode == kOpRet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FilterVM vm;
  if (!vm.Init()) return 0;
  const uint8_t flags = size > 0 ? (size--, *data++) : 0;
  // Looping programs would cost 25,000,000 steps each: most inputs run with a lower limit,
  // those with flag bits 2 to 5 all set with the real one.
  vm.SetStepLimit((flags & 0x3C) == 0x3C ? kVmStepLimit : 200000);
  FilterProgram p;
  for (int i = 0; i < 7; i++) p.initRegs[i] = Take32(data, size);
  const uint32_t blockLength = Take32(data, size);
  uint32_t codeSize = 0;
  if (size >= 2) {
    codeSize = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8;
    data += 2;
    size -= 2;
  }
  if (codeSize > size) codeSize = static_cast<uint32_t>(size);
  const uint8_t* code = data;
  data += codeSize;
  size -= codeSize;

  vm.PrepareProgram(code, codeSize, p, (flags & 1) != 0);
  Require(p.commandCount >= 1 && static_cast<size_t>(p.commandCount) == p.commands.size());
  Require(p.commands.back().opcode == kOpRet);

  p.globalData.assign(kVmFixedGlobalSize, 0);
  for (int i = 0; i < 7; i++) memcpy(p.globalData.data() + 4 * i, &p.initRegs[i], 4);
  memcpy(p.globalData.data() + kVmGlobalBlockLength, &blockLength, 4);
  // The block, at most as long as memory; LoadMemory clips it.
  vm.LoadMemory(0, data, static_cast<uint32_t>(size < kVmMemSize ? size : kVmMemSize));

  bool ok = vm.RunProgram(p);
  CheckRun(vm, p, p.commands, ok);
  if (flags & 2) {
    // A second application shares the commands, as pending filters do.
    FilterProgram again;
    again.sharedCommands = &p.commands;
    again.commandCount = p.commandCount;
    again.globalData = p.globalData;
    if (again.globalData.size() < kVmFixedGlobalSize) again.globalData.resize(kVmFixedGlobalSize);
    ok = vm.RunProgram(again);
    CheckRun(vm, again, p.commands, ok);
  }
  return 0;
}
