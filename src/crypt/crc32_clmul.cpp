// Carry-less multiplication kernel: placeholder until the folding kernel lands.
#include "crypt/crc32.h"

namespace zol {
bool HasClmul() { return false; }
uint32_t Crc32Clmul(uint32_t crc, const void* data, size_t length) {
  return Crc32Slice8(crc, data, length);
}
}  // namespace zol
