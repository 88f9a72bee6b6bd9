// AES-128 CBC for encrypted file data and encrypted block headers, with the
// key and IV derived from the password and salt by iterated SHA-1.
//
// Reading (module): PackedDataIO and ArchiveReader own an ArchiveCipher, call
// SetupDecryption (files) or SetupHeaderDecryption (block headers) once per
// item and then DecryptInPlace over the item's data in pieces of any multiple
// of 16 bytes; the chaining value carries over between calls.
//
// Writing (archiver): the same class runs the other direction. For each
// encrypted file or header:
//     ArchiveCipher cipher;
//     cipher.SetupEncryption(password, salt /* 8 bytes or nullptr */, preserveInput);
//     cipher.EncryptInPlace(buffer, paddedLength);  // repeat for further pieces
// with preserveInput = (unpack version >= 36) for files and (encryption
// version > 35) for headers, exactly as the reader will pass it; the data is
// zero-padded by the caller to a multiple of 16 bytes. DeriveKey gives key
// and IV directly when the writer wants them without a cipher.
//
// Passwords are narrow (ANSI) strings of at most 127 bytes; longer ones are
// cut there, as the 128-byte password buffers of the program do. Neither
// passwords nor keys are ever logged; everything holding them is wiped.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypt/aes.h"

namespace zol {

constexpr size_t kPasswordBufferSize = 128;
constexpr int kMinEncryptedFileVersion = 29;

// Key and IV from the password and the optional 8-byte salt (nullptr: none).
// preserveInput clear reproduces the in-place SHA-1 of versions 29 to 35.
void DeriveKey(const char* password, const uint8_t* salt, bool preserveInput, uint8_t key[16], uint8_t iv[16]);

// DeriveKey through the process-wide four-entry cache (round robin).
void DeriveKeyCached(const char* password, const uint8_t* salt, bool preserveInput, uint8_t key[16],
                     uint8_t iv[16]);

// Wipes and resets the cache. Registered with atexit on first use; the front
// end also calls it when it wipes the password before ending the process.
void WipeDerivedKeyCache();

// For tests: the cache entry holding this password/salt/flag, or -1.
int FindDerivedKeyEntry(const char* password, const uint8_t* salt, bool preserveInput);

class ArchiveCipher {
 public:
  ArchiveCipher();
  ~ArchiveCipher();
  ArchiveCipher(const ArchiveCipher&) = delete;
  ArchiveCipher& operator=(const ArchiveCipher&) = delete;

  // Encrypted file data: does nothing (returns false) for an empty password
  // or a version below 29; otherwise sets key and IV and returns true.
  bool SetupDecryption(int version, const char* password, const uint8_t* salt, bool preserveInput);
  // Encrypted block headers: as above without the version test.
  bool SetupHeaderDecryption(const char* password, const uint8_t* salt, bool preserveInput);
  // The writer's direction; does nothing (returns false) for an empty password.
  bool SetupEncryption(const char* password, const uint8_t* salt, bool preserveInput);
  // Direct setup from key and IV, in either direction.
  void SetupWithKey(const uint8_t key[16], const uint8_t iv[16], bool encrypt);

  // Processes length / 16 whole blocks in place and returns that many bytes;
  // 0 for a null buffer, a length of 0 or less, or a cipher set up for the
  // other direction.
  ptrdiff_t DecryptInPlace(uint8_t* data, ptrdiff_t length);
  ptrdiff_t EncryptInPlace(uint8_t* data, ptrdiff_t length);

 private:
  bool SetupFromPassword(const char* password, const uint8_t* salt, bool preserveInput, bool encrypt);

  bool encrypt_;
  uint8_t chain_[16];
  AesRoundKeys roundKeys_;
  uint8_t key_[16];
  uint8_t iv_[16];
};

}  // namespace zol
