/*
 * Checks CPUID leaf 1 for all requested ECX bits plus SSE2 in EDX; false off x86 or without leaf
 * 1.
 */
#include "crypt/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace zol {

bool CpuHasLeaf1Features(unsigned ecxBits) {
#if defined(__i386__) || defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (c & ecxBits) == ecxBits && (d & bit_SSE2) != 0;
#else
  (void)ecxBits;
  return false;
#endif
}

}  // namespace zol
