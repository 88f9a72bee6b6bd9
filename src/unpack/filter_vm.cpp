/*
 * Turns filter bytecode into command lists and runs them on a shared 256 KB memory with eight
 * registers and a flags word. AllocateMemory must succeed before LoadMemory or Run do anything.
 * LoadProgram parses a code into `FilterProgram::commands`, or replaces the whole code with one
 * VmBuiltin command when its length and CRC-32 match a table row. Run then loads registers, global
 * and static data, interprets the commands under an operation budget, and reads the output block's
 * position and length back from the global area.
 */
#include "unpack/filter_vm.h"

#include <cstring>
#include <new>

#include "crypt/crc32.h"
#include "unpack/standard_filters.h"

namespace zol {

// Indexed by the decoded opcode 0..39: operand count, whether a byte-mode bit follows the opcode,
// and whether a one-operand immediate is a relatively coded jump target.
const VmOpcodeInfo kVmOpcodeInfo[kVmOpcodeCount] = {
    {2, true, false},  {2, true, false},  {2, true, false},  {2, true, false},    // mov cmp add sub
    {1, false, true},  {1, false, true},  {1, true, false},  {1, true, false},    // jz jnz inc dec
    {1, false, true},  {2, true, false},  {2, true, false},  {2, true, false},    // jmp xor and or
    {2, true, false},  {1, false, true},  {1, false, true},  {1, false, true},    // test js jns jb
    {1, false, true},  {1, false, true},  {1, false, true},  {1, false, false},   // jbe ja jae push
    {1, false, false}, {1, false, true},  {0, false, false}, {1, true, false},    // pop call ret not
    {2, true, false},  {2, true, false},  {2, true, false},  {1, true, false},    // shl shr sar neg
    {0, false, false}, {0, false, false}, {0, false, false}, {0, false, false},   // pusha popa pushf popf
    {2, false, false}, {2, false, false}, {2, true, false},  {2, true, false},    // movzx movsx xchg mul
    {2, true, false},  {2, true, false},  {2, true, false},  {0, false, false},   // div adc sbb nop
};

// Each row gives a code length, its CRC-32 and the native filter. A code is recognised only when
// both the length and the CRC match the same row.
const BuiltinFilterInfo kBuiltinFilterTable[7] = {
    {53, 0xAD576887u, FilterE8},     {57, 0x3CD7E57Eu, FilterE8E9}, {120, 0x3769893Fu, FilterItanium},
    {29, 0x0E06077Du, FilterDelta},  {149, 0x1C2C5DC8u, FilterRgb}, {216, 0xBC85E701u, FilterAudio},
    {40, 0x46B9C560u, FilterUpcase},
};

// Calling this again after success does nothing. The 4 extra bytes let a 32-bit access at the
// highest masked address, 0x3FFFF, read or write its three following bytes inside the buffer.
bool FilterVM::AllocateMemory() {
  if (memory_) return true;
  memory_.reset(new (std::nothrow) uint8_t[kVmMemorySize + 4]);
  if (!memory_) return false;
  std::memset(memory_.get(), 0, kVmMemorySize + 4);
  return true;
}

// The top two bits choose the form. For example, 0x1C00 has tag 00, skips 6 bits and yields 7. Tag
// 01 carries 8 bits, so 0x5400 yields 0x50. When those bits' top nibble is zero, the form spans 14
// bits and the result's upper 24 bits are set. Tag 10 carries 16 bits, and tag 11 carries 32 bits,
// high half first.
uint32_t FilterVM::ReadVmNumber(VmBitInput& reader) {
  uint32_t v = reader.PeekBits16();
  switch (v & 0xC000) {
    case 0:
      reader.SkipBits(6);
      return (v >> 10) & 0xF;
    case 0x4000:
      if (v & 0x3C00) {
        reader.SkipBits(10);
        return (v >> 6) & 0xFF;
      }
      reader.SkipBits(14);
      return 0xFFFFFF00u | ((v >> 2) & 0xFF);
    case 0x8000:
      reader.SkipBits(2);
      return reader.ReadBits(16);
    default: {
      reader.SkipBits(2);
      uint32_t high = reader.ReadBits(16);
      return high << 16 | reader.ReadBits(16);
    }
  }
}

// A leading 1 bit means a register (4 bits in all). Tag 00 means an immediate: 8 raw bits in byte
// mode, otherwise a number. Tag 01 means memory: [reg] in 6 bits, [reg+base] in 7 bits plus a
// number, or [base] in 4 bits plus a number, with `reg` left at -1.
VmOperand FilterVM::ReadOperand(VmBitInput& reader, bool byteMode) {
  VmOperand op;
  uint32_t v = reader.PeekBits16();
  if (v & 0x8000) {
    op.kind = OperandRegister;
    op.value = (v >> 12) & 7;
    reader.SkipBits(4);
  } else if ((v & 0xC000) == 0) {
    op.kind = OperandImmediate;
    if (byteMode) {
      op.value = (v >> 6) & 0xFF;
      reader.SkipBits(10);
    } else {
      reader.SkipBits(2);
      op.value = ReadVmNumber(reader);
    }
  } else {
    op.kind = OperandMemory;
    if ((v & 0x2000) == 0) {
      op.reg = int8_t((v >> 10) & 7);
      reader.SkipBits(6);
    } else if ((v & 0x1000) == 0) {
      op.reg = int8_t((v >> 9) & 7);
      reader.SkipBits(7);
      op.base = ReadVmNumber(reader);
    } else {
      reader.SkipBits(4);
      op.base = ReadVmNumber(reader);
    }
  }
  return op;
}

BuiltinFilter FilterVM::IdentifyBuiltinFilter(const uint8_t* code, uint32_t size) {
  uint32_t crc = ~Crc32(0xFFFFFFFFu, code, size);
  for (const auto& row : kBuiltinFilterTable)
    if (row.crc == crc && row.length == size) return row.type;
  return FilterNone;
}

void FilterVM::LoadProgram(const uint8_t* code, uint32_t size, FilterProgram& program) {
  program.commands.clear();
  program.staticData.clear();
  VmBitInput reader(code, size);
  uint8_t x = 0;
  // The first byte is a check byte: it must equal the XOR of all later bytes, or the program gets
  // only the final ret.
  for (uint32_t i = 1; i < size; i++) x ^= code[i];
  reader.SkipBits(8);
  // Only the bytes the reader holds are parsed; a longer code ends there.
  uint32_t parseSize = size < kVmMaxParseBytes ? size : kVmMaxParseBytes;
  // Testing `size > 0` first keeps `code[0]` from being read for an empty code.
  if (size > 0 && x == code[0]) {
    BuiltinFilter type = IdentifyBuiltinFilter(code, size);
    if (type != FilterNone) {
      VmCommand builtin;
      builtin.opcode = VmBuiltin;
      builtin.operand1.value = type;
      program.commands.push_back(builtin);
      // A zero parse size skips both the static data and the command loop, so a builtin program is
      // just this command plus the final ret.
      parseSize = 0;
    }
    // One flag bit announces static data of number+1 bytes. Reading stops early at the end of the
    // parsed bytes.
    if (parseSize > 0 && reader.ReadBits(1)) {
      uint32_t n = ReadVmNumber(reader) + 1;
      for (uint32_t read = 0; read < n && reader.ReadPos() < parseSize; read++)
        program.staticData.push_back(uint8_t(reader.ReadBits(8)));
    }
    while (reader.ReadPos() < parseSize) {
      VmCommand cmd;
      uint32_t opcode;
      // A 1 bit selects the 6-bit form, whose values 32..63 minus 24 give opcodes 8..39. Otherwise
      // 4 bits give 0..7, so the table index stays below 40.
      if (reader.PeekBits16() & 0x8000)
        opcode = reader.ReadBits(6) - 24;
      else
        opcode = reader.ReadBits(4);
      const VmOpcodeInfo& info = kVmOpcodeInfo[opcode];
      cmd.opcode = uint8_t(opcode);
      if (info.byteMode) cmd.byteMode = reader.ReadBits(1) != 0;
      if (info.operands > 0) cmd.operand1 = ReadOperand(reader, cmd.byteMode);
      if (info.operands > 1) cmd.operand2 = ReadOperand(reader, cmd.byteMode);
      // Jump immediates are coded relative to this command's index. At index 100: d=3 gives 103,
      // d=12 gives 96, d=20 gives 112, d=200 gives 36, and d=300 gives the absolute index 44.
      if (info.operands == 1 && info.target && cmd.operand1.kind == OperandImmediate) {
        uint32_t d = cmd.operand1.value;
        uint32_t index = uint32_t(program.commands.size());
        if (d < 8)
          d = index + d;
        else if (d < 16)
          d = index + d - 16;
        else if (d < 136)
          d = index + d - 8;
        else if (d < 256)
          d = index + d - 264;
        else
          d -= 256;
        cmd.operand1.value = d;
      }
      program.commands.push_back(cmd);
    }
  }
  // A default command is a ret, so every list ends with one, even when the check byte failed.
  // `commandCount` includes it.
  program.commands.push_back(VmCommand());  // the final ret
  program.commandCount = uint32_t(program.commands.size());
}

void FilterVM::LoadMemory(uint32_t position, const uint8_t* data, uint32_t size) {
  // When the source already is the memory at `position`, there is nothing to copy.
  if (!memory_ || !data || size == 0 || position >= kVmMemorySize || data == memory_.get() + position) return;
  // The copy is clamped to the end of memory: position 0x3FF00 with size 0x200 copies 0x100 bytes.
  // memmove tolerates overlapping ranges.
  uint32_t n = size < kVmMemorySize - position ? size : kVmMemorySize - position;
  std::memmove(memory_.get() + position, data, n);
}

void FilterVM::Run(FilterProgram& program) {
  // The output is cleared first, so a run without memory leaves it empty.
  program.outputData = nullptr;
  program.outputSize = 0;
  if (!memory_) return;
  for (int i = 0; i < 7; i++) registers[i] = program.initRegisters[i];
  uint32_t g = uint32_t(program.globalData.size() < kVmGlobalSize ? program.globalData.size() : kVmGlobalSize);
  if (g > 0) std::memcpy(memory_.get() + kVmGlobalAddress, program.globalData.data(), g);
  // Static data follows the global data in the rest of the 0x2000-byte area. With 0x40 bytes of
  // globals, it starts at 0x3C040 and gets 0x1FC0 bytes.
  uint32_t room = kVmGlobalSize - g;
  uint32_t s = uint32_t(program.staticData.size() < room ? program.staticData.size() : room);
  if (s > 0) std::memcpy(memory_.get() + kVmGlobalAddress + g, program.staticData.data(), s);
  // The stack pointer starts at the memory size. A ret seen at that value ends the program.
  registers[7] = kVmMemorySize;
  flags = 0;
  VmCommand* commands = program.sharedCommands ? program.sharedCommands : program.commands.data();
  // When the budget runs out, the first command becomes a ret, so later runs of the same list,
  // including shared commands, end at once.
  if (program.commandCount > 0 && !Interpret(commands, program.commandCount)) commands[0].opcode = VmRet;
  uint32_t p = Word(kVmGlobalAddress + kVmGlobalBlockStart) & kVmMemoryMask;
  uint32_t n = Word(kVmGlobalAddress + kVmGlobalBlockLength) & kVmMemoryMask;
  // A block reaching the memory's end gives no output. For example, p=0x3F000 and n=0x1000 sum to
  // 0x40000, so both become 0.
  if (p + n >= kVmMemorySize) p = n = 0;
  program.outputData = memory_.get() + p;
  program.outputSize = n;
}

// Native filters work on the block at the start of memory. Register 4 always passes the length,
// and the other arguments come from registers 0, 1 or 6 depending on the type.
void FilterVM::RunBuiltinFilter(uint32_t type) {
  uint8_t* mem = memory_.get();
  uint32_t n = registers[4];
  switch (type) {
    case FilterE8:
    case FilterE8E9:
      RunE8Filter(mem, n, registers[6], type == FilterE8E9);
      break;
    case FilterItanium:
      RunItaniumFilter(mem, n, registers[6]);
      break;
    case FilterDelta:
      RunDeltaFilter(mem, n, registers[0]);
      break;
    case FilterRgb:
      RunRgbFilter(mem, n, registers[0], registers[1]);
      break;
    case FilterAudio:
      RunAudioFilter(mem, n, registers[0]);
      break;
    case FilterUpcase:
      RunUpcaseFilter(mem, n);
      break;
    default:
      break;
  }
}

namespace {

// Where an operand reads and writes: a 32-bit cell (register or the
// command's own immediate) or a byte address inside the memory.
struct Target {
  // Exactly one of the two pointers is set.
  uint32_t* cell;
  uint8_t* mem;
};

inline uint32_t Get(const Target& t, bool byteMode) {
  // In byte mode, only the low byte of a cell, or the single memory byte, is read.
  if (t.cell) return byteMode ? (*t.cell & 0xFF) : *t.cell;
  return byteMode ? t.mem[0] : VmLoad32(t.mem);
}

inline void Set(const Target& t, bool byteMode, uint32_t v) {
  if (t.cell) {
    *t.cell = byteMode ? ((*t.cell & ~0xFFu) | (v & 0xFF)) : v;
  } else if (byteMode) {
    t.mem[0] = uint8_t(v);
  } else {
    VmStore32(t.mem, v);
  }
}

// A zero result sets only the zero flag. Otherwise bit 31 of the result is the sign flag. Carry is
// always cleared.
inline uint32_t LogicFlags(uint32_t r) { return r == 0 ? FilterVM::FlagZero : (r & FilterVM::FlagSign); }

inline uint32_t ArithFlags(uint32_t r, bool carry) {
  // A zero result drops the carry: for example, 5 minus 5 leaves only the zero flag.
  return r == 0 ? FilterVM::FlagZero : ((carry ? FilterVM::FlagCarry : 0) | (r & FilterVM::FlagSign));
}

}  // namespace

bool FilterVM::Interpret(VmCommand* commands, uint32_t count) {
  uint8_t* mem = memory_.get();
  uint32_t* r = registers;
  // The budget drops by one per executed command, but it is only checked on taken jumps.
  // Straight-line code always reaches the list's end anyway.
  int64_t budget = operationBudget;
  uint32_t pc = 0;
  auto target = [&](VmOperand& op) -> Target {
    switch (op.kind) {
      case OperandRegister:
        return Target{&r[op.value & 7], nullptr};
      case OperandImmediate:
        // An immediate is a writable cell inside the command itself. A write changes the value
        // that later executions of that command see.
        return Target{&op.value, nullptr};
      case OperandMemory: {
        uint32_t address = op.base + (op.reg >= 0 ? r[op.reg] : 0);
        // Memory addresses wrap into the 256 KB space through the mask.
        return Target{nullptr, mem + (address & kVmMemoryMask)};
      }
      default:
        return Target{&op.value, nullptr};
    }
  };
  for (;;) {
    VmCommand& cmd = commands[pc];
    // Both operands are resolved for every command, even when unused. An absent operand resolves
    // to its own value cell.
    Target a = target(cmd.operand1);
    Target b = target(cmd.operand2);
    bool bm = cmd.byteMode;
    uint32_t next = pc + 1;
    bool jump = false;
    switch (cmd.opcode) {
      case VmMov:
        Set(a, bm, Get(b, bm));
        break;
      case VmCmp: {
        uint32_t x = Get(a, bm), res = x - Get(b, bm);
        // Carry marks a borrow. For example, 3 compared with 5 gives 0xFFFFFFFE, which is above 3,
        // so jb would jump.
        flags = ArithFlags(res, res > x);
        break;
      }
      case VmAdd: {
        uint32_t x = Get(a, bm), res = x + Get(b, bm);
        flags = ArithFlags(res, res < x);
        Set(a, bm, res);
        break;
      }
      case VmSub: {
        uint32_t x = Get(a, bm), res = x - Get(b, bm);
        flags = ArithFlags(res, res > x);
        Set(a, bm, res);
        break;
      }
      case VmJz:
        jump = (flags & FlagZero) != 0;
        break;
      case VmJnz:
        jump = (flags & FlagZero) == 0;
        break;
      case VmInc: {
        uint32_t res = Get(a, bm) + 1;
        Set(a, bm, res);
        flags = LogicFlags(res);
        break;
      }
      case VmDec: {
        uint32_t res = Get(a, bm) - 1;
        Set(a, bm, res);
        flags = LogicFlags(res);
        break;
      }
      case VmJmp:
        jump = true;
        break;
      case VmXor:
      case VmAnd:
      case VmOr:
      case VmTest: {
        uint32_t x = Get(a, bm), y = Get(b, bm);
        uint32_t res = cmd.opcode == VmXor ? x ^ y : cmd.opcode == VmOr ? x | y : x & y;
        flags = LogicFlags(res);
        if (cmd.opcode != VmTest) Set(a, bm, res);
        break;
      }
      case VmJs:
        jump = (flags & FlagSign) != 0;
        break;
      case VmJns:
        jump = (flags & FlagSign) == 0;
        break;
      case VmJb:
        jump = (flags & FlagCarry) != 0;
        break;
      case VmJbe:
        jump = (flags & (FlagCarry | FlagZero)) != 0;
        break;
      case VmJa:
        jump = (flags & (FlagCarry | FlagZero)) == 0;
        break;
      case VmJae:
        jump = (flags & FlagCarry) == 0;
        break;
      case VmPush:
        // The stack grows downward. Each word address is masked, so a wrapped pointer still stays
        // inside memory.
        r[7] -= 4;
        SetWord(r[7], Get(a, false));
        break;
      case VmPop:
        Set(a, false, Word(r[7]));
        r[7] += 4;
        break;
      case VmCall:
        r[7] -= 4;
        SetWord(r[7], next);
        jump = true;
        break;
      case VmRet:
        if (r[7] >= kVmMemorySize) return true;
        next = Word(r[7]);
        r[7] += 4;
        jump = true;
        break;
      case VmNot:
        Set(a, bm, ~Get(a, bm));
        break;
      case VmShl:
      case VmShr:
      case VmSar: {
        uint32_t x = Get(a, bm), y = Get(b, bm);
        uint32_t res;
        bool carry;
        if (cmd.opcode == VmShl) {
          res = x << (y & 31);
          // Carry is the last bit shifted out. For example, 0x80000001 shifted left by 1 gives 2
          // with carry set.
          carry = ((x << ((y - 1) & 31)) & 0x80000000u) != 0;
        } else {
          res = cmd.opcode == VmShr ? x >> (y & 31) : uint32_t(int32_t(x) >> (y & 31));
          carry = ((x >> ((y - 1) & 31)) & 1) != 0;
        }
        flags = LogicFlags(res) | (carry ? FlagCarry : 0);
        Set(a, bm, res);
        break;
      }
      case VmNeg: {
        uint32_t res = 0 - Get(a, bm);
        flags = ArithFlags(res, true);
        Set(a, bm, res);
        break;
      }
      case VmPusha:
        // r[0] is stored just below the old stack pointer and r[7] lowest. Popa reads them back in
        // reverse, so r[7] regains its saved value, which also discards the 32 bytes.
        for (uint32_t i = 0; i < 8; i++) SetWord(r[7] - 4 * (i + 1), r[i]);
        r[7] -= 32;
        break;
      case VmPopa: {
        uint32_t s = r[7];
        for (uint32_t i = 0; i < 8; i++) r[7 - i] = Word(s + 4 * i);
        break;
      }
      case VmPushf:
        r[7] -= 4;
        SetWord(r[7], flags);
        break;
      case VmPopf:
        flags = Word(r[7]);
        r[7] += 4;
        break;
      case VmMovzx:
        Set(a, false, Get(b, true));
        break;
      case VmMovsx:
        Set(a, false, uint32_t(int32_t(int8_t(uint8_t(Get(b, true))))));
        break;
      case VmXchg: {
        uint32_t x = Get(a, bm);
        Set(a, bm, Get(b, bm));
        Set(b, bm, x);
        break;
      }
      case VmMul:
        Set(a, bm, Get(a, bm) * Get(b, bm));
        break;
      case VmDiv: {
        uint32_t y = Get(b, bm);
        // Division by zero leaves the destination unchanged.
        if (y != 0) Set(a, bm, Get(a, bm) / y);
        break;
      }
      case VmAdc: {
        uint32_t c = flags & FlagCarry;
        uint32_t x = Get(a, bm), res = x + Get(b, bm) + c;
        // With an incoming carry, an addend of 0xFFFFFFFF leaves the result equal to x, which
        // still counts as a carry.
        flags = ArithFlags(res, res < x || (res == x && c));
        Set(a, bm, res);
        break;
      }
      case VmSbb: {
        uint32_t c = flags & FlagCarry;
        uint32_t x = Get(a, bm), res = x - Get(b, bm) - c;
        flags = ArithFlags(res, res > x || (res == x && c));
        Set(a, bm, res);
        break;
      }
      case VmBuiltin:
        RunBuiltinFilter(cmd.operand1.value);
        break;
      default:  // nop
        break;
    }
    if (jump) {
      // Jump targets are whole words; `ret` has fetched its target already.
      if (cmd.opcode != VmRet) next = Get(a, false);
      if (next >= count) return true;
      if (--budget <= 0) return false;
    } else {
      budget--;
      if (next >= count) return true;  // cannot happen: the list ends with a ret
    }
    pc = next;
  }
}

}  // namespace zol
