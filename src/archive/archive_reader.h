// The open archive: a DiskFile with the marker search inside a module, the
// block-by-block header reader with its checks, and the state later stages
// query (flags, positions, the last decoded headers).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/block_format.h"
#include "crypt/archive_cipher.h"
#include "extract/extract_options.h"
#include "extract/packed_data_io.h"
#include "platform/disk_file.h"

namespace zol {

// Largest prefix before the marker that the search covers (the marker's start
// must lie below kMarkerSearchLimit).
constexpr size_t kMarkerSearchBuffer = 0x80000;
constexpr int64_t kMarkerSearchLimit = 7 + int64_t(kMarkerSearchBuffer - 16);

// One header's bytes as read, optionally decrypted.
class HeaderBuffer {
 public:
  explicit HeaderBuffer(DiskFile& file, ArchiveCipher* cipher = nullptr) : file_(file), cipher_(cipher) {}
  // Requests `n` more bytes; returns how many of them the file delivered.
  size_t Request(size_t n);
  const uint8_t* Data() const { return bytes_.data(); }
  size_t DataSize() const { return dataSize_; }
  // Bytes read from the file beyond DataSize (padding of encrypted headers).
  size_t PaddingRead() const { return bytes_.size() - dataSize_; }
  // The 16-bit header checksum over bytes 2 .. `end` (DataSize when 0).
  uint16_t Checksum(size_t end = 0) const;

 private:
  DiskFile& file_;
  ArchiveCipher* cipher_;
  std::vector<uint8_t> bytes_;
  size_t dataSize_ = 0;
};

// Entries made on systems without DOS attribute bits get plain ones.
inline void ConvertForeignAttributes(FileHeader& h) {
  if (h.hostSystem >= HostUnix) h.attributes = h.IsDirectory() ? AttrDirectory : AttrArchive;
}

class ArchiveReader : public DiskFile {
 public:
  // Without options the reader uses its own default record (empty password).
  explicit ArchiveReader(ExtractOptions* options = nullptr);
  ~ArchiveReader() override;
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  bool OpenArchive(const char* name, const WideChar* wideName);
  bool CheckArchive(bool acceptBroken);
  // After a volume switch: the file must be an archive, else a fatal exit (2).
  void CheckVolume();
  // Reads the block at the current position; header bytes read, 0 at the end
  // or on a fatal header error.
  size_t ReadBlock();
  void SkipToNextBlock();
  size_t FindBlock(uint8_t type);
  size_t FindSubBlock(const char* name);
  // Reads the comment text (narrow, without terminator) into `text`: ANSI
  // as stored, a Unicode comment as UTF-8 (then `unicode` is set).
  bool ReadComment(std::vector<uint8_t>& text, bool* unicode = nullptr);

  uint32_t prefixSize = 0;
  int64_t currentBlockPos = 0;
  int64_t nextBlockPos = 0;
  uint8_t currentType = 0;
  BlockHeader lastBlock;
  MainHeader mainHeader;
  FileHeader fileHeader;
  FileHeader subHeader;
  EndHeader endHeader;
  uint16_t computedChecksum = 0;
  bool isSolid = false;
  bool hasComment = false;
  bool headersEncrypted = false;
  bool brokenHeader = false;
  uint8_t headerSalt[kSaltSize] = {};
  ArchiveCipher headerCipher;
  // Own default options of a reader created without any (declared before `options`).
  ExtractOptions* ownOptions_;
  ExtractOptions& options;
  // The pipeline of sub-block data (comment, security descriptors, streams).
  PackedDataIO subBlockIO;

 private:
  bool FindMarker();
  void ReportCorruptHeader(const char* name);
  // The data ended inside a header.
  size_t EndOfData();
};

}  // namespace zol
