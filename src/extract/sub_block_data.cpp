#include "extract/sub_block_data.h"

#include "archive/archive_reader.h"
#include "extract/error_reporter.h"
#include "report/report.h"
#include "unpack/unpacker.h"

namespace zol {

namespace {
// Message identifiers without a built-in text (nothing is shown with it).
enum { kMessageBrokenSubHeader = 1135, kMessageSubMethod = 1136, kMessageSubCrc = 1137 };
// Sub-block data kept in memory (comment, security descriptor) is small; a
// header claiming more is treated as an allocation that cannot be had.
constexpr uint32_t kMaxSubBlockMemory = 64u << 20;
}  // namespace

bool ReadSubBlockData(ArchiveReader& reader, std::vector<uint8_t>* buffer, DiskFile* output) {
  FileHeader& h = reader.subHeader;
  if (reader.computedChecksum != h.checksum) {
    ReportError("%s", UiText(kMessageBrokenSubHeader));
    RaiseExitCode(kExitCrc);
    return false;
  }
  if (h.method < 0x30 || h.method > 0x35 || h.versionNeeded > 36) {
    ReportError("%s", UiText(kMessageSubMethod));
    return false;
  }
  if (h.packedSize == 0 && !(h.blockFlags & FileSplitAfter)) return true;

  PackedDataIO& io = reader.subBlockIO;
  io.Reset();
  Unpacker unpacker(io);
  // Stored data needs no window.
  if (h.method != MethodStored && !unpacker.AttachWindow()) OutOfMemory();
  if (buffer != nullptr) {
    if (h.unpackedSize > kMaxSubBlockMemory) OutOfMemory();
    buffer->assign(h.unpackedSize, 0);
    io.SetMemoryOutput(buffer->data(), buffer->size());
  }
  if (h.blockFlags & FileEncrypted) {
    const char* password = reader.options.password;
    if (password[0] == 0) return false;
    io.SetDecryption(h.versionNeeded, password, (h.blockFlags & FileSalt) ? h.salt : nullptr,
                     h.versionNeeded >= 36);
  }
  io.packedLeft = h.packedSize;
  io.showProgress = false;
  io.AttachFiles(&reader, output);
  io.continuesInNextVolume = (h.blockFlags & FileSplitAfter) != 0;
  io.splitHeader = &h;
  unpacker.outputLimit = h.unpackedSize;
  if (h.method == MethodStored)
    io.CopyStored(h.unpackedSize);
  else
    unpacker.Unpack(h.versionNeeded, false);
  if (~io.unpackedCrc != h.dataCrc) {
    ReportError(UiText(kMessageSubCrc), h.name);
    RaiseExitCode(kExitCrc);
    if (buffer != nullptr) buffer->clear();
    return false;
  }
  return true;
}

}  // namespace zol
