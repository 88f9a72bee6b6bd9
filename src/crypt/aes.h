// AES-128 block kernels in CBC mode (FIPS 197). The round keys are kept as
// 32-bit column words whose value is the little-endian reading of the four
// key bytes, so on x86 the same array is the byte layout the AES
// instructions expect. ArchiveCipher (archive_cipher.h) is the user-facing
// type; this header is the layer below it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zol {

struct AesRoundKeys {
  uint32_t words[44];  // 11 round keys of 4 column words
};

// Builds the S-boxes and lookup tables on first call; idempotent.
void BuildAesTables();

// Encryption round keys from a 16-byte key.
void AesExpandKey(const uint8_t key[16], AesRoundKeys& encrypt);
// Round keys of the equivalent inverse cipher: the encryption keys in reverse
// order with InvMixColumns applied to rounds 1 to 9.
void AesMakeDecryptKeys(const AesRoundKeys& encrypt, AesRoundKeys& decrypt);

// CBC over `blocks` 16-byte blocks in place; `chain` is the previous
// ciphertext block (the IV at first) and is updated for the next call.
void AesCbcEncrypt(const AesRoundKeys& encrypt, uint8_t chain[16], uint8_t* data, size_t blocks);
void AesCbcDecrypt(const AesRoundKeys& decrypt, uint8_t chain[16], uint8_t* data, size_t blocks);

// The kernels behind the two calls above, exposed for tests and benchmarks.
void AesCbcEncryptPortable(const AesRoundKeys& encrypt, uint8_t chain[16], uint8_t* data, size_t blocks);
void AesCbcDecryptPortable(const AesRoundKeys& decrypt, uint8_t chain[16], uint8_t* data, size_t blocks);
bool HasAesNi();  // the processor has the AES instructions (and SSE4.1)
void AesCbcEncryptNi(const AesRoundKeys& encrypt, uint8_t chain[16], uint8_t* data, size_t blocks);  // needs HasAesNi()
void AesCbcDecryptNi(const AesRoundKeys& decrypt, uint8_t chain[16], uint8_t* data, size_t blocks);  // needs HasAesNi()

// Internal switch: when set, AesCbcEncrypt/AesCbcDecrypt use the portable
// kernels even where the AES instructions exist (tests cover both paths).
void ForcePortableAes(bool portableOnly);

}  // namespace zol
