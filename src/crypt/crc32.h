// CRC-32 (reflected polynomial 0xEDB88320, least significant bit first).
// Callers start from 0xFFFFFFFF and complement the result themselves.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zol {

// Fills the process-wide table; idempotent. Crc32 fills it on first use too.
void BuildCrc32Table();

// Running update over `length` bytes; neither the input value nor the result
// is complemented. Dispatches to the fastest kernel available.
uint32_t Crc32(uint32_t crc, const void* data, size_t length);

// The kernels behind Crc32, exposed so that tests run each on every machine.
uint32_t Crc32Bytewise(uint32_t crc, const void* data, size_t length);
uint32_t Crc32Slice8(uint32_t crc, const void* data, size_t length);
uint32_t Crc32Clmul(uint32_t crc, const void* data, size_t length);  // needs HasClmul()
bool HasClmul();

// The first table (entry i is the CRC of byte i).
const uint32_t* Crc32Table();

}  // namespace zol
