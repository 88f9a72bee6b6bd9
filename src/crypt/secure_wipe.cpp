#include "crypt/secure_wipe.h"

namespace zol {

void WipeSecret(void* data, size_t length) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (length--) *p++ = 0;
#if defined(__GNUC__)
  // The stores above are volatile; the barrier also keeps the caller from
  // moving later reads of the memory in front of them.
  __asm__ __volatile__("" : : "r"(data) : "memory");
#endif
}

}  // namespace zol
