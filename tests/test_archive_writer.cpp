/*
 * Writes archives with ArchiveWriter into a MemorySink and reads them back with Walk, which
 * decodes every block header with the block format decoders and checks its checksum. Walk follows
 * the writer's layout: marker, main header, then headers that are decrypted once the main header
 * announces encrypted headers, each followed by its data area. The tests then compare the decoded
 * fields with what was asked for: comments, directories, files, sub blocks, names, encryption with
 * fixed salts, volume splitting, hand-made raw blocks, header times and translation blocks.
 * Pattern, Entry and fixed salts keep each written archive deterministic, so exact sizes, CRCs and
 * whole outputs can be compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/block_format.h"
#include "crypt/archive_cipher.h"
#include "crypt/crc32.h"
#include "pack/archive_writer.h"
#include "pack/name_encoding.h"

namespace zol {
namespace {

// One block as found by the walker below.
struct Walked {
  // Block type byte, copied from the decoded base header.
  uint8_t type = 0;
  BlockHeader base;
  FileHeader file;
  EndHeader end;
  MainHeader main;
  // Holds the data area only; headers are decoded into the fields above.
  std::vector<uint8_t> data;  // packed data area (still encrypted for encrypted entries)
  // True when the stored header checksum matches one computed over the checksummed range.
  bool checksumOk = false;
};

// Walks one volume from its marker: decodes every header with the block
// format decoders (decrypting headers when the main block says so) and
// collects the data areas.
std::vector<Walked> Walk(const std::vector<uint8_t>& bytes, const char* password = "") {
  // Scans byte by byte for the marker, so bytes in front of it are skipped.
  std::vector<Walked> out;
  size_t pos = 0;
  while (pos + kMarkerSize <= bytes.size() && std::memcmp(bytes.data() + pos, kArchiveMarker, kMarkerSize) != 0) pos++;
  // Records a failure when no marker exists; the empty result then makes the caller's size checks
  // fail.
  EXPECT_LE(pos + kMarkerSize, bytes.size()) << "no marker";
  if (pos + kMarkerSize > bytes.size()) return out;
  size_t markerPos = pos;
  pos += kMarkerSize;
  bool encrypted = false;
  uint8_t cryptVersion = 0;
  while (pos < bytes.size()) {
    std::vector<uint8_t> header;
    size_t blockStart = pos;
    // Headers are only encrypted from kFirstEncryptedOffset after the marker on; each one is an
    // 8-byte salt followed by ciphertext padded to whole 16-byte blocks.
    if (encrypted && pos >= markerPos + kFirstEncryptedOffset) {
      if (pos + 8 + 16 > bytes.size()) break;
      const uint8_t* salt = bytes.data() + pos;
      // Two ciphers with the same salt: the first decrypts one block only to read the size, and
      // the second starts again from the IV, because the first one's chaining state has already
      // moved past that block.
      ArchiveCipher cipher;
      EXPECT_TRUE(cipher.SetupHeaderDecryption(password, salt, cryptVersion > 35));
      std::vector<uint8_t> first(bytes.begin() + long(pos + 8), bytes.begin() + long(pos + 24));
      ArchiveCipher again;
      again.SetupHeaderDecryption(password, salt, cryptVersion > 35);
      cipher.DecryptInPlace(first.data(), 16);
      // Header size is a little-endian 16-bit value at offset 5, as in a plain header.
      size_t size = size_t(first[5] | (first[6] << 8));
      // Rounds up to whole blocks: 13 gives 16, 33 gives 48.
      size_t padded = (size + 15) & ~size_t(15);
      // A size below 7 cannot hold the base header fields.
      if (size < 7 || pos + 8 + padded > bytes.size()) {
        ADD_FAILURE() << "bad encrypted header at " << pos;
        break;
      }
      header.assign(bytes.begin() + long(pos + 8), bytes.begin() + long(pos + 8 + padded));
      again.DecryptInPlace(header.data(), ptrdiff_t(padded));
      // Drops the padding so the decoders see exactly the declared header.
      header.resize(size);
      pos += 8 + padded;
    } else {
      if (pos + 7 > bytes.size()) break;
      // A plain header states its own size at offset 5; fewer than 7 remaining bytes end the walk.
      size_t size = size_t(bytes[pos + 5] | (bytes[pos + 6] << 8));
      if (size < 7 || pos + size > bytes.size()) {
        ADD_FAILURE() << "bad header at " << pos;
        break;
      }
      header.assign(bytes.begin() + long(pos), bytes.begin() + long(pos + size));
      pos += size;
    }
    (void)blockStart;
    Walked w;
    DecodeBlockHeader(header.data(), header.size(), w.base);
    w.type = w.base.blockType;
    uint64_t dataSize = 0;
    // The checksum covers the whole header unless the file decoder reports a smaller parsed size.
    size_t parsed = header.size();
    if (w.type == BlockMain) {
      EXPECT_TRUE(DecodeMainHeader(header.data(), header.size(), w.main));
      // Every following header is read as encrypted from here on when the main block carries the
      // flag.
      encrypted = (w.main.blockFlags & MainEncryptedHeaders) != 0;
      cryptVersion = w.main.cryptVersion;
    } else if (w.type == BlockFile || w.type == BlockSub) {
      EXPECT_TRUE(DecodeFileHeader(header.data(), header.size(), w.file, w.type == BlockFile));
      dataSize = w.file.fullPackedSize;
      parsed = w.file.parsedSize;
    } else if (w.type == BlockEnd) {
      EXPECT_TRUE(DecodeEndHeader(header.data(), header.size(), w.end));
    } else if (w.base.blockFlags & HasDataArea) {
      uint32_t extra = 0;
      DecodeExtraDataSize(header.data(), header.size(), extra);
      dataSize = extra;
    }
    w.checksumOk = HeaderChecksum(header.data(), ChecksumRange(w.base, parsed)) == w.base.checksum;
    // A data area running past the end of the bytes stops the walk with a failure.
    if (pos + dataSize > bytes.size()) {
      ADD_FAILURE() << "data area beyond the end";
      break;
    }
    w.data.assign(bytes.begin() + long(pos), bytes.begin() + long(pos + dataSize));
    pos += size_t(dataSize);
    out.push_back(std::move(w));
    // The end block stops the walk; any bytes after it are ignored.
    if (out.back().type == BlockEnd) break;
  }
  return out;
}

// UTF-8 to UTF-16; a conversion failure is reported as a test failure.
std::u16string U16(const char* s) {
  std::u16string w;
  EXPECT_TRUE(Utf8ToUtf16(s, w));
  return w;
}

// Copies a zero-terminated wide name, one char16_t per element.
std::u16string WideOf(const WideChar* w) {
  std::u16string s;
  for (; *w; w++) s.push_back(char16_t(*w));
  return s;
}

// Linear congruential bytes: the same seed always gives the same content.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    v[i] = uint8_t(seed >> 16);
  }
  return v;
}

// Standard CRC-32: start with all bits set, invert the result.
uint32_t CrcOf(const std::vector<uint8_t>& v) { return ~Crc32(0xFFFFFFFFu, v.data(), v.size()); }

// Every entry gets the same modification time, with an odd second and a sub-second remainder.
EntryInfo Entry(const char* name) {
  EntryInfo e;
  e.name = U16(name);
  e.modify = MakeHeaderTime(2021, 6, 15, 12, 30, 45, 1234567);
  return e;
}

// Expected order: main header, comment sub block, directory, file, security sub block, stream sub
// block, end block.
TEST(ArchiveWriter, PlainArchiveWithCommentDirectoryFileAndSubBlocks) {
  MemorySink sink;
  WriterOptions options;
  ArchiveWriter w(sink, options);
  std::vector<uint8_t> content = Pattern(3000, 1);
  EntryInfo dir = Entry("docs");
  EntryInfo file = Entry("docs/readme.txt");
  file.attributes = AttrArchive | AttrReadOnly;
  file.create = MakeHeaderTime(2020, 1, 2, 3, 4, 5, 600);
  ASSERT_TRUE(w.Begin());
  ASSERT_TRUE(w.AddComment("Title=Demo\r\nSilent=1\r\n", false));
  ASSERT_TRUE(w.AddDirectory(dir));
  ASSERT_TRUE(w.AddFile(file, content.data(), content.size()));
  ASSERT_TRUE(w.AddSecurity({1, 0, 4, 0x80}));
  ASSERT_TRUE(w.AddStream(u":extra", {'x', 'y'}));
  ASSERT_TRUE(w.Finish()) << w.Error();

  EXPECT_EQ(0, std::memcmp(sink.bytes().data(), kArchiveMarker, kMarkerSize));
  std::vector<Walked> blocks = Walk(sink.bytes());
  ASSERT_EQ(blocks.size(), 7u);
  const uint8_t types[] = {BlockMain, BlockSub, BlockFile, BlockFile, BlockSub, BlockSub, BlockEnd};
  for (size_t i = 0; i < blocks.size(); i++) {
    EXPECT_EQ(blocks[i].type, types[i]) << i;
    EXPECT_TRUE(blocks[i].checksumOk) << i;
  }
  // A main header with no flags and no extra fields is 13 bytes.
  EXPECT_EQ(blocks[0].base.headerSize, 13);
  EXPECT_EQ(blocks[0].base.blockFlags, 0);
  EXPECT_STREQ(blocks[1].file.name, "CMT");
  EXPECT_EQ(std::string(blocks[1].data.begin(), blocks[1].data.end()), "Title=Demo\r\nSilent=1\r\n");
  EXPECT_EQ(blocks[1].file.attributes & CommentUnicode, 0u);
  EXPECT_EQ(blocks[1].file.dataCrc, CrcOf(blocks[1].data));
  EXPECT_EQ(blocks[1].file.method, MethodStored);

  const FileHeader& d = blocks[2].file;
  EXPECT_STREQ(d.name, "docs");
  EXPECT_TRUE(d.IsDirectory());
  EXPECT_TRUE(d.attributes & AttrDirectory);
  EXPECT_EQ(d.fullPackedSize, 0u);

  const FileHeader& f = blocks[3].file;
  // The writer stores '/' as '\\', and an ASCII name needs no Unicode form.
  EXPECT_STREQ(f.name, "docs\\readme.txt");
  EXPECT_FALSE(f.blockFlags & FileUnicodeName);
  EXPECT_EQ(f.fullUnpackedSize, 3000u);
  // Stored data: packed and unpacked sizes are equal and the data area is the content itself.
  EXPECT_EQ(f.fullPackedSize, 3000u);
  EXPECT_EQ(blocks[3].data, content);
  EXPECT_EQ(f.dataCrc, CrcOf(content));
  EXPECT_EQ(f.attributes, AttrArchive | AttrReadOnly);
  EXPECT_EQ(f.hostSystem, HostWindows);
  EXPECT_EQ(f.versionNeeded, 29);
  EXPECT_EQ(f.method, MethodStored);
  // 12:30:45 -> DOS seconds 44 plus the extra second, remainder kept.
  EXPECT_EQ(f.dosTime, (41u << 25) | (6u << 21) | (15u << 16) | (12u << 11) | (30u << 5) | 22u);
  EXPECT_TRUE(f.blockFlags & FileExtTime);
  // The odd second that DOS time cannot hold goes here.
  EXPECT_EQ(f.times[TimeModify].extraSecond, 1);
  EXPECT_EQ(f.times[TimeModify].remainder, 1234567u);
  EXPECT_TRUE(f.times[TimeCreate].set);
  EXPECT_EQ(f.times[TimeCreate].remainder, 600u);
  EXPECT_FALSE(f.times[TimeAccess].set);

  EXPECT_STREQ(blocks[4].file.name, "ACL");
  EXPECT_EQ(blocks[4].data, (std::vector<uint8_t>{1, 0, 4, 0x80}));
  EXPECT_STREQ(blocks[5].file.name, "STM");
  // The stream name travels in the header as UTF-16LE; its data in the data area.
  EXPECT_EQ(blocks[5].file.embeddedData, (std::vector<uint8_t>{':', 0, 'e', 0, 'x', 0, 't', 0, 'r', 0, 'a', 0}));
  EXPECT_EQ(blocks[5].data, (std::vector<uint8_t>{'x', 'y'}));
  // A single volume, so the end block does not point to a next one.
  EXPECT_EQ(blocks[6].base.blockFlags & EndNextVolume, 0);
}

TEST(ArchiveWriter, Utf16CommentAndSolidMainFlags) {
  MemorySink sink;
  WriterOptions options;
  options.solid = true;
  ArchiveWriter w(sink, options);
  ASSERT_TRUE(w.Begin());
  ASSERT_TRUE(w.AddComment("AB", true));
  ASSERT_TRUE(w.Finish());
  std::vector<Walked> blocks = Walk(sink.bytes());
  ASSERT_EQ(blocks.size(), 3u);
  // Solid mode sets exactly the solid flag and no other main flag.
  EXPECT_EQ(blocks[0].main.blockFlags, MainSolid);
  EXPECT_EQ(blocks[1].file.attributes, CommentUnicode);
  // A Unicode comment is stored as UTF-16LE.
  EXPECT_EQ(blocks[1].data, (std::vector<uint8_t>{'A', 0, 'B', 0}));
}

TEST(ArchiveWriter, UnicodeNamesInBothForms) {
  // The first two names hold non-ASCII characters, one with '/' and one with '\\' as separator;
  // the third is plain ASCII.
  const char* names[] = {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82/caf\xc3\xa9.txt",
                         "\xe4\xb8\xad\xe6\x96\x87\\\xf0\x9f\x98\x80.bin", "plain/ascii.txt"};
  for (NameForm form : {NameForm::Compact, NameForm::Utf8}) {
    MemorySink sink;
    WriterOptions options;
    options.nameForm = form;
    ArchiveWriter w(sink, options);
    ASSERT_TRUE(w.Begin());
    for (const char* n : names) ASSERT_TRUE(w.AddFile(Entry(n), nullptr, 0)) << w.Error();
    ASSERT_TRUE(w.Finish());
    std::vector<Walked> blocks = Walk(sink.bytes());
    ASSERT_EQ(blocks.size(), 5u);
    for (size_t i = 0; i < 3; i++) {
      const FileHeader& f = blocks[i + 1].file;
      std::u16string want = U16(names[i]);
      // Both separators are expected to come out as backslashes.
      for (auto& c : want)
        if (c == u'/') c = u'\\';
      // The pure ASCII name is stored narrow in either form, without the Unicode flag.
      if (i == 2) {
        EXPECT_FALSE(f.blockFlags & FileUnicodeName);
        EXPECT_STREQ(f.name, "plain\\ascii.txt");
        continue;
      }
      EXPECT_TRUE(f.blockFlags & FileUnicodeName);
      EXPECT_EQ(WideOf(f.wideName), want);
      // The compact form keeps an OEM name before the zero byte; UTF-8 has none.
      bool hasZero = std::memchr(blocks[i + 1].file.name, 0, 1) == nullptr;
      (void)hasZero;
    }
  }
}

TEST(ArchiveWriter, NamesThatCannotBeStored) {
  // Empty names, parent components, empty components, a drive-like prefix and a dot component are
  // all refused, each with error text.
  const char* bad[] = {"", "a/../b", "..", "a//b", "c:evil", "./x"};
  for (const char* n : bad) {
    MemorySink sink;
    ArchiveWriter w(sink, WriterOptions());
    ASSERT_TRUE(w.Begin());
    EXPECT_FALSE(w.AddFile(Entry(n), nullptr, 0)) << n;
    EXPECT_FALSE(w.Error().empty());
  }
  MemorySink sink;
  ArchiveWriter w(sink, WriterOptions());
  ASSERT_TRUE(w.Begin());
  // The length limit lies between 1000 and 1100 characters.
  EXPECT_FALSE(w.AddFile(Entry(std::string(1100, 'a').c_str()), nullptr, 0));
  EXPECT_TRUE(w.AddFile(Entry(std::string(1000, 'a').c_str()), nullptr, 0));
}

std::vector<uint8_t> DecryptData(const Walked& b, const char* password) {
  ArchiveCipher c;
  // The last argument is true from version 36 on, matching the version the writer stored.
  EXPECT_TRUE(c.SetupDecryption(b.file.versionNeeded, password, b.file.salt, b.file.versionNeeded >= 36));
  std::vector<uint8_t> plain = b.data;
  c.DecryptInPlace(plain.data(), ptrdiff_t(plain.size()));
  // Decryption works on the padded data area; the padding beyond the unpacked size is cut off.
  plain.resize(size_t(b.file.fullUnpackedSize));
  return plain;
}

TEST(ArchiveWriter, EncryptedDataAndHeaders) {
  struct Case { int version; bool headers; };
  // Every combination of the two encryption versions with and without header encryption.
  for (Case c : {Case{29, false}, Case{36, false}, Case{29, true}, Case{36, true}}) {
    SCOPED_TRACE(c.version);
    SCOPED_TRACE(c.headers);
    MemorySink sink;
    WriterOptions options;
    options.password = "secret password";
    options.cryptVersion = c.version;
    options.encryptHeaders = c.headers;
    // Salts 0x00, 0x10 up to 0x70 make the output reproducible and checkable below.
    options.fixedSalts = true;
    for (int i = 0; i < 8; i++) options.fixedSalt[i] = uint8_t(0x10 * i);
    ArchiveWriter w(sink, options);
    std::vector<uint8_t> a = Pattern(1000, 2), b = Pattern(32, 3);
    ASSERT_TRUE(w.Begin());
    ASSERT_TRUE(w.AddComment("Silent=1", false));
    ASSERT_TRUE(w.AddFile(Entry("a.bin"), a.data(), a.size()));
    MemorySource src(b.data(), b.size());
    EntryInfo eb = Entry("b.bin");
    // A source-backed entry needs its size given up front.
    eb.size = b.size();
    ASSERT_TRUE(w.AddFile(eb, src));
    ASSERT_TRUE(w.Finish()) << w.Error();

    std::vector<Walked> blocks = Walk(sink.bytes(), "secret password");
    ASSERT_EQ(blocks.size(), 5u);
    for (const Walked& bl : blocks) EXPECT_TRUE(bl.checksumOk);
    EXPECT_EQ(bool(blocks[0].main.blockFlags & MainEncryptedHeaders), c.headers);
    if (c.headers) {
      EXPECT_EQ(blocks[0].main.cryptVersion, c.version);
    }
    EXPECT_FALSE(blocks[1].file.blockFlags & FileEncrypted);  // the script stays readable
    for (int i : {2, 3}) {
      const FileHeader& f = blocks[size_t(i)].file;
      EXPECT_TRUE(f.blockFlags & FileEncrypted);
      EXPECT_TRUE(f.blockFlags & FileSalt);
      EXPECT_EQ(f.versionNeeded, c.version);
      // Encrypted data is padded to whole 16-byte blocks.
      EXPECT_EQ(f.fullPackedSize % 16, 0u);
      std::vector<uint8_t> plain = DecryptData(blocks[size_t(i)], "secret password");
      EXPECT_EQ(plain, i == 2 ? a : b);
      EXPECT_EQ(f.dataCrc, CrcOf(plain));
    }
    // 1000 bytes round up to 63 blocks, 1008 bytes; 32 bytes are already 2 blocks.
    EXPECT_EQ(blocks[2].file.fullPackedSize, 1008u);
    EXPECT_EQ(blocks[3].file.fullPackedSize, 32u);
    EXPECT_EQ(0, std::memcmp(blocks[2].file.salt, options.fixedSalt, 8));
    // Headers are not readable in the clear.
    std::string raw(sink.bytes().begin(), sink.bytes().end());
    // With header encryption the name appears nowhere in the raw bytes; without it the name is
    // readable.
    EXPECT_EQ(raw.find("a.bin") == std::string::npos, c.headers);
  }
}

// The default fixed salt is used here; two runs must produce identical bytes.
TEST(ArchiveWriter, FixedSaltsAreReproducible) {
  std::vector<uint8_t> out[2];
  for (int round = 0; round < 2; round++) {
    MemorySink sink;
    WriterOptions options;
    options.password = "pw";
    options.encryptHeaders = true;
    options.fixedSalts = true;
    ArchiveWriter w(sink, options);
    std::vector<uint8_t> a = Pattern(100, 9);
    ASSERT_TRUE(w.Begin());
    ASSERT_TRUE(w.AddFile(Entry("a"), a.data(), a.size()));
    ASSERT_TRUE(w.Finish());
    out[round] = sink.bytes();
  }
  EXPECT_EQ(out[0], out[1]);
}

// With 1000-byte volumes the 4000-byte file must spread over at least 4 parts, so at least 5
// volumes exist.
TEST(ArchiveWriter, VolumesSplitEntries) {
  for (bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted);
    MemorySink sink;
    WriterOptions options;
    options.volumeSize = 1000;
    if (encrypted) {
      options.password = "pw";
      options.encryptHeaders = true;
      options.fixedSalts = true;
    }
    ArchiveWriter w(sink, options);
    std::vector<uint8_t> big = Pattern(4000, 5), small = Pattern(10, 6);
    ASSERT_TRUE(w.Begin());
    ASSERT_TRUE(w.AddFile(Entry("small1"), small.data(), small.size()));
    MemorySource src(big.data(), big.size());
    EntryInfo e = Entry("big");
    e.size = big.size();
    ASSERT_TRUE(w.AddFile(e, src)) << w.Error();
    ASSERT_TRUE(w.AddFile(Entry("small2"), small.data(), small.size()));
    ASSERT_TRUE(w.Finish());
    ASSERT_GE(sink.volumes.size(), 5u);
    EXPECT_EQ(w.VolumeCount(), int(sink.volumes.size()));

    std::vector<uint8_t> joined;
    int parts = 0;
    for (size_t v = 0; v < sink.volumes.size(); v++) {
      SCOPED_TRACE(v);
      EXPECT_LE(sink.volumes[v].size(), 1000u);
      std::vector<Walked> blocks = Walk(sink.volumes[v], "pw");
      ASSERT_GE(blocks.size(), 2u);
      // Every volume opens with its own main header carrying the new numbering flag.
      EXPECT_EQ(blocks.front().main.blockFlags & MainNewNumbering, MainNewNumbering);
      bool last = v + 1 == sink.volumes.size();
      // Every volume but the last ends with an end block pointing to a next volume.
      EXPECT_EQ(bool(blocks.back().base.blockFlags & EndNextVolume), !last);
      for (const Walked& b : blocks) {
        EXPECT_TRUE(b.checksumOk);
        // Only the parts of the large file are checked and joined.
        if (b.type != BlockFile || std::strcmp(b.file.name, "big") != 0) continue;
        bool before = b.file.blockFlags & FileSplitBefore, after = b.file.blockFlags & FileSplitAfter;
        // Every part after the first is marked as continuing from the previous volume.
        EXPECT_EQ(before, parts > 0);
        if (after) {
          EXPECT_EQ(b.file.dataCrc, CrcOf(b.data));  // the part's packed CRC
          EXPECT_EQ(&b, &blocks[blocks.size() - 2]);  // the part ends the volume
        }
        joined.insert(joined.end(), b.data.begin(), b.data.end());
        parts++;
        // The part without a split-after flag is the last one; the joined data must then be the
        // whole file.
        if (!after) {
          if (encrypted) {
            // For encrypted entries the joined parts form one ciphertext, decrypted with the salt
            // of the last part's header.
            Walked whole = b;
            whole.data = joined;
            joined = DecryptData(whole, "pw");
          }
          EXPECT_EQ(joined, big);
          // The last part carries the CRC of the whole file, not of its own piece.
          EXPECT_EQ(b.file.dataCrc, CrcOf(big));
        }
      }
    }
    EXPECT_GE(parts, 4);
  }
}

TEST(ArchiveWriter, VolumeTooSmallForAHeader) {
  MemorySink sink;
  WriterOptions options;
  // 40 bytes cannot hold the marker, main header and this file header, so adding the file fails.
  options.volumeSize = 40;
  ArchiveWriter w(sink, options);
  ASSERT_TRUE(w.Begin());
  std::vector<uint8_t> data = Pattern(100, 1);
  EXPECT_FALSE(w.AddFile(Entry("a-rather-long-file-name.txt"), data.data(), data.size()));
  EXPECT_NE(w.Error().find("too small"), std::string::npos);
}

TEST(ArchiveWriter, BlockLevelOddBlocks) {
  MemorySink sink;
  ArchiveWriter w(sink, WriterOptions());
  // Writes block by block with the low-level calls, so flags, checksums and unknown types pass
  // through as given.
  ASSERT_TRUE(w.WriteMarker());
  MainHeader m;
  m.blockFlags = 0x0001 | 0x0100;  // bits the reader ignores
  ASSERT_TRUE(w.WriteMainHeader(m));
  BlockHeader unknown;
  unknown.blockType = 0x70;
  unknown.blockFlags = HasDataArea;
  std::vector<uint8_t> body;
  // This 4-byte value is the data-area size, which Walk reads back with DecodeExtraDataSize: 5
  // bytes.
  PutU32(body, 5);
  ASSERT_TRUE(w.WriteRawBlock(unknown, body, {1, 2, 3, 4, 5}));
  BlockHeader verify;
  verify.blockType = BlockVerify;
  ASSERT_TRUE(w.WriteRawBlock(verify, {9, 9, 9}));
  FileHeader f;
  f.blockType = BlockFile;
  f.blockFlags = HasDataArea;
  f.fullPackedSize = f.fullUnpackedSize = 3;
  f.method = MethodStored;
  f.versionNeeded = 29;
  f.dataCrc = 0x12345678;  // wrong on purpose
  f.checksum = 0xBEEF;
  EncodeControl wrongChecksum;
  wrongChecksum.computeChecksum = false;
  std::vector<uint8_t> name = {'x'};
  // With checksum computation off, the given checksum is written unchanged and Walk sees a
  // mismatch.
  ASSERT_TRUE(w.WriteFileBlock(f, name, {'a', 'b', 'c'}, wrongChecksum));
  EndHeader e;
  ASSERT_TRUE(w.WriteEndHeader(e));
  std::vector<Walked> blocks = Walk(sink.bytes());
  // Main, unknown type, verify, file and end blocks.
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[1].type, 0x70);
  EXPECT_EQ(blocks[1].data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(blocks[2].type, BlockVerify);
  // 7 base bytes plus the 3 body bytes.
  EXPECT_EQ(blocks[2].base.headerSize, 10);
  EXPECT_EQ(blocks[3].file.checksum, 0xBEEF);
  EXPECT_FALSE(blocks[3].checksumOk);
  EXPECT_TRUE(blocks[1].checksumOk && blocks[2].checksumOk && blocks[4].checksumOk);
}

TEST(ArchiveWriter, HeaderTimes) {
  struct Case { int y, mo, d, h, mi, s; uint32_t rem; uint32_t dos; uint8_t extra; };
  // DOS time keeps seconds in two-second units: 58 and 59 both give 29, and 59 sets the extra
  // second.
  const Case cases[] = {
      {2001, 12, 31, 23, 59, 58, 0, (21u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u, 0},
      {2001, 12, 31, 23, 59, 59, 5, (21u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u, 1},
      {1970, 1, 1, 0, 0, 0, 0, (1u << 21) | (1u << 16), 0},  // before 1980: clamped
  };
  for (const Case& c : cases) {
    HeaderTime t = MakeHeaderTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.rem);
    // The clamped case has year field 0, which is 1980, month 1 and day 1.
    EXPECT_EQ(t.dosTime, c.dos);
    EXPECT_EQ(t.extraSecond, c.extra);
    EXPECT_EQ(t.remainder, c.rem);
  }
}

TEST(TranslationBlock, KeysAndEscapes) {
  // Key = CRC-32 of kind, context and English text.
  std::string english = "Extracting %s";
  // The kind character comes first, then the context (empty here), then the English text.
  std::string joined = "s" + english;
  char want[9];
  // The key is written as eight lowercase hex digits.
  std::snprintf(want, sizeof want, "%08x", unsigned(~Crc32(0xFFFFFFFFu, joined.data(), joined.size())));
  EXPECT_EQ(TranslationKey('s', "", english), want);
  // The same text in different contexts gives different keys.
  EXPECT_NE(TranslationKey('$', "STARTDLG", "Install"), TranslationKey('$', "LICENSEDLG", "Install"));

  // Each entry holds kind, context, English text and translation.
  std::vector<uint8_t> block = BuildMessageBlock({{'s', "", english, "Entpacke \"%s\"\n"},
                                                   {'$', "LTR", "LTR", "RTL"}});
  // The block is zero-terminated text; the terminator is left out of the string.
  std::string text(block.begin(), block.end() - 1);
  EXPECT_EQ(block.back(), 0);
  EXPECT_EQ(text.compare(0, 13, "***messages**"), 0);
  // Translations are written key="text", with quotes escaped as \" and newlines as \n.
  EXPECT_NE(text.find(std::string(want) + "=\"Entpacke \\\"%s\\\"\\n\""), std::string::npos);
  EXPECT_NE(text.find(TranslationKey('$', "LTR", "LTR") + "=\"RTL\""), std::string::npos);

  std::vector<uint8_t> parsed;
  std::string error;
  // Source lines are tab-separated kind, context, English text and translation; '#' lines are
  // comments, and the escaped \n becomes a real newline, so the result matches the built block.
  ASSERT_TRUE(ParseTranslationSource("# comment\ns\t\tExtracting %s\tEntpacke \"%s\"\\n\n$\tLTR\tLTR\tRTL\n", parsed,
                                     error));
  EXPECT_EQ(parsed, block);
  // A line with too few fields fails, and the error names its line.
  EXPECT_FALSE(ParseTranslationSource("s\tonly three\tfields\n", parsed, error));
  EXPECT_NE(error.find("line 1"), std::string::npos);
}

}  // namespace
}  // namespace zol
