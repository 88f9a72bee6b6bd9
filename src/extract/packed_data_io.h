// The pipeline between archive, decoder and output: reads an entry's packed
// bytes (across volumes, decrypting), and writes its unpacked bytes to a
// file, to memory or nowhere, keeping the CRC-32 of both sides.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypt/archive_cipher.h"
#include "unpack/packed_stream.h"

namespace zol {

class ArchiveReader;
class DiskFile;
struct FileHeader;

class PackedDataIO : public PackedStream {
 public:
  PackedDataIO() { Reset(); }
  PackedDataIO(const PackedDataIO&) = delete;
  PackedDataIO& operator=(const PackedDataIO&) = delete;

  void Reset();
  int ReadPacked(uint8_t* buffer, int count) override;
  void WriteUnpacked(const uint8_t* buffer, size_t count) override;
  // Sets each one that is given.
  void AttachFiles(ArchiveReader* src, DiskFile* dst);
  void SetDecryption(int method, const char* password, const uint8_t* salt, bool preserveInput);
  void SetMemoryOutput(uint8_t* address, size_t size);
  // Copies a stored entry: reads until the packed data ends, writes at most `size` bytes.
  void CopyStored(uint64_t size);

  ArchiveReader* source;
  DiskFile* destination;
  uint64_t packedLeft;
  bool continuesInNextVolume;
  bool volumeMissing;
  char command;
  uint64_t packedRead;
  uint64_t unpackedWritten;
  uint64_t archiveSize;
  uint32_t unpackedCrc;
  uint32_t packedCrc;
  int decryptMethod;
  ArchiveCipher cipher;
  const FileHeader* splitHeader;
  bool testMode;
  bool noOutputCrc;
  bool showProgress;
  bool toMemory;
  uint8_t* memoryPos;
  size_t memoryLeft;
};

}  // namespace zol
