// A filter program that is slow by nature: it counts a loop down through
// most of the filter machine's operation budget (24,000,001 of 25,000,000
// operations) and then leaves its block as it was loaded. Every block coded
// with it costs the decoder that much work on any machine, while coding it
// costs nothing; the tests use it for extractions that last long enough to
// be interrupted, however fast the machine.
#pragma once
#include <cstdint>
#include <vector>

#include "../vm_assembler.h"

namespace zol {
namespace testasm {

constexpr uint32_t kSlowFilterLoops = 12000000;
// mov, then dec and jnz per turn (the last jnz falls through).
constexpr int64_t kSlowFilterOperations = 1 + 2 * int64_t(kSlowFilterLoops);

inline std::vector<uint8_t> SlowFilterProgram() {
  Assembler a;
  a.Emit(VmMov, R(0), I(kSlowFilterLoops));  // 0
  a.Emit(VmDec, R(0));                       // 1
  a.Emit(VmJnz, L(1));                       // 2: then the final ret; the output
                                             // words still name the whole block
  return a.Finish();
}

}  // namespace testasm
}  // namespace zol
