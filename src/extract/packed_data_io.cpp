#include "extract/packed_data_io.h"

#include <cstring>
#include <memory>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "crypt/crc32.h"
#include "extract/error_reporter.h"
#include "platform/memory.h"
#include "report/report.h"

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
  aheadPos_ = aheadEnd_ = 0;
  sourceEnded_ = false;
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

bool PackedDataIO::ReadSource(uint8_t* to, size_t want, size_t& got) {
  got = 0;
  sourceReads++;
  int32_t last = source->Read(to, want);
  if (last < 0) return false;
  got = size_t(last);
  if (got == 0) sourceEnded_ = true;
  const FileHeader& split = splitHeader != nullptr ? *splitHeader : source->fileHeader;
  if (split.blockFlags & FileSplitAfter) packedCrc = Crc32(packedCrc, to, got);
  packedRead += got;
  packedLeft -= got;
  return true;
}

// Fills `count` bytes where the entry's data allows: buffered bytes first,
// then the file; the end of a volume's part continues in the next volume
// within the same call.
int PackedDataIO::ReadPacked(uint8_t* buffer, int count) {
  if (count > 0 && (source == nullptr || !source->IsOpen())) return -1;
  size_t total = 0;
  size_t wanted = count > 0 ? size_t(count) : 0;
  bool failed = false;
  for (;;) {
    // The end of a volume's part leads into the next volume as soon as its
    // last byte is delivered (the header of the last part, read there,
    // holds the entry's CRC).
    if (wanted > 0 && aheadPos_ == aheadEnd_ && packedLeft == 0 && continuesInNextVolume && !sourceEnded_) {
      if (!source->IsOpen()) {
        failed = true;
        break;
      }
      if (!SwitchVolume(*source, this, command)) {
        volumeMissing = true;
        return -1;
      }
      continue;
    }
    if (total >= wanted) break;
    size_t need = wanted - total;
    if (aheadPos_ < aheadEnd_) {
      size_t n = aheadEnd_ - aheadPos_ < need ? aheadEnd_ - aheadPos_ : need;
      std::memcpy(buffer + total, aheadBuffer_.get() + aheadPos_, n);
      aheadPos_ += n;
      total += n;
      continue;
    }
    if (sourceEnded_ || packedLeft == 0) break;
    if (source == nullptr || !source->IsOpen()) {
      failed = true;
      break;
    }
    size_t got = 0;
    if (packedLeft <= need || need >= kReadAheadSize) {
      // The rest of the entry fits the request, or the request is large
      // itself: straight into the caller's buffer.
      size_t want = packedLeft < need ? size_t(packedLeft) : need;
      if (!ReadSource(buffer + total, want, got)) {
        failed = true;
        break;
      }
      total += got;
    } else {
      // Not cleared: only the bytes read are delivered (an archive of small
      // entries then touches no more of it than it reads).
      if (!aheadBuffer_) aheadBuffer_.reset(new uint8_t[kReadAheadSize]);
      size_t want = packedLeft < kReadAheadSize ? size_t(packedLeft) : kReadAheadSize;
      if (!ReadSource(aheadBuffer_.get(), want, got)) {
        failed = true;
        break;
      }
      aheadPos_ = 0;
      aheadEnd_ = got;
    }
  }
  if (!failed && decryptMethod != 0 && total > 0) cipher.DecryptInPlace(buffer, (total + 15) & ~size_t(15));
  bool entryEnd = sourceEnded_ || (packedLeft == 0 && !continuesInNextVolume && aheadPos_ == aheadEnd_);
  LetUiRun(true, entryEnd);
  return failed ? -1 : int(total);
}

void PackedDataIO::LetUiRun(bool afterRead, bool entryEnd) {
  uint32_t now = TickCount();
  bool due = !uiStarted_ || uint32_t(now - lastUiTick_) >= kUiIntervalMs;
  if (afterRead && showProgress && source != nullptr && (due || entryEnd)) {
    int percent = ProgressPercent(uint32_t(archiveSize), uint32_t(uint64_t(source->currentBlockPos) + packedRead));
    if (percent != shownPercent_) {
      shownPercent_ = percent;
      SetProgressPercent(percent);
    }
  }
  if (due) {
    uiStarted_ = true;
    lastUiTick_ = now;
    PollCancel();
  } else if (errorReporter.BreakPending()) {
    PollCancel();
  }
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
  LetUiRun(false, false);
}

void PackedDataIO::CopyStored(uint64_t size) {
  constexpr int kCopyBuffer = 0x10000;
  // Not cleared: only the bytes read are passed on.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kCopyBuffer + 16]);
  for (;;) {
    int n = ReadPacked(buffer.get(), kCopyBuffer);
    if (n <= 0) break;
    uint64_t take = size < uint64_t(n) ? size : uint64_t(n);
    WriteUnpacked(buffer.get(), size_t(take));
    size -= take;
  }
}

}  // namespace zol
