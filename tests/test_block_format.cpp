/*
 * Tests the archive block encoders and decoders for main, end, file, sub and unknown block kinds.
 * Most tests encode a header struct into a byte vector, decode it back and compare the fields.
 * They also check that the stored checksum equals HeaderChecksum over the byte range that
 * ChecksumRange or headerSize gives. The expected sizes pin down how many bytes each flag adds.
 * Other tests feed truncated prefixes, a forged name length and hand-set size or checksum fields,
 * and expect decoding to stay inside the given length and report failure. EncodeControl turns off
 * the encoder's own size and checksum computation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "archive/block_format.h"
#include "crypt/crc32.h"

namespace zol {
namespace {

// Copies the characters without the terminating zero, so the encoder sees a name exactly strlen
// bytes long.
std::vector<uint8_t> NameBytes(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

TEST(BlockFormat, MarkerBytes) {
  // Seven bytes are compared, so the zero byte written at the end of the literal is part of the
  // marker.
  EXPECT_EQ(0, std::memcmp(kArchiveMarker, "Zol!\x1a\x07\x00", 7));
}

TEST(BlockFormat, ZeroMainBlockChecksum) {
  MainHeader h;
  std::vector<uint8_t> bytes;
  // The encoder writes headerSize and checksum back into h, which is why they are checked on h
  // after encoding.
  EncodeMainHeader(h, bytes);
  ASSERT_EQ(bytes.size(), 13u);
  EXPECT_EQ(h.headerSize, 13);
  EXPECT_EQ(h.checksum, 0x90CF);
  // The checksum is stored low byte first (0x90CF gives CF then 90). Byte 2 is the type byte that
  // the truncation test also uses to pick a decoder.
  EXPECT_EQ(bytes[0], 0xCF);
  EXPECT_EQ(bytes[1], 0x90);
  EXPECT_EQ(bytes[2], 0x73);
}

TEST(BlockFormat, MainHeaderRoundTrips) {
  struct Case { uint16_t flags; uint8_t cryptVersion; size_t size; };
  // A header is 13 bytes without MainCryptVersion and 14 with it, so that flag adds one byte for
  // cryptVersion. The last case also sets the unnamed bits 0x0001 and 0x0100, which must survive
  // the round trip.
  const Case cases[] = {
      {0, 0, 13},
      {MainSolid | MainNewNumbering, 0, 13},
      {MainEncryptedHeaders | MainCryptVersion, 36, 14},
      {MainSolid | MainEncryptedHeaders | MainCryptVersion | 0x0001 | 0x0100, 29, 14},
  };
  for (const Case& c : cases) {
    MainHeader h;
    h.blockFlags = c.flags;
    h.cryptVersion = c.cryptVersion;
    // The reserved fields get non-zero patterns so that a decoder that dropped or swapped them
    // would fail the comparison.
    h.reserved16 = 0x1234;
    h.reserved32 = 0xDEADBEEF;
    std::vector<uint8_t> bytes;
    EncodeMainHeader(h, bytes);
    ASSERT_EQ(bytes.size(), c.size);
    MainHeader d;
    ASSERT_TRUE(DecodeMainHeader(bytes.data(), bytes.size(), d));
    EXPECT_EQ(d.blockFlags, c.flags);
    EXPECT_EQ(d.cryptVersion, c.cryptVersion);
    EXPECT_EQ(d.reserved16, 0x1234);
    EXPECT_EQ(d.reserved32, 0xDEADBEEFu);
    EXPECT_EQ(d.headerSize, c.size);
    EXPECT_EQ(HeaderChecksum(bytes.data(), ChecksumRange(d, 0)), d.checksum);
  }
}

TEST(BlockFormat, EndHeaderSizesByFlags) {
  struct Case { uint16_t flags; size_t size; };
  // Base size 7. EndDataCrc adds 4 bytes (11) and EndVolumeNumber adds 2 (9). EndNextVolume and
  // EndRecoveryPadding add none, so all four flags give 7 + 4 + 2 = 13.
  const Case cases[] = {{0, 7}, {EndNextVolume, 7}, {EndDataCrc, 11}, {EndVolumeNumber, 9},
                        {EndDataCrc | EndVolumeNumber | EndNextVolume | EndRecoveryPadding, 13}};
  for (const Case& c : cases) {
    EndHeader h;
    h.blockFlags = c.flags;
    h.archiveDataCrc = 0x01020304;
    h.volumeNumber = 7;
    std::vector<uint8_t> bytes;
    EncodeEndHeader(h, bytes);
    ASSERT_EQ(bytes.size(), c.size);
    EndHeader d;
    ASSERT_TRUE(DecodeEndHeader(bytes.data(), bytes.size(), d));
    EXPECT_EQ(d.blockType, BlockEnd);
    EXPECT_EQ(d.blockFlags, c.flags);
    // archiveDataCrc and volumeNumber are set on every source header, but they come back zero when
    // their flag is clear, so the encoder leaves them out and the decoder clears them.
    EXPECT_EQ(d.archiveDataCrc, (c.flags & EndDataCrc) ? 0x01020304u : 0u);
    EXPECT_EQ(d.volumeNumber, (c.flags & EndVolumeNumber) ? 7 : 0);
    EXPECT_EQ(HeaderChecksum(bytes.data(), d.headerSize), d.checksum);
  }
}

// A file header with a data area, 32-bit sizes, only a modification time and no salt; the tests
// add flags on top of it. The DOS time puts distinct values at bit offsets 25, 21, 16, 11, 5 and
// 0, so a misplaced field would show.
FileHeader SampleFile() {
  FileHeader h;
  h.blockFlags = HasDataArea;
  h.fullPackedSize = 1000;
  h.fullUnpackedSize = 2000;
  h.hostSystem = HostWindows;
  h.dataCrc = 0xCAFEBABE;
  h.times[TimeModify].set = true;
  h.times[TimeModify].dosTime = (41u << 25) | (3u << 21) | (14u << 16) | (15u << 11) | (9u << 5) | 13;
  h.versionNeeded = 29;
  h.method = 0x33;
  h.attributes = AttrArchive | AttrReadOnly;
  return h;
}

TEST(BlockFormat, FileHeaderRoundTripsEveryFlag) {
  struct Case {
    const char* what;
    uint16_t extraFlags;
    uint64_t packed, unpacked;
    bool salt;
    bool times;
  };
  // In "large" and "everything" a size has bits above 32, so the encoder must set FileLargeSizes.
  // The "ext times" and "everything" cases must make it set FileExtTime.
  const Case cases[] = {
      {"plain", 0, 1000, 2000, false, false},
      {"split both", FileSplitBefore | FileSplitAfter, 1000, 2000, false, false},
      {"encrypted solid", FileEncrypted | FileSolid, 10, 0, true, false},
      {"directory", FileDirectory, 0, 0, false, false},
      {"large", 0, 0x123456789ull, 0x500000000ull, false, false},
      {"ext times", 0, 5, 5, false, true},
      {"everything", FileSplitBefore | FileSolid | FileEncrypted, 0x100000000ull, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileHeader h = SampleFile();
    h.blockFlags |= c.extraFlags;
    h.fullPackedSize = c.packed;
    h.fullUnpackedSize = c.unpacked;
    if (c.salt) {
      h.blockFlags |= FileSalt;
      // Distinct salt bytes 0xA0 to 0xA7, so an offset or order error shows in the memcmp below.
      for (int i = 0; i < 8; i++) h.salt[i] = uint8_t(0xA0 + i);
    }
    if (c.times) {
      h.times[TimeModify].remainder = 1234567;
      h.times[TimeModify].extraSecond = 1;
      h.times[TimeCreate] = {true, 0x4A000000u, 0, 0x123400};
      h.times[TimeAccess] = {true, 0x4B000000u, 1, 0};
      h.times[TimeArchive] = {true, 0x4C000000u, 0, 0x56};
    }
    std::vector<uint8_t> bytes = {0xEE};  // the encoder appends after what is there
    EncodeFileHeader(h, NameBytes("dir\\file.txt"), bytes);
    FileHeader d;
    // Decoding starts past the 0xEE byte, and headerSize must count only the bytes the encoder
    // appended.
    ASSERT_TRUE(DecodeFileHeader(bytes.data() + 1, bytes.size() - 1, d, true));
    EXPECT_EQ(d.headerSize, bytes.size() - 1);
    EXPECT_EQ(d.checksum, HeaderChecksum(bytes.data() + 1, d.headerSize));
    // FileLargeSizes and FileExtTime are masked out because the encoder derives them from the
    // sizes and times. Every other flag must come through as it was given.
    EXPECT_EQ(d.blockFlags & uint16_t(~FileLargeSizes & ~FileExtTime), h.blockFlags & uint16_t(~FileLargeSizes & ~FileExtTime));
    // For example, 0x123456789 >> 32 is 1, so the flag is expected; 1000 >> 32 is 0, so it is not.
    EXPECT_EQ(bool(d.blockFlags & FileLargeSizes), (c.packed >> 32) || (c.unpacked >> 32));
    EXPECT_EQ(bool(d.blockFlags & FileExtTime), c.times);
    EXPECT_EQ(d.fullPackedSize, c.packed);
    EXPECT_EQ(d.fullUnpackedSize, c.unpacked);
    EXPECT_EQ(d.dataCrc, 0xCAFEBABEu);
    EXPECT_EQ(d.dosTime, h.times[TimeModify].dosTime);
    EXPECT_EQ(d.hostSystem, HostWindows);
    EXPECT_EQ(d.versionNeeded, 29);
    EXPECT_EQ(d.method, 0x33);
    EXPECT_EQ(d.attributes, AttrArchive | AttrReadOnly);
    EXPECT_STREQ(d.name, "dir\\file.txt");
    EXPECT_EQ(d.wideName[0], 0);
    EXPECT_EQ(d.IsDirectory(), bool(c.extraFlags & FileDirectory));
    // With nothing after the parsed fields, parsedSize equals headerSize; the old-comment test
    // below shows the case where they differ.
    EXPECT_EQ(d.parsedSize, d.headerSize);
    if (c.salt) {
      EXPECT_EQ(0, std::memcmp(d.salt, h.salt, 8));
    }
    for (int i = 0; i < 4; i++) {
      SCOPED_TRACE(i);
      // Index 0 is the modification time that SampleFile always sets. The other three are expected
      // only when the case adds extended times.
      bool want = i == 0 || c.times;
      EXPECT_EQ(d.times[i].set, want);
      if (!want) continue;
      EXPECT_EQ(d.times[i].dosTime, h.times[i].dosTime);
      EXPECT_EQ(d.times[i].extraSecond, h.times[i].extraSecond);
      EXPECT_EQ(d.times[i].remainder, h.times[i].remainder);
    }
  }
}

// An unpacked size of 0xFFFFFFFF without FileLargeSizes decodes with high word 0x7FFFFFFF and low
// word 0, which gives 0x7FFFFFFF00000000.
TEST(BlockFormat, UnknownUnpackedSizeWithoutLargeSizes) {
  FileHeader h = SampleFile();
  h.fullUnpackedSize = 0xFFFFFFFFu;
  std::vector<uint8_t> bytes;
  EncodeFileHeader(h, NameBytes("a"), bytes);
  FileHeader d;
  ASSERT_TRUE(DecodeFileHeader(bytes.data(), bytes.size(), d, true));
  EXPECT_EQ(d.fullUnpackedSize, 0x7FFFFFFF00000000ull);
  EXPECT_EQ(d.unpackedSizeHigh, 0x7FFFFFFFu);
  EXPECT_EQ(d.unpackedSize, 0u);
}

TEST(BlockFormat, ExtTimeGroupWithTwoRemainderBytes) {
  // Flag word: modification group 0xA (present, two bytes); 0x34 0x12.
  const uint8_t field[] = {0x00, 0xA0, 0x34, 0x12};
  HeaderTime times[4];
  // The return value 4 is the number of bytes consumed. The remainder bytes 0x34 0x12 land as
  // 0x1234 << 8 = 0x123400, and dosTime comes from the 0x1234 argument because the field carries
  // no DOS word for this group.
  EXPECT_EQ(DecodeExtTime(field, sizeof field, 0x1234, times), 4u);
  EXPECT_TRUE(times[0].set);
  EXPECT_EQ(times[0].remainder, 0x123400u);
  EXPECT_EQ(times[0].dosTime, 0x1234u);
  EXPECT_EQ(times[0].extraSecond, 0);
  EXPECT_FALSE(times[1].set);
  // Cut short: the creation time's DOS word is missing.
  const uint8_t cut[] = {0x00, 0x08, 0x01};
  // The flag word 0x0800 asks for a creation time with no remainder bytes, but its four-byte DOS
  // word is cut to one byte, so the decoder returns 0 for failure.
  EXPECT_EQ(DecodeExtTime(cut, sizeof cut, 0, times), 0u);
}

TEST(BlockFormat, SubBlockEmbeddedDataAndSalt) {
  FileHeader h;
  h.blockType = BlockSub;
  h.blockFlags = HasDataArea | FileSalt;
  h.fullPackedSize = 3;
  h.fullUnpackedSize = 3;
  h.versionNeeded = 29;
  h.method = MethodStored;
  const uint8_t stream[] = {':', 0, 's', 0, 0xFF, 0};
  h.embeddedData.assign(stream, stream + sizeof stream);
  for (int i = 0; i < 8; i++) h.salt[i] = uint8_t(i + 1);
  std::vector<uint8_t> bytes;
  EncodeFileHeader(h, NameBytes("STM"), bytes);
  // 32 fixed bytes, plus 3 for the name, 6 for the embedded data and 8 for the salt, make 49.
  EXPECT_EQ(bytes.size(), 32u + 3 + 6 + 8);
  FileHeader d;
  ASSERT_TRUE(DecodeFileHeader(bytes.data(), bytes.size(), d, false));
  EXPECT_STREQ(d.name, "STM");
  EXPECT_EQ(d.embeddedData, h.embeddedData);
  EXPECT_EQ(0, std::memcmp(d.salt, h.salt, 8));
  EXPECT_EQ(d.checksum, HeaderChecksum(bytes.data(), d.headerSize));
}

TEST(BlockFormat, OldCommentChecksumCoversParsedFieldsOnly) {
  FileHeader h = SampleFile();
  h.blockFlags |= FileOldComment;
  std::vector<uint8_t> bytes;
  EncodeFileHeader(h, NameBytes("x.txt"), bytes);
  // The first encode only measures the size of the parsed fields.
  size_t parsed = bytes.size();
  // Old-style comment bytes inside the header after the parsed fields.
  EncodeControl keep;
  keep.computeSize = false;
  // With size computation off, the header claims five bytes more than the parsed fields, and the
  // appended 1 to 5 fill them.
  h.headerSize = uint16_t(parsed + 5);
  bytes.clear();
  EncodeFileHeader(h, NameBytes("x.txt"), bytes, keep);
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
  FileHeader d;
  ASSERT_TRUE(DecodeFileHeader(bytes.data(), bytes.size(), d, true));
  EXPECT_EQ(d.parsedSize, parsed);
  EXPECT_EQ(ChecksumRange(d, d.parsedSize), parsed);
  EXPECT_EQ(d.checksum, HeaderChecksum(bytes.data(), parsed));
  // The checksum covers only the parsed fields, so including the five trailing bytes gives a
  // different value.
  EXPECT_NE(d.checksum, HeaderChecksum(bytes.data(), bytes.size()));
}

TEST(BlockFormat, UnknownBlockExtraDataSize) {
  BlockHeader h;
  h.blockType = 0x70;
  h.blockFlags = HasDataArea;
  std::vector<uint8_t> body;
  PutU32(body, 100);
  std::vector<uint8_t> bytes;
  EncodeRawBlock(h, body, bytes);
  // An unknown type 0x70 with HasDataArea carries a four-byte data size, so the header is 7 + 4 =
  // 11 bytes and the block spans 11 + 100 = 111.
  ASSERT_EQ(h.headerSize, 11);
  uint32_t extra = 0;
  ASSERT_TRUE(DecodeExtraDataSize(bytes.data(), bytes.size(), extra));
  EXPECT_EQ(h.headerSize + extra, 111u);
  BlockHeader b;
  ASSERT_TRUE(DecodeBlockHeader(bytes.data(), bytes.size(), b));
  EXPECT_EQ(b.blockType, 0x70);
  EXPECT_EQ(b.checksum, HeaderChecksum(bytes.data(), 11));
}

TEST(BlockFormat, TruncatedHeadersDecodeBounded) {
  // Every prefix of every header kind decodes without reading past it (the
  // sanitizers see each prefix in a buffer of its own size) and reports a
  // short header except for the complete one.
  std::vector<std::vector<uint8_t>> headers;
  {
    MainHeader m;
    m.blockFlags = MainCryptVersion;
    m.cryptVersion = 36;
    headers.emplace_back();
    EncodeMainHeader(m, headers.back());
  }
  {
    FileHeader f = SampleFile();
    f.blockFlags |= FileSalt;
    // A packed size above 2^32 brings in the large-size fields, so their bytes are among the cut
    // points too.
    f.fullPackedSize = 0x100000001ull;
    f.times[TimeCreate] = {true, 5, 1, 77};
    std::vector<uint8_t> field = NameBytes("abc");
    field.push_back(0);
    // With FileUnicodeName set, the name field holds "abc", a zero byte and then three more bytes.
    // The narrow name must stop at the zero.
    field.insert(field.end(), {0x00, 0xC0, 0x01});
    f.blockFlags |= FileUnicodeName;
    headers.emplace_back();
    EncodeFileHeader(f, field, headers.back());
  }
  {
    EndHeader e;
    e.blockFlags = EndDataCrc | EndVolumeNumber;
    headers.emplace_back();
    EncodeEndHeader(e, headers.back());
  }
  for (const auto& full : headers) {
    for (size_t n = 0; n <= full.size(); n++) {
      std::vector<uint8_t> part(full.begin(), full.begin() + long(n));
      // The empty prefix passes nullptr, so a decoder must not touch the pointer when the length
      // is 0.
      const uint8_t* p = n ? part.data() : nullptr;
      bool ok;
      if (full[2] == BlockMain) {
        MainHeader m;
        ok = DecodeMainHeader(p, n, m);
      } else if (full[2] == BlockFile) {
        FileHeader f;
        ok = DecodeFileHeader(p, n, f, true);
        // From 28 bytes on, the name length bytes (26 and 27) are present. Checks that the narrow
        // name never grows past "abc", however the field is cut.
        if (n >= 28) {
          EXPECT_LT(std::strlen(f.name), 4u);
        }
      } else {
        EndHeader e;
        ok = DecodeEndHeader(p, n, e);
      }
      EXPECT_EQ(ok, n == full.size()) << "type " << int(full[2]) << " prefix " << n;
    }
  }
}

TEST(BlockFormat, HostileNameLengthIsBounded) {
  // nameLength says 60000 but the header holds 40 bytes: the name is cut at
  // what is there and the decoder reports the header as short.
  FileHeader f = SampleFile();
  std::vector<uint8_t> bytes;
  EncodeFileHeader(f, NameBytes("abcdefgh"), bytes);
  // Little-endian 0x60, 0xEA is 0xEA60 = 60000. The header is 32 + 8 = 40 bytes, so only the eight
  // name bytes are there to copy.
  bytes[26] = 0x60;
  bytes[27] = 0xEA;
  FileHeader d;
  EXPECT_FALSE(DecodeFileHeader(bytes.data(), bytes.size(), d, true));
  EXPECT_STREQ(d.name, "abcdefgh");
}

TEST(BlockFormat, HandSetFieldsAreKept) {
  FileHeader h = SampleFile();
  h.checksum = 0x1111;
  h.headerSize = 200;
  h.nameLength = 3;
  EncodeControl raw;
  raw.computeSize = false;
  raw.computeChecksum = false;
  std::vector<uint8_t> bytes;
  EncodeFileHeader(h, NameBytes("abc"), bytes, raw);
  // The hand-set checksum 0x1111 is written as is, low byte first, and byte 5 holds the low byte
  // of headerSize 200.
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(bytes[5], 200);
  FileHeader d;
  EXPECT_FALSE(DecodeFileHeader(bytes.data(), bytes.size(), d, true));  // header says 200 bytes
  EXPECT_EQ(d.headerSize, 200);
  EXPECT_EQ(d.checksum, 0x1111);
}

}  // namespace
}  // namespace zol
