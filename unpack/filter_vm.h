// FilterVM: the small machine that runs the filter programs carried in packed data, the
// bit reader those programs (and filter records) are read with, and the prepared program.
// Memory is 0x40000 bytes (plus 4 of slack) with every address masked to 18 bits; a run stops
// after 25,000,000 steps. The seven standard programs, and ours, run natively (std_filters.h).
#ifndef KEX_UNPACK_FILTER_VM_H
#define KEX_UNPACK_FILTER_VM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "unpack/std_filters.h"

constexpr uint32_t kVmMemSize = 0x40000;           // addressable bytes
constexpr uint32_t kVmMemMask = kVmMemSize - 1;     // every address is taken AND this
constexpr uint32_t kVmMemSlack = 4;                 // a 32-bit access at 0x3FFFF stays inside
constexpr uint32_t kVmGlobalAddr = 0x3C000;         // global area: parameters and results
constexpr uint32_t kVmGlobalSize = 0x2000;          // 8,192 bytes: fixed part, global, static data
constexpr uint32_t kVmFixedGlobalSize = 0x40;       // the fixed part of the global area
constexpr uint32_t kVmMaxKeptGlobal = kVmGlobalSize - kVmFixedGlobalSize;  // 8,128
constexpr uint32_t kVmCodeBufferSize = 0x8000;      // a program or record is read from 32 KB
constexpr int32_t kVmStepLimit = 25000000;          // commands per run before it is stopped
constexpr uint32_t kVmStackTop = kVmMemSize;        // start value of R7

// Offsets in the fixed part of the global area (32-bit little-endian values).
constexpr uint32_t kVmGlobalBlockLength = 0x1C;     // in: block length; out: output length
constexpr uint32_t kVmGlobalBlockStart = 0x20;      // out: output start
constexpr uint32_t kVmGlobalWrittenLow = 0x24;      // in: bytes of the entry written so far
constexpr uint32_t kVmGlobalWrittenHigh = 0x28;
constexpr uint32_t kVmGlobalExecCount = 0x2C;       // in: earlier runs of this filter
constexpr uint32_t kVmGlobalKeepSize = 0x30;        // out: global bytes after 64 to keep
static_assert(kVmGlobalAddr + kVmGlobalSize <= kVmMemSize, "global area inside memory");
static_assert(kVmFixedGlobalSize + kVmMaxKeptGlobal == kVmGlobalSize, "8,128 kept bytes");

// MSB-first bit reader over a private copy of at most 32,768 bytes. Reads past the copied bytes
// see zeros, so a short or hostile program or record can never read outside the buffer.
class VmBitReader {
 public:
  // Copies min(size, 32,768) bytes and starts at bit 0 of byte 0.
  void Init(const uint8_t* bytes, size_t size);
  // The next 16 bits: bytes inPos, inPos+1, inPos+2 as a 24-bit big-endian number shifted
  // right by 8 - inBitPos, masked to 16 bits.
  uint32_t PeekBits16() const;
  void SkipBits(uint32_t count);
  // Reads `count` bits (1 to 16).
  uint32_t ReadBits(uint32_t count);
  uint32_t InPos() const { return inPos; }
  uint32_t InBitPos() const { return inBitPos; }
  // Number of bytes copied in by Init (at most 32,768).
  uint32_t Size() const { return size; }

 private:
  // 3 bytes of zero slack: PeekBits16 reads inPos + 2 at the last valid byte.
  uint8_t buffer[kVmCodeBufferSize + 3] = {};
  uint32_t size = 0;      // valid bytes in `buffer`
  uint32_t inPos = 0;     // byte position of the next bit; may pass `size` (reads then see 0)
  uint32_t inBitPos = 0;  // bit within buffer[inPos], 0 = most significant, always 0 to 7
};

// Reads one number in the machine's variable-length form (4, 8, 16 or 32 bits, or -256..-1).
uint32_t ReadVmNumber(VmBitReader& reader);

enum class FilterOperandKind : uint8_t { kNone, kRegister, kImmediate, kMemory };

struct FilterOperand {
  FilterOperandKind kind = FilterOperandKind::kNone;
  uint32_t data = 0;   // register number, immediate value (a store changes it), or 0
  uint32_t base = 0;   // displacement of a memory operand
  int8_t reg = -1;     // register of a register or register-based memory operand, else -1
};

struct FilterCommand {
  uint8_t opcode = 0;      // 0 to 39 as decoded, 40 = run a native filter (op1.data)
  bool byteMode = false;   // operands are 8 bits wide
  FilterOperand op1;
  FilterOperand op2;
};

// Opcodes that the tests, the assembler and the interpreter name.
enum FilterOpcode : uint8_t {
  kOpMov, kOpCmp, kOpAdd, kOpSub, kOpJz, kOpJnz, kOpInc, kOpDec, kOpJmp, kOpXor, kOpAnd,
  kOpOr, kOpTest, kOpJs, kOpJns, kOpJb, kOpJbe, kOpJa, kOpJae, kOpPush, kOpPop, kOpCall,
  kOpRet, kOpNot, kOpShl, kOpShr, kOpSar, kOpNeg, kOpPusha, kOpPopa, kOpPushf, kOpPopf,
  kOpMovzx, kOpMovsx, kOpXchg, kOpMul, kOpDiv, kOpAdc, kOpSbb, kOpPrint, kOpStandard,
  kOpCount
};
static_assert(kOpStandard == 40 && kOpRet == 22, "opcode numbers are part of the format");

// Shape of each opcode: operand count, whether a byte-mode bit follows, whether its single
// operand is a jump target (immediates are then turned into command indexes).
struct FilterOpcodeInfo {
  uint8_t operands;
  bool byteModeAllowed;
  bool isJump;
};
const FilterOpcodeInfo& OpcodeInfo(uint32_t opcode);

// One filter's prepared program and the parameters and results of one application of it.
struct FilterProgram {
  std::vector<FilterCommand> commands;                  // the prepared program
  std::vector<FilterCommand>* sharedCommands = nullptr; // run instead of `commands` when set
  int32_t commandCount = 0;             // commands to run, including the final RET
  std::vector<uint8_t> globalData;      // contents for the global area, 64 bytes or more
  std::vector<uint8_t> staticData;      // constant data carried in the code
  uint32_t initRegs[7] = {};            // start values of R0 to R6
  uint8_t* filteredData = nullptr;      // output block after a run (points into the VM memory)
  uint32_t filteredSize = 0;            // length of the output block after a run
};

// Flag bits of the machine.
constexpr uint32_t kVmFlagCarry = 0x1;
constexpr uint32_t kVmFlagZero = 0x2;
constexpr uint32_t kVmFlagSign = 0x80000000u;

class FilterVM {
 public:
  FilterVM() = default;
  FilterVM(const FilterVM&) = delete;
  FilterVM& operator=(const FilterVM&) = delete;

  // Allocates the zero-filled memory if it is not there yet. False when out of memory.
  bool Init();
  bool HasMemory() const { return mem != nullptr; }
  // The memory (kVmMemSize + kVmMemSlack bytes), null before Init.
  uint8_t* Memory() { return mem.get(); }

  // Turns `size` code bytes into `program`'s commands and static data and sets commandCount.
  // A program whose checksum byte is wrong becomes a single RET. When `recognize` is set, the
  // standard programs (and ours) become one command that runs the native routine.
  void PrepareProgram(const uint8_t* code, size_t size, FilterProgram& program,
                      bool recognize = true);
  // Runs `program` over the current memory and sets filteredData, filteredSize and globalData.
  // False when the memory could not be allocated or the run failed (step limit); a failed
  // program has its first command turned into RET.
  bool RunProgram(FilterProgram& program);
  // Copies min(size, 0x40000 - pos) bytes to mem + pos when pos is inside memory and the
  // bytes are not already there (the ranges may overlap). Needs Init.
  void LoadMemory(uint32_t pos, const uint8_t* bytes, uint32_t size);
  // Runs the native routine `filter` over the memory with the current registers.
  void RunStandard(uint32_t filter);

  // State after a run, for tests: registers R0 to R7 and the flag word.
  const uint32_t* Registers() const { return regs; }
  uint32_t Flags() const { return flags; }
  // Lowers the step limit (tests and the fuzz harness; decoding always uses kVmStepLimit).
  void SetStepLimit(int32_t limit) { stepLimit = limit > 0 ? limit : 1; }
  int32_t StepLimit() const { return stepLimit; }
  // Steps the last run counted (at most the limit plus the commands between two transfers).
  uint32_t LastRunSteps() const { return lastRunSteps; }

 private:
  bool ExecuteCommands(FilterCommand* cmds, int32_t commandCount);
  uint8_t* OperandPlace(FilterOperand& op);
  void DecodeOperand(FilterOperand& op, bool byteMode);

  std::unique_ptr<uint8_t[]> mem;  // kVmMemSize + kVmMemSlack bytes once allocated
  uint32_t regs[8] = {};           // R0 to R7; R7 is the stack pointer
  uint32_t flags = 0;              // kVmFlagCarry | kVmFlagZero | kVmFlagSign, or POPF's word
  int32_t stepLimit = kVmStepLimit;  // start value of the step counter of every run
  uint32_t lastRunSteps = 0;       // stepLimit minus the counter when the last run ended
  VmBitReader codeReader;          // reads the program being prepared
};

#endif
