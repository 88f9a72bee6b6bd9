// A small assembler for filter bytecode, used by the tests to write genuine
// programs for the filter machine.
#pragma once
#include <cstdint>
#include <vector>

#include "pack/filter_encoder.h"
#include "unpack/filter_vm.h"

namespace zol {
namespace testasm {

struct Op {
  VmOperandKind kind = OperandNone;
  uint32_t value = 0;
  uint32_t base = 0;
  int reg = -1;
};
inline Op R(int r) { return Op{OperandRegister, uint32_t(r), 0, -1}; }
inline Op I(uint32_t v) { return Op{OperandImmediate, v, 0, -1}; }
inline Op M(int r, uint32_t base = 0) { return Op{OperandMemory, 0, base, r}; }
inline Op A(uint32_t base) { return Op{OperandMemory, 0, base, -1}; }
// Jump target: an absolute command index.
inline Op L(uint32_t index) { return I(index + 256); }

class Assembler {
 public:
  explicit Assembler(const std::vector<uint8_t>& staticData = {}) {
    if (staticData.empty()) {
      out_.Bits(0, 1);
    } else {
      out_.Bits(1, 1);
      out_.Number(uint32_t(staticData.size() - 1));
      for (uint8_t b : staticData) out_.Bits(b, 8);
    }
  }
  // Appends one command; returns its index.
  uint32_t Emit(VmOpcode op, Op a = Op(), Op b = Op(), bool byteMode = false) {
    if (op < 8)
      out_.Bits(op, 4);
    else
      out_.Bits(op + 24, 6);
    const VmOpcodeInfo& info = kVmOpcodeInfo[op];
    if (info.byteMode) out_.Bits(byteMode ? 1 : 0, 1);
    if (info.operands > 0) Operand(a, byteMode);
    if (info.operands > 1) Operand(b, byteMode);
    return count_++;
  }
  uint32_t Byte(VmOpcode op, Op a = Op(), Op b = Op()) { return Emit(op, a, b, true); }
  uint32_t Next() const { return count_; }
  // The finished bytecode: check byte, then the bits.
  std::vector<uint8_t> Finish() {
    std::vector<uint8_t> body = out_.Finish();
    uint8_t x = 0;
    for (uint8_t b : body) x ^= b;
    body.insert(body.begin(), x);
    return body;
  }

 private:
  void Operand(const Op& op, bool byteMode) {
    switch (op.kind) {
      case OperandRegister:
        out_.Bits(8 | op.value, 4);
        break;
      case OperandImmediate:
        out_.Bits(0, 2);
        if (byteMode)
          out_.Bits(op.value & 0xFF, 8);
        else
          out_.Number(op.value);
        break;
      case OperandMemory:
        if (op.reg < 0) {
          out_.Bits(7, 4);
          out_.Number(op.base);
        } else if (op.base == 0) {
          out_.Bits(0x10 | uint32_t(op.reg), 6);
        } else {
          out_.Bits(0x30 | uint32_t(op.reg), 7);
          out_.Number(op.base);
        }
        break;
      default:
        break;
    }
  }
  VmBitOutput out_;
  uint32_t count_ = 0;
};

// Interpreted twin of the delta filter: R0 channels, R4 block length.
inline std::vector<uint8_t> DeltaProgram() {
  Assembler a;
  a.Emit(VmMov, A(0x3C020), R(4));       // 0: output at n
  a.Emit(VmCmp, R(4), I(0x1E000));       // 1
  a.Emit(VmJae, L(100));                 // 2: beyond the last command ends
  a.Emit(VmMov, R(1), I(0));             // 3: source position
  a.Emit(VmMov, R(2), I(0));             // 4: channel
  a.Emit(VmMov, R(6), R(4));             // 5
  a.Emit(VmAdd, R(6), R(4));             // 6: end of output = 2n
  a.Emit(VmCmp, R(2), R(0));             // 7: channel loop
  a.Emit(VmJae, L(100));                 // 8
  a.Emit(VmMov, R(5), R(2));             // 9
  a.Emit(VmAdd, R(5), R(4));             // 10: d = n + c
  a.Emit(VmMov, R(3), I(0));             // 11: p
  a.Emit(VmCmp, R(5), R(6));             // 12: inner loop
  a.Emit(VmJae, L(19));                  // 13
  a.Byte(VmSub, R(3), M(1));             // 14: p -= input byte
  a.Byte(VmMov, M(5), R(3));             // 15
  a.Emit(VmInc, R(1));                   // 16
  a.Emit(VmAdd, R(5), R(0));             // 17
  a.Emit(VmJmp, L(12));                  // 18
  a.Emit(VmInc, R(2));                   // 19
  a.Emit(VmJmp, L(7));                   // 20
  return a.Finish();
}

// Interpreted twin of the E8 filter: R4 block length, R6 file offset.
inline std::vector<uint8_t> E8Program() {
  Assembler a;
  a.Emit(VmCmp, R(4), I(0x3C000));       // 0
  a.Emit(VmJae, L(100));                 // 1: beyond the last command ends
  a.Emit(VmMov, R(0), I(0));             // 2: i
  a.Emit(VmMov, R(1), R(0));             // 3: loop
  a.Emit(VmAdd, R(1), I(4));             // 4
  a.Emit(VmCmp, R(1), R(4));             // 5
  a.Emit(VmJae, L(100));                 // 6
  a.Emit(VmMovzx, R(2), M(0));           // 7
  a.Emit(VmInc, R(0));                   // 8
  a.Emit(VmCmp, R(2), I(0xE8));          // 9
  a.Emit(VmJnz, L(3));                   // 10
  a.Emit(VmMov, R(3), R(0));             // 11
  a.Emit(VmAdd, R(3), R(6));             // 12: o
  a.Emit(VmMov, R(5), M(0));             // 13: a
  a.Emit(VmTest, R(5), R(5));            // 14
  a.Emit(VmJs, L(20));                   // 15
  a.Emit(VmCmp, R(5), I(0x1000000));     // 16
  a.Emit(VmJae, L(25));                  // 17
  a.Emit(VmSub, R(5), R(3));             // 18
  a.Emit(VmJmp, L(24));                  // 19
  a.Emit(VmMov, R(1), R(5));             // 20: negative
  a.Emit(VmAdd, R(1), R(3));             // 21
  a.Emit(VmJs, L(25));                   // 22
  a.Emit(VmAdd, R(5), I(0x1000000));     // 23
  a.Emit(VmMov, M(0), R(5));             // 24: store
  a.Emit(VmAdd, R(0), I(4));             // 25: skip
  a.Emit(VmJmp, L(3));                   // 26
  return a.Finish();
}

}  // namespace testasm
}  // namespace zol
