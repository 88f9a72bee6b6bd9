// AES-128 CBC decryption throughput of both kernels beside the crypto
// library's, and the time of one key derivation beside plain SHA-1 over the
// same bytes. Prints a small table with ratios. Usage: bench_crypt [corpus]
// (the corpus directory is not used: the data is random).
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_timing.h"
#include "crypt/aes.h"
#include "crypt/archive_cipher.h"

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
  const int repeats = 5;

  // Library decryption of the buffer (in place, no padding).
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  double libDecrypt = BestSeconds(repeats, [&] {
    int n = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_DecryptUpdate(ctx, data.data(), &n, data.data(), int(size));
  });
  double libEncrypt = BestSeconds(repeats, [&] {
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, data.data(), &n, data.data(), int(size));
  });
  EVP_CIPHER_CTX_free(ctx);

  printf("AES-128 CBC over %.0f MiB (best of %d)\n", mb, repeats);
  printf("  %-28s %9s %12s\n", "", "MiB/s", "vs library");
  // Our kernels in one direction, against the library's time for it.
  auto ours = [&](bool encrypt, double library) {
    const char* what = encrypt ? "encrypt" : "decrypt";
    char label[64];
    snprintf(label, sizeof(label), "library %s", what);
    printf("  %-28s %9.0f %12s\n", label, mb / library, "1.00");
    for (bool portable : {true, false}) {
      snprintf(label, sizeof(label), "ours %s, %s", what, portable ? "tables" : "AES-NI");
      if (!portable && !HasAesNi()) {
        printf("  %-28s %9s\n", label, "n/a");
        continue;
      }
      ForcePortableAes(portable);
      ArchiveCipher cipher;
      double t = BestSeconds(repeats, [&] {
        cipher.SetupWithKey(key, iv, encrypt);
        if (encrypt)
          cipher.EncryptInPlace(data.data(), ptrdiff_t(size));
        else
          cipher.DecryptInPlace(data.data(), ptrdiff_t(size));
      });
      printf("  %-28s %9.0f %12.2f\n", label, mb / t, library / t);
    }
  };
  ours(false, libDecrypt);
  ours(true, libEncrypt);
  ForcePortableAes(false);

  // Key derivation: 0x40000 rounds of (raw input, 3-byte counter) plus 16
  // finalisations of copies, against the library's SHA-1 over the same
  // update sequence.
  printf("\nKey derivation (best of 3)\n");
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const char* password : {"Secret#1", "a rather longer pass phrase of 40 chars"}) {
    size_t rawLength = 2 * strlen(password) + 8;
    std::vector<uint8_t> raw(rawLength, 0x5A);
    uint8_t k[16], v[16];
    double ours[2];
    for (int flag = 0; flag < 2; flag++)
      ours[flag] = BestSeconds(3, [&] { DeriveKey(password, salt, flag != 0, k, v); });
    double lib = BestSeconds(3, [&] {
      EVP_MD_CTX* md = EVP_MD_CTX_new();
      EVP_MD_CTX* copy = EVP_MD_CTX_new();
      uint8_t digest[20];
      unsigned n = 0;
      EVP_DigestInit_ex(md, EVP_sha1(), nullptr);
      for (uint32_t i = 0; i < 0x40000; i++) {
        uint8_t c[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
        EVP_DigestUpdate(md, raw.data(), raw.size());
        EVP_DigestUpdate(md, c, 3);
        if (i % 0x4000 == 0) {
          EVP_MD_CTX_copy_ex(copy, md);
          EVP_DigestFinal_ex(copy, digest, &n);
        }
      }
      EVP_DigestFinal_ex(md, digest, &n);
      EVP_MD_CTX_free(md);
      EVP_MD_CTX_free(copy);
    });
    printf("  password of %zu chars + salt (%zu bytes per round)\n", strlen(password), rawLength + 3);
    printf("    ours, input preserved     %8.1f ms   %.2fx library time\n", ours[1] * 1e3, ours[1] / lib);
    printf("    ours, in-place variant    %8.1f ms   %.2fx library time\n", ours[0] * 1e3, ours[0] / lib);
    printf("    library SHA-1, same bytes %8.1f ms\n", lib * 1e3);
  }
  return 0;
}
