// Test archives built block by block from the header encoders, and a fixture
// that extracts them in a temporary folder with a recording Ui.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/block_format.h"
#include "crypt/archive_cipher.h"
#include "crypt/crc32.h"
#include "extract/error_reporter.h"
#include "frontend/install_state.h"
#include "frontend/recording_ui.h"
#include "pack/name_encoding.h"
#include "platform/memory.h"

namespace zol {
namespace testing_util {

// Builds test archives in memory, byte for byte. A TestArchive starts with the optional prefix,
// the marker and an encoded main header; then each AddFile, AddSub, AddRaw or End encodes one
// header and passes it to AddHeader, which appends it and its data to `bytes`, encrypting the
// header first when a header password was given. A TestEntry describes one file, including
// deliberate defects, and HeaderFor turns it into a FileHeader, the packed data and the name
// field. The CRC helper and the file read and write helpers let tests compare what extraction
// produced.
inline uint32_t CrcOf(const std::vector<uint8_t>& data) {
  return ~Crc32(0xFFFFFFFFu, data.data(), data.size());
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// 2021-06-15 10:20:30
constexpr uint32_t kTestDosTime = (41u << 25) | (6u << 21) | (15u << 16) | (10u << 11) | (20u << 5) | 15u;

// Each field is read by HeaderFor; `flags` is ORed into the block flags next to HasDataArea, and
// the bad* and unknownSize switches damage an otherwise valid header.
struct TestEntry {
  std::string name;          // OEM name, '\' or '/' separated
  std::u16string wide;       // Unicode name (compact form unless utf8Name)
  bool utf8Name = false;
  std::vector<uint8_t> data;
  uint16_t flags = 0;        // extra file flags
  uint32_t attributes = 0x20;
  uint32_t dosTime = kTestDosTime;
  uint8_t host = 2;
  uint8_t version = 29;
  uint8_t method = 0x30;
  bool directory = false;
  std::string password;      // encrypts the data
  bool salt = true;
  bool badChecksum = false;  // header checksum off by one
  bool badCrc = false;       // data CRC off by one
  bool largeSizes = false;   // FileLargeSizes with zero high words
  bool unknownSize = false;  // unpackedSize 0xFFFFFFFF
};

class TestArchive {
 public:
  // `prefix`: bytes before the marker (a module stand-in).
  explicit TestArchive(uint16_t mainFlags = 0, std::vector<uint8_t> prefix = {}, std::string headerPassword = "",
                       uint8_t cryptVersion = 0)
      : headerPassword_(std::move(headerPassword)) {
    // The prefix goes first, so the marker starts at offset prefix.size().
    bytes = std::move(prefix);
    bytes.insert(bytes.end(), kArchiveMarker, kArchiveMarker + kMarkerSize);
    MainHeader m;
    m.blockFlags = mainFlags;
    // A header password sets MainEncryptedHeaders whatever `mainFlags` holds.
    if (!headerPassword_.empty()) m.blockFlags |= MainEncryptedHeaders;
    if (cryptVersion != 0) {
      m.blockFlags |= MainCryptVersion;
      m.cryptVersion = cryptVersion;
    }
    // Read back from the header, so without MainCryptVersion this keeps MainHeader's default;
    // AddHeader compares it with 36.
    cryptVersion_ = m.cryptVersion;
    EncodeMainHeader(m, bytes);
  }

  static FileHeader HeaderFor(const TestEntry& e, std::vector<uint8_t>& packed, std::vector<uint8_t>& nameField) {
    FileHeader h;
    h.blockType = BlockFile;
    h.blockFlags = uint16_t(HasDataArea | e.flags);
    if (e.directory) h.blockFlags |= FileDirectory;
    h.hostSystem = e.host;
    h.dosTime = e.dosTime;
    h.versionNeeded = e.version;
    h.method = e.method;
    h.attributes = e.directory ? (e.attributes | 0x10) : e.attributes;
    // The CRC covers the plain data, before padding and encryption; badCrc adds one to it.
    h.dataCrc = CrcOf(e.data) + (e.badCrc ? 1 : 0);
    packed = e.data;
    if (!e.password.empty()) {
      h.blockFlags |= FileEncrypted;
      // The last salt byte is the data size truncated to 8 bits, so a 300-byte entry gets 44
      // there.
      const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, uint8_t(e.data.size())};
      if (e.salt) {
        h.blockFlags |= FileSalt;
        std::memcpy(h.salt, salt, 8);
      }
      // Encrypted data is zero-padded to a multiple of 16 (5 bytes become 16, 17 become 32);
      // fullPackedSize then counts the padding while fullUnpackedSize keeps the real size.
      packed.resize((packed.size() + 15) & ~size_t(15), 0);
      ArchiveCipher c;
      // The salt is passed only when the entry asks for one; a version of 36 or more selects the
      // other cipher setup.
      c.SetupEncryption(e.password.c_str(), e.salt ? salt : nullptr, e.version >= 36);
      c.EncryptInPlace(packed.data(), ptrdiff_t(packed.size()));
    }
    h.fullPackedSize = packed.size();
    h.fullUnpackedSize = e.data.size();
    if (e.largeSizes) h.blockFlags |= FileLargeSizes;
    // Without a wide name the OEM bytes alone form the name field; with one, FileUnicodeName is
    // set and the field comes from the wide name.
    if (e.wide.empty()) {
      nameField = Bytes(e.name);
    } else {
      h.blockFlags |= FileUnicodeName;
      nameField = e.utf8Name ? Utf8NameField(e.wide) : CompactNameField(e.name, e.wide);
    }
    return h;
  }

  void AddFile(const TestEntry& e) {
    std::vector<uint8_t> packed, nameField;
    FileHeader h = HeaderFor(e, packed, nameField);
    std::vector<uint8_t> header;
    EncodeFileHeader(h, nameField, header);
    // Patched after encoding, so the checksum must be recomputed over the changed bytes.
    if (e.unknownSize) {
      // unpackedSize at offset 11; re-checksum.
      PutAt(header, 11, 0xFFFFFFFFu);
      Rechecksum(header);
    }
    // Applied after any re-checksum, so the damage survives.
    if (e.badChecksum) header[0] ^= 1;
    AddHeader(header, packed);
  }

  void AddSub(const std::string& name, const std::vector<uint8_t>& data, uint32_t attributes = 0,
              const std::vector<uint8_t>& embedded = {}, bool badCrc = false) {
    FileHeader h;
    h.blockType = BlockSub;
    h.blockFlags = HasDataArea;
    h.versionNeeded = 29;
    h.method = 0x30;
    h.hostSystem = 2;
    h.attributes = attributes;
    h.dataCrc = CrcOf(data) + (badCrc ? 1 : 0);
    h.fullPackedSize = data.size();
    h.fullUnpackedSize = data.size();
    h.embeddedData = embedded;
    std::vector<uint8_t> header;
    EncodeFileHeader(h, Bytes(name), header);
    AddHeader(header, data);
  }

  void AddRaw(uint8_t type, uint16_t flags, const std::vector<uint8_t>& body, const std::vector<uint8_t>& data = {}) {
    BlockHeader b;
    b.blockType = type;
    b.blockFlags = flags;
    std::vector<uint8_t> header;
    EncodeRawBlock(b, body, header);
    AddHeader(header, data);
  }

  void End(uint16_t flags = 0) {
    EndHeader e;
    e.blockType = BlockEnd;
    e.blockFlags = flags;
    std::vector<uint8_t> header;
    EncodeEndHeader(e, header);
    AddHeader(header, {});
  }

  // Appends a complete header (encrypting it when headers are encrypted) and its data.
  void AddHeader(std::vector<uint8_t> header, const std::vector<uint8_t>& data) {
    if (!headerPassword_.empty()) {
      // Each encrypted header gets its own 8 plain salt bytes in front of it; the last one is the
      // archive size so far, truncated to 8 bits.
      const uint8_t salt[8] = {9, 8, 7, 6, 5, 4, 3, uint8_t(bytes.size())};
      bytes.insert(bytes.end(), salt, salt + 8);
      header.resize((header.size() + 15) & ~size_t(15), 0);
      ArchiveCipher c;
      c.SetupEncryption(headerPassword_.c_str(), salt, cryptVersion_ >= 36);
      c.EncryptInPlace(header.data(), ptrdiff_t(header.size()));
    }
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
  }

  static void PutAt(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Little-endian: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
  }
  static void Rechecksum(std::vector<uint8_t>& header) {
    uint16_t c = HeaderChecksum(header.data(), header.size());
    // The checksum is stored little-endian in the header's first two bytes.
    header[0] = uint8_t(c);
    header[1] = uint8_t(c >> 8);
  }

  std::vector<uint8_t> bytes;

 private:
  std::string headerPassword_;
  uint8_t cryptVersion_ = 0;
};

inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // An empty vector skips fwrite; success needs every byte written and a successful close.
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

inline bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  // Cleared first, so `data` ends up holding only this file's bytes.
  data.clear();
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return true;
}

inline bool FileExists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

struct ExitCalled {
  int code;
};

}  // namespace testing_util
}  // namespace zol
