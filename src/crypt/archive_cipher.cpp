/*
 * Derives AES-128 keys and IVs from passwords by iterated SHA-1, caches recent derivations, and
 * runs the CBC cipher for one item at a time. Each Setup call goes through SetupFromPassword,
 * which gets key and IV from DeriveKeyCached and passes them to SetupWithKey; that fills the round
 * keys for the chosen direction and resets the chain to the IV. The cache is four process-wide
 * slots, filled round robin and wiped at exit. DecryptInPlace and EncryptInPlace then carry the
 * chain across calls until the next setup.
 */
#include "crypt/archive_cipher.h"

#include <cstdlib>
#include <cstring>

#include "crypt/secure_wipe.h"
#include "crypt/sha1.h"
#include "platform/text.h"

namespace zol {
namespace {

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr uint32_t kDeriveRounds = 0x40;  // fuzz builds: keys differ, inputs run fast
#else
constexpr uint32_t kDeriveRounds = 0x40000;
#endif
// The IV gets 16 bytes, one every kIvStep rounds: every 16384 rounds with 0x40000, every 4 with
// 0x40.
constexpr uint32_t kIvStep = kDeriveRounds / 16;
constexpr size_t kMaxPasswordChars = kPasswordBufferSize - 1;

// One cached derivation; the slot is wiped before it is filled, so zero bytes follow the password,
// and EntryMatches relies on that terminator.
struct DerivedKeyEntry {
  uint8_t key[16];
  uint8_t iv[16];
  char password[kPasswordBufferSize];
  uint8_t hasSalt;
  uint8_t salt[8];
  uint8_t preserveInput;
};

DerivedKeyEntry derivedKeyCache[4];
// Next slot to overwrite, wrapping after 4, so a fifth distinct derivation replaces the oldest
// one.
unsigned derivedKeyNext = 0;
bool cacheWipeRegistered = false;

void WipeCacheAtExit() { WipeDerivedKeyCache(); }

// Length of the password as the program holds it: at most 127 bytes.
size_t PasswordLength(const char* password) {
  size_t n = 0;
  while (n < kMaxPasswordChars && password[n]) n++;
  return n;
}

// The password as UTF-16 in the ANSI code page, at most 127 units; returns
// the number of units.
size_t PasswordToWide(const char* password, uint16_t wide[kPasswordBufferSize]) {
  char narrow[kPasswordBufferSize];
  WideChar converted[kPasswordBufferSize];
  size_t n = PasswordLength(password);
  // Copying at most 127 bytes into a terminated buffer keeps the conversion from reading past the
  // cut point of a longer password.
  memcpy(narrow, password, n);
  narrow[n] = 0;
  converted[0] = 0;
  NarrowToWide(narrow, converted, kPasswordBufferSize);  // always terminated, cut to fit
  converted[kPasswordBufferSize - 1] = 0;
  size_t units = 0;
  // Stops at 127 units or the first zero, so wide always keeps room for its terminator.
  for (; units < kMaxPasswordChars && converted[units]; units++) wide[units] = uint16_t(converted[units]);
  wide[units] = 0;
  wide[kPasswordBufferSize - 1] = 0;
  WipeSecret(narrow, sizeof(narrow));
  WipeSecret(converted, sizeof(converted));
  return units;
}

bool EntryMatches(const DerivedKeyEntry& e, const char* password, const uint8_t* salt, bool preserveInput) {
  size_t n = PasswordLength(password);
  // Prefix compare plus terminator: a cached "abc" checked against "ab" matches the two bytes but
  // fails on e.password[2].
  if (memcmp(e.password, password, n) != 0 || e.password[n] != 0) return false;
  // Salted and unsalted derivations are kept apart, so the salt's presence must match as well as
  // its bytes.
  if ((e.hasSalt != 0) != (salt != nullptr)) return false;
  if (salt && memcmp(e.salt, salt, 8) != 0) return false;
  return (e.preserveInput != 0) == preserveInput;
}

}  // namespace

void DeriveKey(const char* password, const uint8_t* salt, bool preserveInput, uint8_t key[16], uint8_t iv[16]) {
  uint16_t wide[kPasswordBufferSize];
  size_t chars = PasswordToWide(password, wide);
  uint8_t raw[2 * kMaxPasswordChars + 8];
  size_t length = 0;
  // Each UTF-16 unit goes in low byte first, followed by the 8 salt bytes; a 10-unit password with
  // salt hashes 28 bytes per round.
  for (size_t i = 0; i < chars; i++) {
    raw[length++] = uint8_t(wide[i]);
    raw[length++] = uint8_t(wide[i] >> 8);
  }
  if (salt) {
    memcpy(raw + length, salt, 8);
    length += 8;
  }

  Sha1Context ctx;
  uint32_t digest[5];
  Sha1Init(ctx);
  for (uint32_t i = 0; i < kDeriveRounds; i++) {
    // With preserveInput clear this may rewrite parts of `raw`, and the next
    // round hashes the rewritten bytes.
    Sha1Update(ctx, raw, length, preserveInput);
    // Round number as three bytes, low first; the largest, 0x3FFFF, needs 18 bits.
    uint8_t counter[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
    Sha1Update(ctx, counter, 3, preserveInput);
    // Finishing a copy leaves the running hash untouched; the low byte of its fifth word becomes
    // IV byte i / kIvStep, from 0 to 15.
    if (i % kIvStep == 0) {
      Sha1Context copy = ctx;
      Sha1Final(copy, digest, preserveInput);
      iv[i / kIvStep] = uint8_t(digest[4]);
    }
  }
  Sha1Final(ctx, digest, preserveInput);
  // Key bytes come from digest words 0 to 3, each low byte first: a word 0 of 0x11223344 gives 44
  // 33 22 11.
  for (int k = 0; k < 4; k++)
    for (int m = 0; m < 4; m++) key[4 * k + m] = uint8_t(digest[k] >> (8 * m));

  WipeSecret(wide, sizeof(wide));
  WipeSecret(raw, sizeof(raw));
  WipeSecret(digest, sizeof(digest));
  WipeSecret(&ctx, sizeof(ctx));
}

void DeriveKeyCached(const char* password, const uint8_t* salt, bool preserveInput, uint8_t key[16],
                     uint8_t iv[16]) {
  // A hit needs the same password, the same salt presence and bytes, and the same flag; it copies
  // key and IV without hashing.
  int hit = FindDerivedKeyEntry(password, salt, preserveInput);
  if (hit >= 0) {
    memcpy(key, derivedKeyCache[hit].key, 16);
    memcpy(iv, derivedKeyCache[hit].iv, 16);
    return;
  }
  DeriveKey(password, salt, preserveInput, key, iv);
  if (!cacheWipeRegistered) {
    cacheWipeRegistered = true;
    atexit(WipeCacheAtExit);
  }
  DerivedKeyEntry& e = derivedKeyCache[derivedKeyNext];
  // Wiping the whole slot zeroes every byte after the new password, which gives the terminator
  // EntryMatches checks.
  WipeSecret(&e, sizeof(e));
  memcpy(e.password, password, PasswordLength(password));
  e.hasSalt = salt != nullptr;
  if (salt) memcpy(e.salt, salt, 8);
  e.preserveInput = preserveInput;
  memcpy(e.key, key, 16);
  memcpy(e.iv, iv, 16);
  derivedKeyNext = (derivedKeyNext + 1) % 4;
}

int FindDerivedKeyEntry(const char* password, const uint8_t* salt, bool preserveInput) {
  if (!password || !password[0]) return -1;  // never stored
  for (int i = 0; i < 4; i++)
    if (EntryMatches(derivedKeyCache[i], password, salt, preserveInput)) return i;
  return -1;
}

void WipeDerivedKeyCache() {
  WipeSecret(derivedKeyCache, sizeof(derivedKeyCache));
  derivedKeyNext = 0;
}

ArchiveCipher::ArchiveCipher() {
  BuildAesTables();
  // A defined state until the first setup: zero key and IV, decrypting.
  uint8_t zero[16] = {};
  SetupWithKey(zero, zero, false);
}

ArchiveCipher::~ArchiveCipher() {
  WipeSecret(chain_, sizeof(chain_));
  WipeSecret(&roundKeys_, sizeof(roundKeys_));
  WipeSecret(key_, sizeof(key_));
  WipeSecret(iv_, sizeof(iv_));
}

bool ArchiveCipher::SetupDecryption(int version, const char* password, const uint8_t* salt, bool preserveInput) {
  // Below version 29 the cipher is left as it was and false is returned.
  if (version < kMinEncryptedFileVersion) return false;
  return SetupFromPassword(password, salt, preserveInput, false);
}

bool ArchiveCipher::SetupHeaderDecryption(const char* password, const uint8_t* salt, bool preserveInput) {
  return SetupFromPassword(password, salt, preserveInput, false);
}

bool ArchiveCipher::SetupEncryption(const char* password, const uint8_t* salt, bool preserveInput) {
  return SetupFromPassword(password, salt, preserveInput, true);
}

bool ArchiveCipher::SetupFromPassword(const char* password, const uint8_t* salt, bool preserveInput,
                                      bool encrypt) {
  // For a null or empty password nothing is derived, and the previous setup stays in effect.
  if (!password || !password[0]) return false;
  uint8_t key[16], iv[16];
  DeriveKeyCached(password, salt, preserveInput, key, iv);
  SetupWithKey(key, iv, encrypt);
  WipeSecret(key, sizeof(key));
  WipeSecret(iv, sizeof(iv));
  return true;
}

void ArchiveCipher::SetupWithKey(const uint8_t key[16], const uint8_t iv[16], bool encrypt) {
  encrypt_ = encrypt;
  memcpy(key_, key, 16);
  memcpy(iv_, iv, 16);
  // Restarting the chain at the IV lets one cipher be set up again for the next item.
  memcpy(chain_, iv, 16);
  if (encrypt) {
    AesExpandKey(key, roundKeys_);
  } else {
    // The decryption schedule is built from the forward one, and that temporary copy is wiped once
    // it has been converted.
    AesRoundKeys forward;
    AesExpandKey(key, forward);
    AesMakeDecryptKeys(forward, roundKeys_);
    WipeSecret(&forward, sizeof(forward));
  }
}

ptrdiff_t ArchiveCipher::DecryptInPlace(uint8_t* data, ptrdiff_t length) {
  if (!data || length <= 0 || encrypt_) return 0;
  // Whole blocks only: a length of 40 runs 2 blocks, returns 32 and leaves the last 8 bytes
  // unchanged, and the chain moves past those 2 blocks only.
  size_t blocks = size_t(length) / 16;
  AesCbcDecrypt(roundKeys_, chain_, data, blocks);
  return ptrdiff_t(blocks * 16);
}

ptrdiff_t ArchiveCipher::EncryptInPlace(uint8_t* data, ptrdiff_t length) {
  if (!data || length <= 0 || !encrypt_) return 0;
  size_t blocks = size_t(length) / 16;
  AesCbcEncrypt(roundKeys_, chain_, data, blocks);
  return ptrdiff_t(blocks * 16);
}

}  // namespace zol
