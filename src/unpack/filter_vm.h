// The filter machine: runs the post-processing programs that a compressed
// stream attaches to blocks of its output. 256 KB of memory, eight 32-bit
// registers, a flags word and 40 instructions; seven well-known programs are
// recognised by length and CRC-32 and run as native code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zol {

constexpr uint32_t kVmMemorySize = 0x40000;
constexpr uint32_t kVmMemoryMask = 0x3FFFF;
constexpr uint32_t kVmGlobalAddress = 0x3C000;
constexpr uint32_t kVmGlobalSize = 0x2000;
constexpr uint32_t kVmFixedGlobalSize = 0x40;
// Offsets inside the global area.
constexpr uint32_t kVmGlobalBlockLength = 0x1C;
constexpr uint32_t kVmGlobalBlockStart = 0x20;
constexpr uint32_t kVmGlobalWrittenLow = 0x24;
constexpr uint32_t kVmGlobalWrittenHigh = 0x28;
constexpr uint32_t kVmGlobalExecCount = 0x2C;
// Bytecode and records are parsed from at most this many bytes.
constexpr uint32_t kVmMaxParseBytes = 32768;

inline uint32_t VmLoad32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void VmStore32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Bit input over a byte array, most significant bit first. Bits beyond the
// array read as zeros, so parsing never leaves the bytes it was given.
class VmBitInput {
 public:
  VmBitInput() = default;
  VmBitInput(const uint8_t* data, size_t size) { Init(data, size); }
  void Init(const uint8_t* data, size_t size) {
    data_ = data;
    size_ = size < kVmMaxParseBytes ? size : kVmMaxParseBytes;
    readPos_ = 0;
    bitPos_ = 0;
  }
  uint32_t PeekBits16() const {
    uint32_t v = uint32_t(ByteAt(readPos_)) << 16 | uint32_t(ByteAt(readPos_ + 1)) << 8 | ByteAt(readPos_ + 2);
    return (v >> (8 - bitPos_)) & 0xFFFF;
  }
  void SkipBits(uint32_t n) {
    readPos_ += (bitPos_ + n) / 8;
    bitPos_ = (bitPos_ + n) & 7;
  }
  uint32_t ReadBits(uint32_t k) {  // 1 <= k <= 16
    uint32_t v = PeekBits16() >> (16 - k);
    SkipBits(k);
    return v;
  }
  size_t ReadPos() const { return readPos_; }

 private:
  uint8_t ByteAt(size_t i) const { return i < size_ ? data_[i] : 0; }
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t readPos_ = 0;
  uint32_t bitPos_ = 0;
};

enum VmOpcode : uint8_t {
  VmMov, VmCmp, VmAdd, VmSub, VmJz, VmJnz, VmInc, VmDec, VmJmp, VmXor,
  VmAnd, VmOr, VmTest, VmJs, VmJns, VmJb, VmJbe, VmJa, VmJae, VmPush,
  VmPop, VmCall, VmRet, VmNot, VmShl, VmShr, VmSar, VmNeg, VmPusha, VmPopa,
  VmPushf, VmPopf, VmMovzx, VmMovsx, VmXchg, VmMul, VmDiv, VmAdc, VmSbb, VmNop,
  VmBuiltin,
};
constexpr int kVmOpcodeCount = 40;  // coded in bytecode: 0..39

enum VmOperandKind : uint8_t { OperandRegister = 0, OperandImmediate = 1, OperandMemory = 2, OperandNone = 3 };

struct VmOperand {
  VmOperandKind kind = OperandNone;
  uint32_t value = 0;  // register number or immediate (an immediate is also a write target)
  uint32_t base = 0;   // constant part of a memory address
  int8_t reg = -1;     // register of a memory address, -1 for none
};

struct VmCommand {
  uint8_t opcode = VmRet;
  bool byteMode = false;
  VmOperand operand1;
  VmOperand operand2;
};

// Operand count, byte-mode bit and jump-target coding of each opcode.
struct VmOpcodeInfo {
  uint8_t operands;
  bool byteMode;
  bool target;
};
extern const VmOpcodeInfo kVmOpcodeInfo[kVmOpcodeCount];

enum BuiltinFilter : uint32_t {
  FilterNone = 0,
  FilterE8 = 1,
  FilterE8E9 = 2,
  FilterItanium = 3,
  FilterRgb = 4,
  FilterAudio = 5,
  FilterDelta = 6,
  FilterUpcase = 7,
};

struct BuiltinFilterInfo {
  uint32_t length;
  uint32_t crc;
  BuiltinFilter type;
};
extern const BuiltinFilterInfo kBuiltinFilterTable[7];

struct FilterProgram {
  std::vector<VmCommand> commands;
  // When set, the commands of the filter code, run instead of `commands`;
  // immediates written by one use are seen by the next.
  VmCommand* sharedCommands = nullptr;
  uint32_t commandCount = 0;
  std::vector<uint8_t> globalData;
  std::vector<uint8_t> staticData;
  uint32_t initRegisters[7] = {};
  const uint8_t* outputData = nullptr;
  uint32_t outputSize = 0;
};

class FilterVM {
 public:
  static constexpr int64_t kOperationBudget = 25000000;

  FilterVM() = default;
  FilterVM(const FilterVM&) = delete;
  FilterVM& operator=(const FilterVM&) = delete;

  // Allocates the memory (0x40000 + 4 bytes, cleared) once; false if that fails.
  bool AllocateMemory();
  bool HasMemory() const { return memory_ != nullptr; }
  uint8_t* Memory() { return memory_.get(); }

  static uint32_t ReadVmNumber(VmBitInput& reader);
  static VmOperand ReadOperand(VmBitInput& reader, bool byteMode);
  static BuiltinFilter IdentifyBuiltinFilter(const uint8_t* code, uint32_t size);
  static void LoadProgram(const uint8_t* code, uint32_t size, FilterProgram& program);

  // Runs the program on the memory contents and sets its output. Without
  // memory the output is empty.
  void Run(FilterProgram& program);
  void LoadMemory(uint32_t position, const uint8_t* data, uint32_t size);

  uint32_t registers[8] = {};
  uint32_t flags = 0;
  // Operations a run may take; lowered only by fuzz targets.
  int64_t operationBudget = kOperationBudget;

  static constexpr uint32_t FlagCarry = 1;
  static constexpr uint32_t FlagZero = 2;
  static constexpr uint32_t FlagSign = 0x80000000u;

 private:
  // True when the program ended normally, false when it ran out of budget.
  bool Interpret(VmCommand* commands, uint32_t count);
  void RunBuiltinFilter(uint32_t type);
  uint32_t Word(uint32_t address) const { return VmLoad32(memory_.get() + (address & kVmMemoryMask)); }
  void SetWord(uint32_t address, uint32_t v) { VmStore32(memory_.get() + (address & kVmMemoryMask), v); }

  std::unique_ptr<uint8_t[]> memory_;
};

}  // namespace zol
