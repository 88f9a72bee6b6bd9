// Processor feature tests for the kernels chosen at run time.
#pragma once

namespace zol {

// CPUID leaf 1, ECX.
constexpr unsigned kCpuPclmul = 1u << 1;
constexpr unsigned kCpuSse41 = 1u << 19;
constexpr unsigned kCpuAes = 1u << 25;

// True when CPUID leaf 1 reports every bit of `ecxBits` in ECX (and SSE2).
// Always false on processors other than x86.
bool CpuHasLeaf1Features(unsigned ecxBits);

}  // namespace zol
