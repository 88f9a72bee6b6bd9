// AES-128 CBC decryption throughput of both kernels beside the crypto
// library's, and the time of one key derivation beside plain SHA-1 over the
// same bytes. Prints a small table with ratios. Usage: bench_crypt [corpus]
// (the corpus directory is not used: the data is random).
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "bench_timing.h"
#include "crypt/aes.h"
#include "crypt/archive_cipher.h"

// Times AES-128 CBC decryption and then encryption of one 32 MiB random buffer three ways: with
// the crypto library, with the table kernel, and with the AES-NI kernel when HasAesNi reports it.
// It then times DeriveKey with each flag value against the library's SHA-1 fed the same update
// sequence. Every body works in place on the shared buffer, so later turns handle bytes that
// earlier turns already changed; only times are compared, never output. Each result is read by its
// body's position in the list passed to BestSecondsInTurns.
int main() {
  using namespace zol;
  const size_t size = 32u << 20;
  std::vector<uint8_t> data(size);
  std::mt19937 rng(1);
  for (auto& b : data) b = uint8_t(rng());
  uint8_t key[16], iv[16];
  for (auto& b : key) b = uint8_t(rng());
  for (auto& b : iv) b = uint8_t(rng());
  const double mb = double(size) / (1 << 20);
  const int turns = 7;

  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  auto library = [&](bool encrypt) {
    int n = 0;
    // Re-initialising with the same key and IV on each call starts every turn on a fresh CBC
    // chain. Padding is off, and the 32 MiB size is a multiple of the 16-byte block.
    EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, data.data(), &n, data.data(), int(size));
  };
  ArchiveCipher cipher;
  auto ours = [&](bool encrypt, bool portable) {
    // The body run with `portable` set is the row labelled "tables". The flag is reset to false
    // afterwards so that the AES-NI body and later code do not inherit it.
    ForcePortableAes(portable);
    cipher.SetupWithKey(key, iv, encrypt);
    if (encrypt)
      cipher.EncryptInPlace(data.data(), ptrdiff_t(size));
    else
      cipher.DecryptInPlace(data.data(), ptrdiff_t(size));
    ForcePortableAes(false);
  };

  printf("AES-128 CBC over %.0f MiB (best of %d turns)\n", mb, turns);
  printf("  %-28s %9s %12s\n", "", "MiB/s", "vs library");
  for (bool encrypt : {false, true}) {
    const char* what = encrypt ? "encrypt" : "decrypt";
    std::vector<std::function<void()>> bodies = {[&] { library(encrypt); }, [&] { ours(encrypt, true); }};
    // Without AES-NI, t has two entries and the row loop below prints n/a for the third row.
    if (HasAesNi()) bodies.push_back([&] { ours(encrypt, false); });
    std::vector<double> t = BestSecondsInTurns(turns, bodies);
    char label[64];
    snprintf(label, sizeof(label), "library %s", what);
    printf("  %-28s %9.0f %12s\n", label, mb / t[0], "1.00");
    for (size_t i = 1; i < 3; i++) {
      snprintf(label, sizeof(label), "ours %s, %s", what, i == 1 ? "tables" : "AES-NI");
      if (i < t.size())
        printf("  %-28s %9.0f %12.2f\n", label, mb / t[i], t[0] / t[i]);
      else
        printf("  %-28s %9s\n", label, "n/a");
    }
  }
  // Freed only after both directions, since the one context serves every library body.
  EVP_CIPHER_CTX_free(ctx);

  // Key derivation: 0x40000 rounds of (raw input, 3-byte counter) plus 16
  // finalisations of copies, against the library's SHA-1 over the same
  // update sequence.
  printf("\nKey derivation (best of 5 turns)\n");
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const char* password : {"Secret#1", "a rather longer pass phrase of 40 chars"}) {
    // For "Secret#1" this is 2*8+8 = 24 bytes, so the printed round size is 27 with the 3-byte
    // counter.
    size_t rawLength = 2 * strlen(password) + 8;
    std::vector<uint8_t> raw(rawLength, 0x5A);
    uint8_t k[16], v[16];
    auto library = [&] {
      EVP_MD_CTX* md = EVP_MD_CTX_new();
      EVP_MD_CTX* copy = EVP_MD_CTX_new();
      uint8_t digest[20];
      unsigned n = 0;
      EVP_DigestInit_ex(md, EVP_sha1(), nullptr);
      for (uint32_t i = 0; i < 0x40000; i++) {
        uint8_t c[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
        EVP_DigestUpdate(md, raw.data(), raw.size());
        EVP_DigestUpdate(md, c, 3);
        // The test fires 16 times, at i = 0, 0x4000, …, 0x3C000. Finalising a copy each time
        // leaves the running context untouched.
        if (i % 0x4000 == 0) {
          EVP_MD_CTX_copy_ex(copy, md);
          EVP_DigestFinal_ex(copy, digest, &n);
        }
      }
      EVP_DigestFinal_ex(md, digest, &n);
      EVP_MD_CTX_free(md);
      EVP_MD_CTX_free(copy);
    };
    // The bodies run as flag set, flag clear, library, so the next lines reorder t[0] and t[1]
    // into flag order.
    std::vector<double> t = BestSecondsInTurns(5, {[&] { DeriveKey(password, salt, true, k, v); },
                                                   [&] { DeriveKey(password, salt, false, k, v); }, library});
    double lib = t[2];
    double ours[2] = {t[1], t[0]};  // by flag: clear, set
    printf("  password of %zu chars + salt (%zu bytes per round)\n", strlen(password), rawLength + 3);
    printf("    ours, input preserved     %8.1f ms   %.2fx library time\n", ours[1] * 1e3, ours[1] / lib);
    printf("    ours, in-place variant    %8.1f ms   %.2fx library time\n", ours[0] * 1e3, ours[0] / lib);
    printf("    library SHA-1, same bytes %8.1f ms\n", lib * 1e3);
  }
  return 0;
}
