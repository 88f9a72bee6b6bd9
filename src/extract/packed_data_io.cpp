#include "extract/packed_data_io.h"

#include <cstring>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "crypt/crc32.h"
#include "extract/error_reporter.h"
#include "frontend/messages.h"

namespace zol {

void PackedDataIO::Reset() {
  source = nullptr;
  destination = nullptr;
  packedLeft = 0;
  continuesInNextVolume = false;
  volumeMissing = false;
  command = 0;
  packedRead = 0;
  unpackedWritten = 0;
  archiveSize = 0;
  unpackedCrc = 0xFFFFFFFFu;
  packedCrc = 0xFFFFFFFFu;
  decryptMethod = 0;
  splitHeader = nullptr;
  testMode = false;
  noOutputCrc = false;
  showProgress = true;
  toMemory = false;
  memoryPos = nullptr;
  memoryLeft = 0;
}

void PackedDataIO::AttachFiles(ArchiveReader* src, DiskFile* dst) {
  if (src != nullptr) source = src;
  if (dst != nullptr) destination = dst;
}

void PackedDataIO::SetDecryption(int method, const char* password, const uint8_t* salt, bool preserveInput) {
  decryptMethod = (password != nullptr && password[0] != 0) ? method : 0;
  cipher.SetupDecryption(method, password != nullptr ? password : "", salt, preserveInput);
}

void PackedDataIO::SetMemoryOutput(uint8_t* address, size_t size) {
  toMemory = true;
  memoryPos = address;
  memoryLeft = size;
}

int PackedDataIO::ReadPacked(uint8_t* buffer, int count) {
  int total = 0;
  uint8_t* pos = buffer;
  int32_t last = 0;
  while (count > 0) {
    uint64_t n = uint64_t(count) < packedLeft ? uint64_t(count) : packedLeft;
    if (source == nullptr || !source->IsOpen()) return -1;
    last = source->Read(pos, size_t(n));
    if (last < 0) break;
    const FileHeader& split = splitHeader != nullptr ? *splitHeader : source->fileHeader;
    if (split.blockFlags & FileSplitAfter) packedCrc = Crc32(packedCrc, pos, size_t(last));
    packedRead += uint64_t(last);
    pos += last;
    total += last;
    count -= last;
    packedLeft -= uint64_t(last);
    if (packedLeft == 0 && continuesInNextVolume) {
      if (!SwitchVolume(*source, this, command)) {
        volumeMissing = true;
        return -1;
      }
      continue;
    }
    break;
  }
  if (source != nullptr && showProgress)
    ShowPercent(archiveSize, uint64_t(source->currentBlockPos) + packedRead);
  int result = -1;
  if (last != -1) {
    if (decryptMethod != 0 && total > 0) cipher.DecryptInPlace(buffer, (total + 15) & ~15);
    result = total;
  }
  PollCancel();
  return result;
}

void PackedDataIO::WriteUnpacked(const uint8_t* buffer, size_t count) {
  if (toMemory) {
    if (count <= memoryLeft) {
      if (count != 0) std::memcpy(memoryPos, buffer, count);
      memoryPos += count;
      memoryLeft -= count;
    }
  } else if (!testMode && destination != nullptr) {
    destination->Write(buffer, count);
  }
  unpackedWritten += count;
  if (!noOutputCrc) unpackedCrc = Crc32(unpackedCrc, buffer, count);
  PollCancel();
}

void PackedDataIO::CopyStored(uint64_t size) {
  constexpr int kCopyBuffer = 0x10000;
  std::vector<uint8_t> buffer(kCopyBuffer + 16);
  for (;;) {
    int n = ReadPacked(buffer.data(), kCopyBuffer);
    if (n <= 0) break;
    uint64_t take = size < uint64_t(n) ? size : uint64_t(n);
    WriteUnpacked(buffer.data(), size_t(take));
    size -= take;
  }
}

}  // namespace zol
