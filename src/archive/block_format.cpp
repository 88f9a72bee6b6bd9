/*
 * Decodes and encodes the little-endian block headers. ByteCursor reads fields in their fixed
 * order and yields zero past the buffer end, so decoders never read outside it; they return false
 * when the data was short. Encoders append fields to a byte vector, then FinishHeader writes the
 * size into bytes 5-6 and the checksum into bytes 0-1 once the body length is known. ChecksumRange
 * decides how many header bytes the checksum covers.
 */
#include "archive/block_format.h"

#include <cstring>

#include "archive/file_names.h"
#include "crypt/crc32.h"

namespace zol {

namespace {

// Bounded little-endian cursor: reads past the end yield zero and mark the
// cursor as short.
class ByteCursor {
 public:
  ByteCursor(const uint8_t* data, size_t size, size_t pos) : data_(data), size_(size), pos_(pos) {}
  uint8_t U8() {
    // The position advances even past the end, so Pos still follows the field layout. Example:
    // size 3, pos 2, U16 returns byte 2 with a zero high byte and leaves pos at 4.
    uint8_t v = pos_ < size_ ? data_[pos_] : 0;
    if (pos_ >= size_) shortRead_ = true;
    pos_++;
    return v;
  }
  uint16_t U16() {
    // lo is read into its own variable first because the order in which the two operands of | are
    // evaluated is unspecified.
    uint16_t lo = U8();
    return uint16_t(lo | (U8() << 8));
  }
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | (uint32_t(U16()) << 16);
  }
  // Copies up to `count` bytes into `dest` (bytes past the end are zero).
  void Bytes(uint8_t* dest, size_t count) {
    size_t avail = pos_ < size_ ? size_ - pos_ : 0;
    size_t n = count < avail ? count : avail;
    if (n) std::memcpy(dest, data_ + pos_, n);
    if (n < count) {
      std::memset(dest + n, 0, count - n);
      shortRead_ = true;
    }
    // The position moves by the full count even when short, like U8.
    pos_ += count;
  }
  void Skip(size_t count) {
    size_t avail = pos_ < size_ ? size_ - pos_ : 0;
    if (count > avail) shortRead_ = true;
    pos_ += count;
  }
  // Clamped to the buffer end so the pointer stays within the data; Available is then 0.
  const uint8_t* Here() const { return data_ + (pos_ < size_ ? pos_ : size_); }
  size_t Available() const { return pos_ < size_ ? size_ - pos_ : 0; }
  size_t Pos() const { return pos_; }
  bool Short() const { return shortRead_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_;
  bool shortRead_ = false;
};

// Base layout of 7 bytes: checksum at 0-1, type at 2, flags at 3-4, size at 5-6; FinishHeader
// patches the same offsets.
void ReadBase(ByteCursor& c, BlockHeader& h) {
  h.checksum = c.U16();
  h.blockType = c.U8();
  h.blockFlags = c.U16();
  h.headerSize = c.U16();
}

void PutBase(std::vector<uint8_t>& out, const BlockHeader& h) {
  PutU16(out, h.checksum);
  out.push_back(h.blockType);
  PutU16(out, h.blockFlags);
  PutU16(out, h.headerSize);
}

// Finishes a header that starts at out[start]: size and checksum.
void FinishHeader(BlockHeader& h, std::vector<uint8_t>& out, size_t start, size_t checkedSize,
                  const EncodeControl& control) {
  // The pointer is taken after the last append, so no later growth of the vector moves the bytes
  // under it.
  uint8_t* p = out.data() + start;
  if (control.computeSize) {
    size_t size = out.size() - start;
    // Sizes above 0xFFFF are stored as 0xFFFF.
    h.headerSize = uint16_t(size > 0xFFFF ? 0xFFFF : size);
  }
  p[5] = uint8_t(h.headerSize);
  p[6] = uint8_t(h.headerSize >> 8);
  if (control.computeChecksum) {
    size_t avail = out.size() - start;
    // The checksum never covers more bytes than this header wrote.
    if (checkedSize > avail) checkedSize = avail;
    h.checksum = HeaderChecksum(p, checkedSize);
  }
  p[0] = uint8_t(h.checksum);
  p[1] = uint8_t(h.checksum >> 8);
}

}  // namespace

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, uint16_t(v));
  PutU16(out, uint16_t(v >> 16));
}

uint16_t HeaderChecksum(const uint8_t* header, size_t checkedSize) {
  // The checksum excludes its own two bytes: with checkedSize 7 the CRC runs over bytes 2 to 6 and
  // the low 16 bits of its inverse are returned.
  if (checkedSize < 3) return 0;
  return uint16_t(~Crc32(0xFFFFFFFFu, header + 2, checkedSize - 2));
}

size_t ChecksumRange(const BlockHeader& base, size_t parsedSize) {
  // Old-comment file and sub blocks are checked over the fields parsed, old-comment main headers
  // over the fixed main size, all others over the stored header size.
  if ((base.blockType == BlockFile || base.blockType == BlockSub) && (base.blockFlags & FileOldComment))
    return parsedSize;
  if (base.blockType == BlockMain && (base.blockFlags & MainOldComment)) return kMainHeaderSize;
  return base.headerSize;
}

bool DecodeBlockHeader(const uint8_t* data, size_t size, BlockHeader& out) {
  ByteCursor c(data, size, 0);
  // Reset first, so fields absent from the data keep their defaults.
  out = BlockHeader();
  ReadBase(c, out);
  return !c.Short();
}

bool DecodeMainHeader(const uint8_t* data, size_t size, MainHeader& out) {
  ByteCursor c(data, size, 0);
  out = MainHeader();
  ReadBase(c, out);
  out.reserved16 = c.U16();
  out.reserved32 = c.U32();
  // The encryption version byte is present only when its flag is set; otherwise the default stays.
  if (out.blockFlags & MainCryptVersion) out.cryptVersion = c.U8();
  return !c.Short();
}

bool DecodeEndHeader(const uint8_t* data, size_t size, EndHeader& out) {
  ByteCursor c(data, size, 0);
  out = EndHeader();
  ReadBase(c, out);
  if (out.blockFlags & EndDataCrc) out.archiveDataCrc = c.U32();
  if (out.blockFlags & EndVolumeNumber) out.volumeNumber = c.U16();
  return !c.Short();
}

bool DecodeExtraDataSize(const uint8_t* data, size_t size, uint32_t& extraDataSize) {
  // The data-area size is the 32-bit field right after the base header.
  ByteCursor c(data, size, kBaseHeaderSize);
  extraDataSize = c.U32();
  return !c.Short();
}

size_t DecodeExtTime(const uint8_t* data, size_t size, uint32_t dosTime, HeaderTime times[4]) {
  ByteCursor c(data, size, 0);
  uint16_t flags = c.U16();
  for (int index = 0; index < 4; index++) {
    // Index 0 takes the top nibble. In each nibble, bit 8 marks the time as present, bit 4 an
    // extra second and the low two bits the count of remainder bytes.
    unsigned g = (flags >> ((3 - index) * 4)) & 0x0F;
    if (!(g & 8)) continue;
    HeaderTime& t = times[index];
    t.set = true;
    // Index 0 reuses the DOS time from the fixed fields; the others store their own four bytes.
    t.dosTime = index == 0 ? dosTime : c.U32();
    t.extraSecond = (g & 4) ? 1 : 0;
    unsigned n = g & 3;
    uint32_t rem = 0;
    // Remainder bytes fill the high end of a 24-bit value: with n = 2 the first byte goes to bits
    // 8-15 and the second to bits 16-23.
    for (unsigned j = 0; j < n; j++) rem |= uint32_t(c.U8()) << (8 * (j + 3 - n));
    t.remainder = rem;
  }
  return c.Short() ? 0 : c.Pos();
}

bool DecodeFileHeader(const uint8_t* data, size_t size, FileHeader& out, bool decodeNames) {
  out = FileHeader();
  ByteCursor c(data, size, 0);
  ReadBase(c, out);
  out.packedSize = c.U32();
  out.unpackedSize = c.U32();
  out.hostSystem = c.U8();
  out.dataCrc = c.U32();
  out.dosTime = c.U32();
  out.versionNeeded = c.U8();
  out.method = c.U8();
  out.nameLength = c.U16();
  out.attributes = c.U32();
  if (out.blockFlags & FileLargeSizes) {
    out.packedSizeHigh = c.U32();
    out.unpackedSizeHigh = c.U32();
  } else if (out.unpackedSize == 0xFFFFFFFFu) {
    out.unpackedSize = 0;
    out.unpackedSizeHigh = 0x7FFFFFFF;
  }
  out.fullPackedSize = (uint64_t(out.packedSizeHigh) << 32) | out.packedSize;
  out.fullUnpackedSize = (uint64_t(out.unpackedSizeHigh) << 32) | out.unpackedSize;

  // Name field: the first kMaxNameField bytes are kept; the cursor passes
  // the whole field.
  size_t taken = out.nameLength < kMaxNameField ? out.nameLength : kMaxNameField;
  uint8_t field[kMaxNameField + 1];
  c.Bytes(field, taken);
  field[taken] = 0;
  c.Skip(out.nameLength - taken);
  size_t narrowLen = 0;
  while (narrowLen < taken && narrowLen < kMaxNameChars && field[narrowLen] != 0) narrowLen++;
  std::memcpy(out.name, field, narrowLen);
  out.name[narrowLen] = 0;

  if (out.blockType == BlockSub) {
    // 32 is the size of the fixed fields read above without the large-size pair; the rest of the
    // header, less any salt, is the embedded data.
    long embedded = long(out.headerSize) - long(out.nameLength) - 32;
    if (out.blockFlags & FileSalt) embedded -= long(kSaltSize);
    if (embedded > 0) {
      size_t n = size_t(embedded);
      // Only the bytes present are copied, but Skip passes the full length so that a short header
      // is flagged.
      if (n > c.Available()) {
        n = c.Available();
      }
      out.embeddedData.assign(c.Here(), c.Here() + n);
      c.Skip(size_t(embedded));
    }
  } else if (decodeNames) {
    // Unicode names are decoded from the same field, for file blocks only and only when
    // decodeNames is set.
    if (out.blockFlags & FileUnicodeName) DecodeUnicodeName(field, taken, out);
    NormaliseFileHeader(out);
  }

  if (out.blockFlags & FileSalt) c.Bytes(out.salt, kSaltSize);

  // The modification time is set from the DOS time even when no extended time record follows.
  out.times[TimeModify].set = true;
  out.times[TimeModify].dosTime = out.dosTime;
  bool complete = !c.Short();
  if (out.blockFlags & FileExtTime) {
    size_t used = DecodeExtTime(c.Here(), c.Available(), out.dosTime, out.times);
    // A short extended time record consumes the rest of the data and makes the decode incomplete.
    if (used == 0) {
      complete = false;
      c.Skip(c.Available());
    } else {
      c.Skip(used);
    }
  }
  out.parsedSize = c.Pos() < size ? c.Pos() : size;
  // Succeeds only when every field was present and the stated header size fits in the data.
  return complete && out.headerSize <= size;
}

// ---- encoding -----------------------------------------------------------------

void EncodeMainHeader(MainHeader& h, std::vector<uint8_t>& out, const EncodeControl& control) {
  size_t start = out.size();
  // A zero type gets the default for this header kind.
  h.blockType = h.blockType ? h.blockType : uint8_t(BlockMain);
  PutBase(out, h);
  PutU16(out, h.reserved16);
  PutU32(out, h.reserved32);
  if (h.blockFlags & MainCryptVersion) out.push_back(h.cryptVersion);
  // When sizes are computed, the checksum covers everything just written; otherwise it covers the
  // header size given by the caller.
  FinishHeader(h, out, start, control.computeSize ? out.size() - start : h.headerSize, control);
}

void EncodeEndHeader(EndHeader& h, std::vector<uint8_t>& out, const EncodeControl& control) {
  size_t start = out.size();
  h.blockType = h.blockType ? h.blockType : uint8_t(BlockEnd);
  PutBase(out, h);
  if (h.blockFlags & EndDataCrc) PutU32(out, h.archiveDataCrc);
  if (h.blockFlags & EndVolumeNumber) PutU16(out, h.volumeNumber);
  FinishHeader(h, out, start, control.computeSize ? out.size() - start : h.headerSize, control);
}

void EncodeRawBlock(BlockHeader& h, const std::vector<uint8_t>& body, std::vector<uint8_t>& out,
                    const EncodeControl& control) {
  size_t start = out.size();
  PutBase(out, h);
  out.insert(out.end(), body.begin(), body.end());
  FinishHeader(h, out, start, control.computeSize ? out.size() - start : h.headerSize, control);
}

std::vector<uint8_t> EncodeExtTime(const HeaderTime times[4]) {
  std::vector<uint8_t> out;
  uint16_t flags = 0;
  std::vector<uint8_t> body;
  for (int index = 0; index < 4; index++) {
    const HeaderTime& t = times[index];
    if (!t.set) continue;
    uint32_t rem = t.remainder & 0xFFFFFF;
    // Trailing zero bytes of the remainder are dropped. Example: 0x123400 gives n = 2, writing
    // 0x34 and then 0x12, which the decoder puts back at bits 8 and 16.
    unsigned n = (rem & 0xFF) ? 3 : (rem & 0xFF00) ? 2 : (rem & 0xFF0000) ? 1 : 0;
    unsigned g = 8 | (t.extraSecond ? 4 : 0) | n;
    flags = uint16_t(flags | (g << ((3 - index) * 4)));
    // The modification time's DOS value lives in the fixed fields, so it is not written again
    // here.
    if (index != 0) PutU32(body, t.dosTime);
    for (unsigned j = 0; j < n; j++) body.push_back(uint8_t(rem >> (8 * (j + 3 - n))));
  }
  // No set time gives an empty record, without even the flag word.
  if (flags == 0) return out;
  PutU16(out, flags);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void EncodeFileHeader(FileHeader& h, const std::vector<uint8_t>& nameField, std::vector<uint8_t>& out,
                      const EncodeControl& control) {
  size_t start = out.size();
  h.blockType = h.blockType ? h.blockType : uint8_t(BlockFile);
  // With computeSize, the split size fields, the large-size flag and the name length are derived
  // from the full values and the name field.
  if (control.computeSize) {
    h.packedSize = uint32_t(h.fullPackedSize);
    h.packedSizeHigh = uint32_t(h.fullPackedSize >> 32);
    h.unpackedSize = uint32_t(h.fullUnpackedSize);
    h.unpackedSizeHigh = uint32_t(h.fullUnpackedSize >> 32);
    if (h.packedSizeHigh || h.unpackedSizeHigh) h.blockFlags |= FileLargeSizes;
    h.nameLength = uint16_t(nameField.size() > 0xFFFF ? 0xFFFF : nameField.size());
    if (h.blockType == BlockFile && h.times[TimeModify].set) h.dosTime = h.times[TimeModify].dosTime;
    bool anyTime = false;
    // A plain modification time needs no extended record; any other set time, or extra precision
    // on the modification time, does.
    for (int i = 0; i < 4; i++) anyTime = anyTime || (h.times[i].set && (i != 0 || h.times[i].remainder || h.times[i].extraSecond));
    if (h.blockType == BlockFile) {
      if (anyTime) h.blockFlags |= FileExtTime;
      else h.blockFlags &= uint16_t(~FileExtTime);
    }
  }
  PutBase(out, h);
  PutU32(out, h.packedSize);
  PutU32(out, h.unpackedSize);
  out.push_back(h.hostSystem);
  PutU32(out, h.dataCrc);
  PutU32(out, h.dosTime);
  out.push_back(h.versionNeeded);
  out.push_back(h.method);
  PutU16(out, h.nameLength);
  PutU32(out, h.attributes);
  if (h.blockFlags & FileLargeSizes) {
    PutU32(out, h.packedSizeHigh);
    PutU32(out, h.unpackedSizeHigh);
  }
  out.insert(out.end(), nameField.begin(), nameField.end());
  if (h.blockType == BlockSub) out.insert(out.end(), h.embeddedData.begin(), h.embeddedData.end());
  if (h.blockFlags & FileSalt) out.insert(out.end(), h.salt, h.salt + kSaltSize);
  if (h.blockFlags & FileExtTime) {
    HeaderTime times[4] = {h.times[0], h.times[1], h.times[2], h.times[3]};
    times[TimeModify].set = true;  // the flag word must announce what follows
    times[TimeModify].dosTime = h.dosTime;
    std::vector<uint8_t> ext = EncodeExtTime(times);
    out.insert(out.end(), ext.begin(), ext.end());
  }
  h.parsedSize = out.size() - start;
  // Unless sizes are computed, the range follows ChecksumRange; old-comment headers are checked
  // over everything written either way.
  size_t checked = control.computeSize ? h.parsedSize : ChecksumRange(h, h.parsedSize);
  if (h.blockFlags & FileOldComment) checked = h.parsedSize;
  FinishHeader(h, out, start, checked, control);
}

}  // namespace zol
