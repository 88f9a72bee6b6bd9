// The archive block format: marker, block types, flag words, the decoded
// header records, and the conversion of headers from and to their bytes.
//
// Decoding is bounded: a decoder is given the header's bytes and never reads
// beyond them; fields that lie past the end read as zero and the decoder
// reports the header as incomplete. Encoding produces the header bytes with
// the 16-bit checksum filled in (see the Encode* functions for the fields
// they compute).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text.h"
#include "platform/time_stamp.h"

namespace zol {

// ---- marker -----------------------------------------------------------------
constexpr size_t kMarkerSize = 7;
// "Zol!\x1a\x07\x00". Writers and tests use this array (it is defined on the
// writer's side, src/pack/, which the module does not link); the module's own
// marker search compares byte by byte against constants in the code, so the
// seven bytes never stand together in the module image.
extern const uint8_t kArchiveMarker[kMarkerSize];

// ---- block types ------------------------------------------------------------
enum BlockType : uint8_t {
  BlockMain = 0x73,
  BlockFile = 0x74,
  BlockOldComment = 0x75,
  BlockVerifyOld = 0x76,
  BlockVerify = 0x79,
  BlockSub = 0x7A,
  BlockEnd = 0x7B,
};

// ---- flags ------------------------------------------------------------------
enum : uint16_t { HasDataArea = 0x8000 };

enum MainFlags : uint16_t {
  MainOldComment = 0x0002,
  MainSolid = 0x0008,
  MainNewNumbering = 0x0010,
  MainEncryptedHeaders = 0x0080,
  MainCryptVersion = 0x0200,
};

enum FileFlags : uint16_t {
  FileSplitBefore = 0x0001,
  FileSplitAfter = 0x0002,
  FileEncrypted = 0x0004,
  FileOldComment = 0x0008,
  FileSolid = 0x0010,
  FileDictionaryMask = 0x00E0,
  FileDirectory = 0x00E0,  // all three dictionary bits
  FileLargeSizes = 0x0100,
  FileUnicodeName = 0x0200,
  FileSalt = 0x0400,
  FileVersioned = 0x0800,
  FileExtTime = 0x1000,
};

enum EndFlags : uint16_t {
  EndNextVolume = 0x0001,
  EndDataCrc = 0x0002,
  EndRecoveryPadding = 0x0004,
  EndVolumeNumber = 0x0008,
};

// "CMT" sub-block attribute bit: the comment is UTF-16LE.
constexpr uint32_t CommentUnicode = 0x0001;

// Host system codes. 0..2 keep DOS/Windows attribute bits in `attributes`.
enum HostSystem : uint8_t {
  HostDos = 0,
  HostOs2 = 1,
  HostWindows = 2,
  HostUnix = 3,
  HostMacOs = 4,
  HostBeOs = 5,
};

// DOS/Windows attribute bits.
enum : uint32_t {
  AttrReadOnly = 0x01,
  AttrHidden = 0x02,
  AttrSystem = 0x04,
  AttrVolumeLabel = 0x08,
  AttrDirectory = 0x10,
  AttrArchive = 0x20,
};

// `method` byte.
constexpr uint8_t MethodStored = 0x30;

// Sizes of the fixed parts.
constexpr size_t kBaseHeaderSize = 7;
constexpr size_t kMainHeaderSize = 13;       // 14 with MainCryptVersion
constexpr size_t kFileHeaderFixedSize = 32;  // 40 with FileLargeSizes
constexpr size_t kSaltSize = 8;
// Offset of the first block after a 13-byte main block, counted from the
// marker's start; blocks from there on are encrypted with MainEncryptedHeaders.
constexpr size_t kFirstEncryptedOffset = 20;
// Unknown size marker in `unpackedSize` without FileLargeSizes.
constexpr uint64_t kUnknownUnpackedSize = 0x7FFFFFFF00000000ull;

// Name limits (characters, terminator not counted).
constexpr size_t kMaxNameChars = 1023;
constexpr size_t kMaxNameField = 4095;

// ---- records ----------------------------------------------------------------

struct BlockHeader {
  uint16_t checksum = 0;
  uint8_t blockType = 0;
  uint16_t blockFlags = 0;
  uint16_t headerSize = 0;
};

struct MainHeader : BlockHeader {
  uint16_t reserved16 = 0;
  uint32_t reserved32 = 0;
  uint8_t cryptVersion = 0;  // 0 when absent
};

// One time of the extended time field, as stored: the DOS time to the second
// (for the modification time it is the header's `dosTime`), an extra second,
// and the remainder below one second in units of 100 ns. A `TimeStamp` is
// TimeFromDosTime(dosTime) with `second` += `extraSecond` and the remainder
// set to `remainder`.
struct HeaderTime {
  bool set = false;
  uint32_t dosTime = 0;
  uint8_t extraSecond = 0;  // 0 or 1
  uint32_t remainder = 0;   // < 2^24 as stored (at most 3 bytes)
};

// The TimeStamp of a header time; unset (year 0) when the time is absent.
inline TimeStamp ToTimeStamp(const HeaderTime& t) {
  TimeStamp ts;
  if (!t.set) return ts;
  TimeFromDosTime(t.dosTime, ts);
  ts.second += t.extraSecond;
  ts.remainder = int32_t(t.remainder);
  return ts;
}

enum TimeIndex { TimeModify = 0, TimeCreate = 1, TimeAccess = 2, TimeArchive = 3 };

struct FileHeader : BlockHeader {
  uint32_t packedSize = 0;
  uint32_t unpackedSize = 0;
  uint8_t hostSystem = 0;
  uint32_t dataCrc = 0;
  uint32_t dosTime = 0;
  uint8_t versionNeeded = 0;
  uint8_t method = 0;
  uint16_t nameLength = 0;
  uint32_t attributes = 0;
  uint32_t packedSizeHigh = 0;
  uint32_t unpackedSizeHigh = 0;
  uint64_t fullPackedSize = 0;
  uint64_t fullUnpackedSize = 0;
  // Narrow name: OEM code page as stored (or converted for UTF-8 names);
  // zero-terminated, at most kMaxNameChars bytes.
  char name[kMaxNameChars + 1] = {};
  // Wide name in UTF-16; zero-terminated, empty when the block has none.
  WideChar wideName[kMaxNameChars + 1] = {};
  std::vector<uint8_t> embeddedData;  // sub-blocks only
  uint8_t salt[kSaltSize] = {};
  HeaderTime times[4];  // TimeModify, TimeCreate, TimeAccess, TimeArchive
  // Header bytes up to the end of the last field parsed (the checksummed
  // range with FileOldComment).
  size_t parsedSize = 0;

  bool IsDirectory() const { return (blockFlags & FileDictionaryMask) == FileDirectory; }
};

struct EndHeader : BlockHeader {
  uint32_t archiveDataCrc = 0;
  uint16_t volumeNumber = 0;
};

// ---- checksum -----------------------------------------------------------------

// Low 16 bits of the complemented CRC-32 of header[2 .. checkedSize); 0 when
// checkedSize is below 3 (the CRC of nothing).
uint16_t HeaderChecksum(const uint8_t* header, size_t checkedSize);

// The checksummed range of a decoded header (bytes from the header's start).
size_t ChecksumRange(const BlockHeader& base, size_t parsedSize);

// ---- decoding -----------------------------------------------------------------
// Every decoder takes the header's bytes (from its first byte, the checksum)
// and their count. They return false when the bytes end before a field that
// the header's flags and sizes call for; the fields read so far are kept and
// the missing ones are zero.

bool DecodeBlockHeader(const uint8_t* data, size_t size, BlockHeader& out);
bool DecodeMainHeader(const uint8_t* data, size_t size, MainHeader& out);
// File blocks and sub-blocks. `decodeNames`: for file blocks, decode the
// Unicode name and normalise the entry (file_names.h); sub-blocks pass false.
bool DecodeFileHeader(const uint8_t* data, size_t size, FileHeader& out, bool decodeNames);
bool DecodeEndHeader(const uint8_t* data, size_t size, EndHeader& out);
// Unknown block types with HasDataArea: the 4-byte size of the data area.
bool DecodeExtraDataSize(const uint8_t* data, size_t size, uint32_t& extraDataSize);

// Applies the extended time field starting at `data` (size bytes available)
// to `times`; returns the number of bytes consumed, or 0 when the field is
// cut short (times read so far are kept).
size_t DecodeExtTime(const uint8_t* data, size_t size, uint32_t dosTime, HeaderTime times[4]);

// ---- encoding -----------------------------------------------------------------
// The encoders append one header to `out`. Unless told otherwise they compute
// `headerSize`, the size-dependent flags and `checksum`, and store them back
// into the record.

struct EncodeControl {
  bool computeSize = true;      // set headerSize (and nameLength) from the content
  bool computeChecksum = true;  // set checksum from the bytes
};

void EncodeMainHeader(MainHeader& h, std::vector<uint8_t>& out, const EncodeControl& control = {});

// `nameField`: the raw name field (OEM name, or OEM name + 0 + compact form,
// or UTF-8). Splits fullPackedSize/fullUnpackedSize into the low and high
// words and sets FileLargeSizes when a high word is non-zero (when
// computeSize). Writes the salt with FileSalt, the extended time with
// FileExtTime (from `times`), and `embeddedData` for sub-blocks.
void EncodeFileHeader(FileHeader& h, const std::vector<uint8_t>& nameField, std::vector<uint8_t>& out,
                      const EncodeControl& control = {});

void EncodeEndHeader(EndHeader& h, std::vector<uint8_t>& out, const EncodeControl& control = {});

// Any block from its base fields and the bytes after them (unknown types,
// verification blocks, old comment blocks); headerSize = 7 + body size.
void EncodeRawBlock(BlockHeader& h, const std::vector<uint8_t>& body, std::vector<uint8_t>& out,
                    const EncodeControl& control = {});

// The extended time field for `times` (modification uses the header's DOS
// time and writes no DOS time of its own). Empty when no time is set.
std::vector<uint8_t> EncodeExtTime(const HeaderTime times[4]);

// Little-endian helpers for writers.
void PutU16(std::vector<uint8_t>& out, uint16_t v);
void PutU32(std::vector<uint8_t>& out, uint32_t v);

}  // namespace zol
