/*
 * Tests the filter virtual machine on its own: the bit reader's variable-length numbers, program
 * loading (jump targets, check byte, builtin recognition) and how instructions execute. Each
 * program is built with the test assembler and loaded by FilterVM::LoadProgram into a
 * FilterProgram. A FilterVM then runs it, and its memory must be allocated before the run; the
 * Machine helper keeps that order. Results come back from registers or from words the programs
 * store at fixed VM addresses such as 0x1000. Some tests run one FilterProgram twice to show state
 * that the program keeps between runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "unpack/filter_vm.h"
#include "vm_assembler.h"

namespace zol {
namespace {

using namespace testasm;

// Packs '0'/'1' characters into bytes, most significant bit first, skipping any other character so
// that patterns can be grouped with spaces. Four zero bytes follow the rounded-up length, so reads
// past the last given bit see zeros.
std::vector<uint8_t> BitsToBytes(const std::string& bits) {
  std::vector<uint8_t> out((bits.size() + 7) / 8 + 4, 0);
  size_t k = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    // Bit k goes to byte k/8 under the mask 0x80 >> (k % 8): for "01", the second character sets
    // 0x40 in byte 0.
    if (c == '1') out[k / 8] |= uint8_t(0x80 >> (k % 8));
    k++;
  }
  return out;
}

// The cases cover each two-bit prefix. 00 carries 4 bits and 01 carries 8 bits. When those 8 bits
// start with 0000, the 4 bits are consumed and the next 8 are OR'd into 0xFFFFFF00: "0000
// 10110011" gives 0xFFFFFFB3. 10 carries 16 bits and 11 carries 32.
TEST(FilterVm, ReadVmNumberBitPatterns) {
  struct Case {
    const char* bits;
    uint32_t value;
  } cases[] = {
      {"00 1010", 10},
      {"00 0000", 0},
      {"01 0000 10110011", 0xFFFFFFB3u},
      {"01 0000 00000000", 0xFFFFFF00u},
      {"01 0011 0101", 0x35},
      {"01 1111 1111", 0xFF},
      {"10 1000000000000001", 0x8001},
      {"11 0001001000110100 0101011001111000", 0x12345678u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    // A marker after the number shows how many bits it took.
    std::vector<uint8_t> bytes = BitsToBytes(std::string(c.bits) + " 1011 0110");
    VmBitInput in(bytes.data(), bytes.size());
    EXPECT_EQ(FilterVM::ReadVmNumber(in), c.value);
    // The marker 1011 0110 reads as 0xB6 only if the number consumed exactly its own bits, no more
    // and no fewer.
    EXPECT_EQ(in.ReadBits(8), 0xB6u);
  }
}

TEST(FilterVm, NumberWriterRoundTrip) {
  // 0xFFFFFF00 and 0xFFFFFEFF lie at and just below the range that the reader's "01 0000" form can
  // express, so the writer's choice of form is checked at that edge.
  const uint32_t values[] = {0, 15, 16, 255, 256, 0xFFFF, 0x10000, 0xFFFFFEFFu, 0xFFFFFF00u, 0xFFFFFFFFu, 0x12345678u};
  VmBitOutput out;
  for (uint32_t v : values) out.Number(v);
  std::vector<uint8_t> bytes = out.Finish();
  VmBitInput in(bytes.data(), bytes.size());
  for (uint32_t v : values) EXPECT_EQ(FilterVM::ReadVmNumber(in), v);
}

// Targets of 256 and up are absolute after subtracting 256 (300 gives 44). Below 256 they are
// relative to the jump's index: 136..255 lose 264, 16..135 lose 8, 8..15 lose 16 and 0..7 are
// added unchanged. At index 10, 12 becomes 6; at index 150, 140 becomes 26.
TEST(FilterVm, JumpTargetCoding) {
  struct Case {
    uint32_t index, d, target;
  } cases[] = {
      {0, 300, 44}, {10, 5, 15}, {10, 12, 6}, {3, 20, 15}, {0, 200, 0xFFFFFFC0u}, {80, 140, 80 + 140 - 264 + 0u}, {150, 140, 26}, {7, 0, 7},
  };
  for (const Case& c : cases) {
    Assembler a;
    for (uint32_t i = 0; i < c.index; i++) a.Emit(VmNop);
    a.Emit(VmJmp, I(c.d));
    a.Emit(VmCall, R(3));  // a register operand is left as it is
    a.Emit(VmPush, I(c.d));  // push has no target coding
    std::vector<uint8_t> code = a.Finish();
    FilterProgram p;
    FilterVM::LoadProgram(code.data(), uint32_t(code.size()), p);
    ASSERT_GE(p.commandCount, c.index + 4);  // padding bits may form one more harmless command
    EXPECT_EQ(p.commands[c.index].opcode, VmJmp);
    EXPECT_EQ(p.commands[c.index].operand1.value, c.target) << c.index << " " << c.d;
    EXPECT_EQ(p.commands[c.index + 1].operand1.value, 3u);
    EXPECT_EQ(p.commands[c.index + 2].operand1.value, c.d);
    // The loaded list must end in VmRet, even when the padding bits formed an extra command.
    EXPECT_EQ(p.commands.back().opcode, VmRet);
  }
}

// Runs `code` with the given registers and returns the machine.
struct Machine {
  FilterVM vm;
  FilterProgram program;
  // LoadProgram runs after AllocateMemory, so the machine is ready before any Run call.
  explicit Machine(const std::vector<uint8_t>& code) {
    EXPECT_TRUE(vm.AllocateMemory());
    FilterVM::LoadProgram(code.data(), uint32_t(code.size()), program);
  }
  void Run(std::vector<uint32_t> regs = {}) {
    // Only R0..R6 come from initRegisters and are reset on every Run, with missing values set to
    // zero. R7 is left to the VM.
    for (size_t i = 0; i < 7; i++) program.initRegisters[i] = i < regs.size() ? regs[i] : 0;
    vm.Run(program);
  }
  uint32_t Word(uint32_t a) { return VmLoad32(vm.Memory() + a); }
};

TEST(FilterVm, ArithmeticFlags) {
  // Each case first sets the flags with push and popf, then runs one instruction on R0 = a and R1
  // = b. R0 is stored at 0x1000 and the flags, through pushf and pop, at 0x1004. For example, sub
  // 3, 5 stores 0xFFFFFFFE with carry and sign set.
  const uint32_t C = FilterVM::FlagCarry, Z = FilterVM::FlagZero, S = FilterVM::FlagSign;
  struct Case {
    VmOpcode op;
    uint32_t a, b, carryIn, result, flags;
  } cases[] = {
      {VmCmp, 1, 2, 0, 1, C | S},
      {VmCmp, 5, 5, 0, 5, Z},
      {VmCmp, 5, 3, 0, 5, 0},
      {VmAdd, 0xFFFFFFFFu, 1, 0, 0, Z},  // wraps to 0: zero only, no carry
      {VmAdd, 0xFFFFFFFFu, 2, 0, 1, C},
      {VmAdd, 0x7FFFFFFFu, 1, 0, 0x80000000u, S},
      {VmSub, 3, 5, 0, 0xFFFFFFFEu, C | S},
      {VmAdc, 5, 0xFFFFFFFFu, 1, 5, C},  // R = A with carry in
      {VmAdc, 5, 0, 0, 5, 0},
      {VmAdc, 0xFFFFFFFFu, 0, 1, 0, Z},
      {VmSbb, 5, 0xFFFFFFFFu, 1, 5, C},
      {VmSbb, 5, 0, 1, 4, 0},
      {VmSbb, 0, 0, 1, 0xFFFFFFFFu, C | S},
      {VmShl, 0x80000001u, 1, 0, 2, C},
      {VmShl, 0x00000003u, 0, 0, 3, C},  // count 0: carry from bit 0
      {VmShl, 0x40000000u, 2, 0, 0, Z | C},  // zero result, carry from the last bit out
      {VmShr, 3, 1, 0, 1, C},
      {VmShr, 2, 33, 0, 1, 0},  // counts are taken modulo 32
      {VmSar, 0x80000000u, 4, 0, 0xF8000000u, S},
      {VmSar, 0x80000008u, 4, 0, 0xF8000000u, C | S},
      {VmXor, 0xF0F0F0F0u, 0xF0F0F0F0u, 1, 0, Z},
      {VmOr, 0x80000000u, 1, 1, 0x80000001u, S},
      {VmMul, 0x10000, 0x10001, 0, 0x10000, 0xFFFF},  // flags left as they were
      {VmDiv, 100, 7, 0, 14, 0xFFFF},
      {VmDiv, 100, 0, 0, 100, 0xFFFF},  // by zero: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.op) << " " << c.a << " " << c.b);
    Assembler as;
    // Mul and div start from flags 0xFFFF, so an unchanged 0xFFFF afterwards shows that they leave
    // the flags alone; the other instructions start with the case's carry in.
    as.Emit(VmPush, I(c.op == VmMul || c.op == VmDiv ? 0xFFFF : c.carryIn));
    as.Emit(VmPopf);
    as.Emit(c.op, R(0), R(1));
    as.Emit(VmMov, A(0x1000), R(0));
    as.Emit(VmPushf);
    as.Emit(VmPop, A(0x1004));
    Machine m(as.Finish());
    m.Run({c.a, c.b});
    EXPECT_EQ(m.Word(0x1000), c.result);
    EXPECT_EQ(m.Word(0x1004), c.flags);
  }
}

TEST(FilterVm, ByteModeOperands) {
  Assembler as;
  as.Byte(VmInc, R(0));                 // 0x123456FF -> 0x12345600, flags from 0x100
  as.Emit(VmPushf);
  as.Emit(VmPop, A(0x1000));
  as.Byte(VmAdd, R(1), I(0x01));        // 0xAABBCCFF + 1: low byte 0, rest kept
  as.Emit(VmMov, A(0x2000), I(0x11223344));
  as.Byte(VmMov, A(0x2001), I(0x99));   // one byte in memory
  as.Emit(VmMovsx, R(2), A(0x2001));
  as.Emit(VmMovzx, R(3), A(0x2001));
  as.Byte(VmNeg, R(4));                 // 0x00000101 -> low byte 0xFF, flags of 0xFFFFFFFF
  as.Emit(VmPushf);
  as.Emit(VmPop, A(0x1004));
  Machine m(as.Finish());
  m.Run({0x123456FFu, 0xAABBCCFFu, 0, 0, 0x101});
  EXPECT_EQ(m.vm.registers[0], 0x12345600u);
  EXPECT_EQ(m.Word(0x1000), 0u) << "inc of byte 0xFF stores 0 but does not set zero";
  EXPECT_EQ(m.vm.registers[1], 0xAABBCC00u);
  // The byte store at 0x2001 replaces the second-lowest byte of the little-endian word 0x11223344,
  // which gives 0x11229944.
  EXPECT_EQ(m.Word(0x2000), 0x11229944u);
  // Movsx extends the sign of the byte 0x99 to 0xFFFFFF99, while movzx at the next line gives
  // 0x99.
  EXPECT_EQ(m.vm.registers[2], 0xFFFFFF99u);
  EXPECT_EQ(m.vm.registers[3], 0x99u);
  EXPECT_EQ(m.vm.registers[4], 0x000001FFu);
  EXPECT_EQ(m.Word(0x1004), FilterVM::FlagCarry | FilterVM::FlagSign);
}

// The call at 0 goes to 5, and the ret there comes back to 1. Pusha then stores eight words below
// R7, R0 first, and popa at 8 undoes the later change of R1 to 5.
TEST(FilterVm, StackCallAndPushaPopa) {
  Assembler as;
  as.Emit(VmCall, L(5));                 // 0
  as.Emit(VmMov, A(0x1000), R(0));       // 1: after return
  as.Emit(VmPusha);                      // 2
  as.Emit(VmMov, A(0x1008), R(7));       // 3
  as.Emit(VmJmp, L(7));                  // 4
  as.Emit(VmMov, R(0), I(77));           // 5: subroutine
  as.Emit(VmRet);                        // 6
  as.Emit(VmMov, R(1), I(5));            // 7
  as.Emit(VmPopa);                       // 8
  as.Emit(VmMov, A(0x100C), R(1));       // 9
  as.Emit(VmMov, A(0x1010), R(7));       // 10
  Machine m(as.Finish());
  // Seven values fill R0..R6, so the last one goes to R6; R7 keeps the VM's start value 0x40000.
  m.Run({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(m.Word(0x1000), 77u);
  EXPECT_EQ(m.Word(0x1008), 0x40000u - 32);
  EXPECT_EQ(m.Word(0x40000 - 4), 77u);        // R0 pushed first, at R7 - 4
  EXPECT_EQ(m.Word(0x40000 - 32), 0x40000u);  // R7 last
  EXPECT_EQ(m.Word(0x100C), 2u);              // popa restored R1
  EXPECT_EQ(m.Word(0x1010), 0x40000u);        // and R7 from the stored word
}

TEST(FilterVm, RetOnEmptyStackAndJumpBeyondEndSucceed) {
  Assembler as;
  as.Emit(VmJmp, I(200));  // index 2^32 - 64: ends the program
  as.Emit(VmMov, A(0x1000), I(1));
  Machine m(as.Finish());
  m.Run();
  // Neither program reaches its mov. A jump to an index past the end and a ret with nothing pushed
  // both end the run, and the store at 0x1000 never happens.
  EXPECT_EQ(m.Word(0x1000), 0u);
  EXPECT_EQ(m.program.commands[0].opcode, VmJmp) << "a normal end keeps the program";

  Assembler r;
  r.Emit(VmRet);
  r.Emit(VmMov, A(0x1000), I(1));
  Machine m2(r.Finish());
  m2.Run();
  EXPECT_EQ(m2.Word(0x1000), 0u);
}

TEST(FilterVm, BudgetEndsRunawayProgramForGood) {
  Assembler as;
  as.Emit(VmInc, A(0x1000));
  as.Emit(VmJmp, L(0));
  Machine m(as.Finish());
  m.Run();
  // Every taken jump costs 1 and so does the inc: the loop runs about half
  // the budget of 25 000 000 operations.
  EXPECT_EQ(m.Word(0x1000), 12500000u);
  // A program that exceeds the budget has its first command replaced by VmRet, so the second Run
  // stops at once and the counter stays.
  EXPECT_EQ(m.program.commands[0].opcode, VmRet);
  m.Run();
  EXPECT_EQ(m.Word(0x1000), 12500000u) << "the failed program does nothing later";
}

TEST(FilterVm, ImmediateIsWritableTarget) {
  Assembler as;
  // The exchange writes R0 into the immediate held in the program's command. The next run then
  // reads 11 from it instead of 7.
  as.Emit(VmXchg, R(0), I(7));
  as.Emit(VmMov, A(0x1000), R(0));
  Machine m(as.Finish());
  m.Run({11});
  EXPECT_EQ(m.Word(0x1000), 7u);
  m.Run({22});
  EXPECT_EQ(m.Word(0x1000), 11u) << "the second run sees the value written by the first";
}

TEST(FilterVm, MemoryAccessesWrapAndUseSpareBytes) {
  Assembler as;
  as.Emit(VmMov, A(0x3FFFF), I(0x11223344));  // overhang into the spare bytes
  as.Emit(VmMov, R(0), A(0x3FFFF));
  as.Emit(VmMov, R(1), I(0xFFFFFFF0u));
  as.Emit(VmMov, M(1, 0x20), I(0x55));        // 0xFFFFFFF0 + 0x20 -> 0x10
  // With R7 at 2, the push subtracts 4 and gives 0xFFFFFFFE, which is taken modulo the memory
  // size.
  as.Emit(VmMov, R(7), I(2));
  as.Emit(VmPush, I(0xABCDEF01u));            // R7 = -2 -> address 0x3FFFE
  Machine m(as.Finish());
  m.Run();
  EXPECT_EQ(m.vm.registers[0], 0x11223344u);
  EXPECT_EQ(m.Word(0x10), 0x55u);
  // This word covers the last two memory bytes and two spare bytes past 0x40000, read back as one
  // value.
  EXPECT_EQ(m.Word(0x3FFFE), 0xABCDEF01u);
}

TEST(FilterVm, OutputWindow) {
  struct Case {
    uint32_t start, length, wantStart, wantLength;
  } cases[] = {
      {0x100, 0x20, 0x100, 0x20},
      {0x3FFF0, 0x0F, 0x3FFF0, 0x0F},
      {0x3FFF0, 0x10, 0, 0},                 // reaches 0x40000: empty
      {0x40100, 0x20, 0x100, 0x20},          // words are taken modulo the memory
  };
  for (const Case& c : cases) {
    Assembler as;
    // The run reads the output start from the word at 0x3C020 and the length from 0x3C01C. 0x3FFF0
    // plus 0x0F still ends inside memory, but plus 0x10 reaches 0x40000 and gives start 0 with
    // length 0.
    as.Emit(VmMov, A(0x3C020), I(c.start));
    as.Emit(VmMov, A(0x3C01C), I(c.length));
    Machine m(as.Finish());
    m.Run();
    EXPECT_EQ(m.program.outputData, m.vm.Memory() + c.wantStart);
    EXPECT_EQ(m.program.outputSize, c.wantLength);
  }
}

TEST(FilterVm, WrongCheckByteGivesLoneRet) {
  std::vector<uint8_t> code = DeltaProgram();
  // Changing one bit of the check byte makes LoadProgram discard the code: one VmRet is all that
  // is loaded.
  code[0] ^= 1;
  FilterProgram p;
  FilterVM::LoadProgram(code.data(), uint32_t(code.size()), p);
  ASSERT_EQ(p.commandCount, 1u);
  EXPECT_EQ(p.commands[0].opcode, VmRet);
}

TEST(FilterVm, StaticDataFollowsGlobalData) {
  Assembler as({0xDE, 0xAD, 0xBE, 0xEF});
  as.Emit(VmMov, R(0), A(0x3C000 + 0x40));
  Machine m(as.Finish());
  EXPECT_EQ(m.program.staticData.size(), 4u);
  // With 0x40 bytes of global data, the static data starts at 0x3C040. DE AD BE EF is read
  // little-endian as 0xEFBEADDE.
  m.program.globalData.assign(0x40, 0);
  m.Run();
  EXPECT_EQ(m.vm.registers[0], 0xEFBEADDEu);
}

TEST(FilterVm, BuiltinRecognisedByLengthAndCrc) {
  for (const auto& row : kBuiltinFilterTable) {
    const std::vector<uint8_t>& code = StandardFilterCode(row.type);
    ASSERT_EQ(code.size(), row.length);
    // Each standard code must have its table length, be identified as its table type, and load as
    // exactly two commands headed by VmBuiltin with the type as operand.
    EXPECT_EQ(FilterVM::IdentifyBuiltinFilter(code.data(), row.length), row.type);
    FilterProgram p;
    FilterVM::LoadProgram(code.data(), row.length, p);
    ASSERT_EQ(p.commandCount, 2u);
    EXPECT_EQ(p.commands[0].opcode, VmBuiltin);
    EXPECT_EQ(p.commands[0].operand1.value, uint32_t(row.type));
    std::vector<uint8_t> other = code;
    other[5] ^= 0x40;
    other[0] ^= 0x40;  // keep the check byte right: the CRC alone rejects it
    // Same length and a valid check byte, but one changed content bit, is enough for
    // identification to fail.
    EXPECT_EQ(FilterVM::IdentifyBuiltinFilter(other.data(), row.length), FilterNone);
  }
}

}  // namespace
}  // namespace zol
