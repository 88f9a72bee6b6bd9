/*
 * Reads an archive's headers one block at a time from the open file. FindMarker finds the marker
 * at the file start or after a prefix, and CheckArchive checks that a main header follows. Each
 * ReadBlock then decodes one header through a HeaderBuffer, decrypting it when headers are
 * encrypted, and leaves currentBlockPos, nextBlockPos, currentType, the decoded header and
 * computedChecksum for callers. SkipToNextBlock, FindBlock and FindSubBlock move through the
 * archive on that state, so CheckArchive must succeed before any block is read.
 */
#include "archive/archive_reader.h"

#include <cstdint>
#include <cstring>

#include "crypt/crc32.h"
#include "extract/error_reporter.h"
#include "platform/memory.h"
#include "report/report.h"

namespace zol {

namespace {

// String-table texts of the reader.
enum {
  kReaderUnexpectedEnd = 103,
  kReaderCorruptHeader = 104,
  kReaderNotArchive = 120,
  kReaderCorruptMainHeader = 124,
};

// The marker is built at run time from a masked form, so the module that
// scans its own file never holds the seven bytes together as data.
struct Marker {
  uint8_t bytes[kMarkerSize];
  Marker() {
    static const uint8_t masked[kMarkerSize] = {0x5A ^ 0xC3, 0x6F ^ 0xC3, 0x6C ^ 0xC3, 0x21 ^ 0xC3,
                                                 0x1A ^ 0xC3, 0x07 ^ 0xC3, 0x00 ^ 0xC3};
    volatile uint8_t mask = 0xC3;
    for (size_t i = 0; i < kMarkerSize; i++) bytes[i] = uint8_t(masked[i] ^ mask);
  }
  bool At(const uint8_t* p) const {
    for (size_t i = 0; i < kMarkerSize; i++)
      if (p[i] != bytes[i]) return false;
    return true;
  }
};

// A block position plus a size from a header, kept within the signed range.
int64_t AddClamped(int64_t position, uint64_t size) {
  // Example: position 100 with size 2^64-1 gives kMax instead of wrapping into a negative
  // position.
  constexpr uint64_t kMax = 0x7FFFFFFFFFFFFFFFull;
  uint64_t base = uint64_t(position);
  return (size > kMax - base) ? int64_t(kMax) : int64_t(base + size);
}

}  // namespace

// ---- HeaderBuffer ---------------------------------------------------------------

size_t HeaderBuffer::Request(size_t n) {
  if (n == 0) return 0;  // a header without more fields: no empty read
  // Plain headers: the read lands after the bytes held so far, and DataSize grows only by what the
  // file delivered.
  if (cipher_ == nullptr) {
    size_t old = bytes_.size();
    bytes_.resize(old + n);
    int32_t got = file_.Read(bytes_.data() + old, n);
    size_t delivered = got > 0 ? size_t(got) : 0;
    bytes_.resize(old + delivered);
    dataSize_ += delivered;
    return delivered;
  }
  // Encrypted headers are read in 16-byte units, so bytes already decrypted past dataSize_ may
  // cover this request without another read.
  size_t decrypted = bytes_.size() - dataSize_;
  if (n <= decrypted) {
    dataSize_ += n;
    return n;
  }
  // Rounds the shortfall up to whole 16-byte units: with n = 20 and 9 bytes left over, 11 are
  // missing and 16 are read.
  size_t need = (n - decrypted + 15) & ~size_t(15);
  size_t old = bytes_.size();
  bytes_.resize(old + need);
  int32_t got = file_.Read(bytes_.data() + old, need);
  size_t delivered = got > 0 ? size_t(got) : 0;
  bytes_.resize(old + delivered);
  // Nothing arrived: DataSize stays as it was.
  if (delivered == 0) return 0;
  cipher_->DecryptInPlace(bytes_.data() + old, ptrdiff_t(delivered));
  size_t available = bytes_.size() - dataSize_;
  size_t taken = n < available ? n : available;
  // DataSize advances by the full request even when the file ran short, so decoders see the
  // requested length and the checksum catches the gap.
  dataSize_ += n;
  if (dataSize_ > bytes_.size()) {
    // A cut-off encrypted header: the missing bytes read as zero.
    bytes_.resize(dataSize_, 0);
  }
  return taken;
}

uint16_t HeaderBuffer::Checksum(size_t end) const {
  // An end of 0, or one past the bytes held, checks everything held.
  if (end == 0 || end > dataSize_) end = dataSize_;
  return HeaderChecksum(bytes_.data(), end);
}

// ---- ArchiveReader ----------------------------------------------------------------

ArchiveReader::ArchiveReader(ExtractOptions* opts)
    : ownOptions_(opts != nullptr ? nullptr : new ExtractOptions), options(opts != nullptr ? *opts : *ownOptions_) {
  // openShared is copied once here; a later change to the options does not reach it.
  openShared = options.openShared;
}

// ownOptions_ is null when the caller supplied options, so only the reader's own record is
// deleted.
ArchiveReader::~ArchiveReader() { delete ownOptions_; }

bool ArchiveReader::OpenArchive(const char* archiveName, const WideChar* wide) {
  if (!OpenOrReport(archiveName, wide)) return false;
  // False means no marker, no main header as the first block, a rejected main-header checksum or
  // an encryption version above 36; the file is then closed.
  if (!CheckArchive(false)) {
    ReportError("%s", UiText(kReaderNotArchive));
    Close();
    return false;
  }
  return true;
}

void ArchiveReader::CheckVolume() {
  // Passing true lets a volume whose main-header checksum fails through after the error is
  // reported.
  if (!CheckArchive(true)) {
    ReportError("%s", UiText(kReaderNotArchive));
    ExitProgram(kExitFatal);
  }
}

bool ArchiveReader::FindMarker() {
  Marker marker;
  uint8_t head[kMarkerSize];
  if (Read(head, kMarkerSize) != int32_t(kMarkerSize)) return false;
  if (marker.At(head)) {
    prefixSize = 0;
    return true;
  }
  // Tell is just past the seven bytes read above, so the search covers the offsets that follow
  // them.
  int64_t start = Tell();
  // The search reads no further than the file goes: a short file does not
  // take the whole buffer.
  size_t want = kMarkerSearchBuffer - 16;
  uint64_t length = LengthOfFile();
  // Example: a 1000-byte file with start 7 reads only 993 bytes instead of the full buffer.
  if (start >= 0 && length >= uint64_t(start) && length - uint64_t(start) < want) want = size_t(length - uint64_t(start));
  uint8_t* buffer = static_cast<uint8_t*>(MemAlloc(want + 16));
  if (buffer == nullptr) OutOfMemory();
  int32_t got = Read(buffer, want);
  bool found = false;
  // The bound keeps At inside the bytes read: with got = 10, i runs from 0 to 3.
  for (int32_t i = 0; got >= int32_t(kMarkerSize) && i <= got - int32_t(kMarkerSize); i++) {
    // One byte is compared before the full marker comparison.
    if (buffer[i] == 0x5A && marker.At(buffer + i)) {
      prefixSize = uint32_t(start + i);
      found = true;
      break;
    }
  }
  MemFree(buffer);
  if (!found) return false;
  // Reading the marker again leaves the position just after it, as in the offset-0 case.
  Seek(kSeekStart, prefixSize);
  return Read(head, kMarkerSize) == int32_t(kMarkerSize);
}

bool ArchiveReader::CheckArchive(bool acceptBroken) {
  if (!FindMarker()) return false;
  if (ReadBlock() == 0 || currentType != BlockMain) return false;
  // Positions the file after the main header before any further check.
  SkipToNextBlock();
  if (computedChecksum != mainHeader.checksum) {
    ReportError("%s", UiText(kReaderCorruptMainHeader));
    if (!acceptBroken) return false;
  }
  // The flags are only taken once the checksum test has passed or been waived.
  isSolid = (mainHeader.blockFlags & MainSolid) != 0;
  hasComment = (mainHeader.blockFlags & MainOldComment) != 0;
  headersEncrypted = (mainHeader.blockFlags & MainEncryptedHeaders) != 0;
  if (mainHeader.cryptVersion > 36) {
    RaiseExitCode(kExitWarning);
    return false;
  }

  // A comment sub-block before the first file.
  int64_t position = Tell();
  // The sub-block look-ahead below must not move what callers see, so both positions and the file
  // offset are restored afterwards.
  int64_t savedCurrent = currentBlockPos;
  int64_t savedNext = nextBlockPos;
  while (ReadBlock() != 0 && currentType == BlockSub) {
    if (std::strcmp(subHeader.name, "CMT") == 0) hasComment = true;
    SkipToNextBlock();
  }
  currentBlockPos = savedCurrent;
  nextBlockPos = savedNext;
  Seek(kSeekStart, position);
  return true;
}

size_t ArchiveReader::EndOfData() {
  // Returns 0 in every case so that callers can return its value. The data is reported as cut
  // short only when a block position lies past the file end.
  int64_t length = int64_t(LengthOfFile());
  if (currentBlockPos > length || nextBlockPos > length) {
    ReportError("%s", UiText(kReaderUnexpectedEnd));
    RaiseExitCode(kExitWarning);
  }
  return 0;
}

void ArchiveReader::ReportCorruptHeader(const char* headerName) {
  ReportError(UiText(kReaderCorruptHeader), headerName);
}

size_t ArchiveReader::ReadBlock() {
  if (!IsOpen()) return 0;
  currentBlockPos = Tell();
  // Headers are decrypted only from kFirstEncryptedOffset past the prefix onward; the main header
  // before that is read plain.
  bool decrypt = headersEncrypted && currentBlockPos >= int64_t(prefixSize) + int64_t(kFirstEncryptedOffset);
  if (decrypt) {
    // Each encrypted header is preceded by its own salt.
    if (Read(headerSalt, kSaltSize) != int32_t(kSaltSize)) return 0;
    // The password is asked for only while it is still empty; declining ends the program with the
    // user-break code.
    if (options.password[0] == 0 && !AskPassword(options.password, name)) {
      Close();
      ExitProgram(kExitUserBreak);
    }
    headerCipher.SetupHeaderDecryption(options.password, headerSalt, mainHeader.cryptVersion >= 36);
  }
  HeaderBuffer header(*this, decrypt ? &headerCipher : nullptr);

  if (header.Request(kBaseHeaderSize) < kBaseHeaderSize) return EndOfData();
  DecodeBlockHeader(header.Data(), header.DataSize(), lastBlock);
  // A size below the base header is corrupt; it would also make the remaining length below
  // underflow.
  if (lastBlock.headerSize < kBaseHeaderSize) {
    ReportCorruptHeader("???");
    brokenHeader = true;
    RaiseExitCode(kExitCrc);
    return 0;
  }
  // These short forms read only 6 more bytes, whatever headerSize says.
  bool shortForm = lastBlock.blockType == BlockOldComment ||
                   (lastBlock.blockType == BlockMain && (lastBlock.blockFlags & MainOldComment));
  nextBlockPos = currentBlockPos + lastBlock.headerSize;
  size_t rest = shortForm ? 6 : lastBlock.headerSize - kBaseHeaderSize;
  // A cut-off encrypted header fails its checksum below instead.
  if (header.Request(rest) < rest && !decrypt) return EndOfData();

  size_t checkedSize = header.DataSize();
  switch (lastBlock.blockType) {
    case BlockMain:
      DecodeMainHeader(header.Data(), header.DataSize(), mainHeader);
      break;
    case BlockFile:
    case BlockSub: {
      bool isFile = lastBlock.blockType == BlockFile;
      FileHeader& h = isFile ? fileHeader : subHeader;
      DecodeFileHeader(header.Data(), header.DataSize(), h, isFile);
      // A packed size past any possible file end is corrupt: callers find the
      // data start as nextBlockPos - fullPackedSize, which must not overflow.
      if (h.fullPackedSize > uint64_t(INT64_MAX - nextBlockPos)) {
        ReportCorruptHeader(OemToAnsiName(h.name));
        brokenHeader = true;
        RaiseExitCode(kExitCrc);
        return 0;
      }
      nextBlockPos += int64_t(h.fullPackedSize);
      // The checksum covers a range that depends on the old-comment flag (see ChecksumRange), not
      // always the whole header.
      checkedSize = ChecksumRange(h, h.parsedSize);
      // With encrypted headers a mismatch is reported below for the whole block.
      if (!decrypt && header.Checksum(checkedSize) != h.checksum) {
        // Sub-block names get a marker suffix so the report shows which one failed.
        if (!isFile) AppendText(h.name, sizeof h.name, "- ???");
        brokenHeader = true;
        RaiseExitCode(kExitWarning);
        ReportCorruptHeader(OemToAnsiName(h.name));
      }
      break;
    }
    case BlockEnd:
      DecodeEndHeader(header.Data(), header.DataSize(), endHeader);
      break;
    default:
      // Blocks of other types may carry a data area whose size follows the base header; it is
      // added to the skip distance.
      if (lastBlock.blockFlags & HasDataArea) {
        uint32_t extra = 0;
        DecodeExtraDataSize(header.Data(), header.DataSize(), extra);
        nextBlockPos = AddClamped(nextBlockPos, extra);
      }
      break;
  }
  // CheckArchive compares this against the main header's stored checksum.
  computedChecksum = header.Checksum(checkedSize);
  currentType = lastBlock.blockType;

  if (decrypt) {
    // The next block starts after the padding to 16 bytes and the next salt.
    nextBlockPos = AddClamped(nextBlockPos, header.PaddingRead() + kSaltSize);
    if (lastBlock.checksum != computedChecksum) {
      bool accepted = false;
      // An end block with recovery padding is still accepted when the 7 bytes just before the
      // current position are all zero.
      if (currentType == BlockEnd && (endHeader.blockFlags & EndRecoveryPadding)) {
        int64_t here = Tell();
        uint8_t tail[7] = {1};
        if (here >= 7 && Seek(kSeekStart, here - 7) && Read(tail, 7) == 7) {
          accepted = true;
          for (uint8_t b : tail) accepted = accepted && b == 0;
        }
        Seek(kSeekStart, here);
      }
      if (!accepted) {
        ReportError("CRC failed in the encrypted file %s (wrong password ?)", name);
        Close();
        brokenHeader = true;
        RaiseExitCode(kExitCrc);
        return 0;
      }
    }
  }
  // Forward progress is enforced so that FindBlock and FindSubBlock cannot loop on one position.
  if (nextBlockPos <= currentBlockPos) {
    ReportCorruptHeader("???");
    brokenHeader = true;
    RaiseExitCode(kExitCrc);
    return 0;
  }
  return header.DataSize();
}

void ArchiveReader::SkipToNextBlock() { Seek(kSeekStart, nextBlockPos); }

size_t ArchiveReader::FindBlock(uint8_t type) {
  // PollCancel runs once every 128 blocks. The end block stops the search unless it is the type
  // sought; on a match the position is left just after the header.
  for (uint32_t count = 1;; count++) {
    if ((count & 127) == 0) PollCancel();
    size_t size = ReadBlock();
    if (size == 0) return 0;
    if (currentType == BlockEnd && type != BlockEnd) return 0;
    if (currentType == type) return size;
    SkipToNextBlock();
  }
}

size_t ArchiveReader::FindSubBlock(const char* subName) {
  for (;;) {
    size_t size = ReadBlock();
    // Names must match exactly; the end block or a read failure gives 0.
    if (size == 0 || currentType == BlockEnd) return 0;
    if (currentType == BlockSub && std::strcmp(subHeader.name, subName) == 0) return size;
    SkipToNextBlock();
  }
}

}  // namespace zol
