// SHA-1 (160-bit digest) with the in-place variant used by the key derivation
// of older archive versions.
//
// preserveInput set: standard SHA-1, the caller's data is never written.
// preserveInput clear: every complete 64-byte run that Sha1Update hashes
// directly from the caller's data (i.e. not through the context buffer) is
// left rewritten by Sha1Transform: afterwards four-byte group s holds the
// message schedule word W(64 + s) of that block as a little-endian word.
// The digest is the standard one in both modes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zol {

struct Sha1Context {
  uint32_t state[5];   // H0..H4
  uint32_t count[2];   // message length in bits, low half first
  uint8_t buffer[64];  // partial block
};

void Sha1Init(Sha1Context& ctx);
// With preserveInput clear `data` may be rewritten (see above).
void Sha1Update(Sha1Context& ctx, uint8_t* data, size_t length, bool preserveInput);
// Standard update for data that must stay untouched.
void Sha1Update(Sha1Context& ctx, const void* data, size_t length);
// Writes H0..H4 to `digest` and clears the context.
void Sha1Final(Sha1Context& ctx, uint32_t digest[5], bool preserveInput);
// The compression function over one 64-byte block.
void Sha1Transform(uint32_t state[5], uint8_t block[64], bool preserveInput);

}  // namespace zol
