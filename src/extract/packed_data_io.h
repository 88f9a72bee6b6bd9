// The pipeline between archive, decoder and output: reads an entry's packed
// bytes (across volumes, decrypting), and writes its unpacked bytes to a
// file, to memory or nowhere, keeping the CRC-32 of both sides.
//
// Reading: an entry's data is read from the archive in large pieces (the
// whole rest of the entry when it fits the caller's request, a request of
// kReadAheadSize or more straight into the caller's buffer, else blocks of
// kReadAheadSize kept here), and never by an empty read: once the entry's
// data is used up, further requests return 0 without touching the file.
//
// The user interface: the progress bar is set and waiting messages are
// dispatched at most every kUiIntervalMs milliseconds; the bar also when an
// entry's data ends, so the last percentage is always shown. A break
// requested in between is acted on at the next read or write.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "crypt/archive_cipher.h"
#include "unpack/packed_stream.h"

namespace zol {

class ArchiveReader;
class DiskFile;
struct FileHeader;

class PackedDataIO : public PackedStream {
 public:
  static constexpr size_t kReadAheadSize = 0x40000;
  static constexpr uint32_t kUiIntervalMs = 40;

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

  // Reads issued to the archive file by this pipeline, over its whole life
  // (Reset keeps it).
  uint32_t sourceReads = 0;

 private:
  // Reads up to `want` bytes of the entry from the source into `to` (never
  // 0 bytes); false when the read failed.
  bool ReadSource(uint8_t* to, size_t want, size_t& got);
  // Progress (after reads) and the Ui's turn, throttled; `entryEnd` forces
  // the progress of an entry whose data has been read completely.
  void LetUiRun(bool afterRead, bool entryEnd);

  // Read-ahead of the current entry: bytes [aheadPos_, aheadEnd_) of
  // aheadBuffer_ are read from the file and not yet delivered.
  std::unique_ptr<uint8_t[]> aheadBuffer_;  // kReadAheadSize bytes once needed
  size_t aheadPos_ = 0;
  size_t aheadEnd_ = 0;
  bool sourceEnded_ = false;  // the file ended inside the entry's data
  // Ui throttle, kept for the whole run (Reset keeps it).
  bool uiStarted_ = false;
  uint32_t lastUiTick_ = 0;
  int shownPercent_ = -1;
};

}  // namespace zol
