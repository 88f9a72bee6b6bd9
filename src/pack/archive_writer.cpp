/*
 * Writes archives block by block to a ByteSink. Begin writes the marker and main header. Each
 * AddFile, AddDirectory, AddPackedFile, AddComment, AddSecurity or AddStream appends one header
 * and its data, and Finish writes the end header. Entry data is either compressed in memory
 * through the FileEncoder made from the options, or stored and streamed chunk by chunk through
 * PackedProducer; with a password it is encrypted whole or per chunk. With a volume size set,
 * entries are split into parts across volumes, and each part's header is patched after its data,
 * once the CRC is known. The tail builds and parses the translation message block.
 */
#include "pack/archive_writer.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "crypt/crc32.h"
#include "pack/name_encoding.h"

#if __has_include("crypt/archive_cipher.h")
#include "crypt/archive_cipher.h"
// Set only when the cipher header exists; without it every encrypting path fails with a message
// instead.
#define ZOL_PACK_HAVE_CIPHER 1
#endif

namespace zol {

namespace {

// Because this is a multiple of 16, only the last chunk of a streamed encrypted entry needs
// padding, so the written length equals RoundUp16 of the entry size.
constexpr size_t kChunk = 1 << 18;  // streaming unit, a multiple of 16
// A volume with less room than this, and less than the rest of the entry, gets no part; the entry
// continues in the next volume.
constexpr uint64_t kMinPart = 16;  // smallest part of a split entry

// Rounds up to the cipher block: 0 stays 0, 16 stays 16, 17 becomes 32.
uint64_t RoundUp16(uint64_t n) { return (n + 15) & ~uint64_t(15); }

// Little-endian UTF-16, low byte first: u'A' gives 0x41 then 0x00.
std::vector<uint8_t> Utf16Le(const std::u16string& s) {
  std::vector<uint8_t> out;
  out.reserve(s.size() * 2);
  for (char16_t c : s) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}

}  // namespace

// ---- sinks and sources ------------------------------------------------------------

bool MemorySink::Write(const void* data, size_t size) {
  // Appends to the newest volume, so volumes must hold at least one vector before the first write.
  const uint8_t* p = static_cast<const uint8_t*>(data);
  volumes.back().insert(volumes.back().end(), p, p + size);
  return true;
}

bool MemorySink::Patch(uint64_t offset, const void* data, size_t size) {
  std::vector<uint8_t>& v = volumes.back();
  // Written so that offset plus size cannot overflow. Offsets count from the start of the newest
  // volume only.
  if (offset > v.size() || size > v.size() - offset) return false;
  std::memcpy(v.data() + offset, data, size);
  return true;
}

long MemorySource::Read(uint8_t* buffer, size_t size) {
  // Gives at most size bytes, and 0 once pos_ reaches size_, which callers take as the end.
  size_t n = size_ - pos_;
  if (n > size) n = size;
  if (n) std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return long(n);
}

HeaderTime MakeHeaderTime(int year, int month, int day, int hour, int minute, int second, uint32_t remainder) {
  HeaderTime t;
  t.set = true;
  // Years outside what the 7-bit year field holds (1980 plus 0 to 127) clamp to its first or last
  // moment.
  if (year < 1980) {
    year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0, remainder = 0;
  } else if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 59, remainder = 9999999;
  }
  // DOS layout: the year offset from bit 25, month from 21, day from 16, hour from 11, minute from
  // 5, and seconds halved in the low bits. Second 59 stores 29 here and 1 in extraSecond.
  t.dosTime = uint32_t(year - 1980) << 25 | uint32_t(month) << 21 | uint32_t(day) << 16 | uint32_t(hour) << 11 |
              uint32_t(minute) << 5 | uint32_t(second / 2);
  t.extraSecond = uint8_t(second & 1);
  // Reduced below 10000000; the upper clamp uses 9999999, the largest value kept.
  t.remainder = remainder % 10000000u;
  return t;
}

// ---- writer ---------------------------------------------------------------------------

struct ArchiveWriter::Impl {
  // Made by Begin from options_.makeEncoder; null for Store, which WriteEntry reads as "store
  // every file".
  std::unique_ptr<FileEncoder> encoder;
  // Lent to each PackedProducer, so streamed entries reuse one chunk-sized buffer.
  std::vector<uint8_t> chunk;  // streaming buffer, kept for the whole archive
#ifdef ZOL_PACK_HAVE_CIPHER
  // Used only for entries streamed from a DataSource; whole buffers use a local cipher in
  // EncryptData.
  ArchiveCipher cipher;
#endif
  // Seeded once per writer; NextSalt draws from it unless fixed salts are set.
  std::mt19937_64 rng{std::random_device{}()};
};

EncoderOptions EncoderOptionsOf(const WriterOptions& options) {
  EncoderOptions eo;
  eo.method = options.method;
  eo.level = options.level;
  eo.ppmOrder = options.ppmOrder;
  eo.ppmMemoryMb = options.ppmMemoryMb;
  eo.filters = options.filters;
  eo.ppmMarginPercent = options.ppmMarginPercent;
  eo.threads = options.encoderThreads;
  return eo;
}

// Codes one file as a fresh, non-solid stream and keeps the smaller of the coded and raw forms.
bool PackFileApart(FileEncoder& encoder, const uint8_t* data, size_t size, PackedFile& out) {
  out.data.clear();
  // CRC of the unpacked bytes, finished by the complement; WriteEntry undoes the complement to
  // seed the producer's running CRC.
  out.crc = ~Crc32(0xFFFFFFFFu, data, size);
  if (!EncodeCounted(encoder, data, size, false, out.data)) return false;
  // Data that does not shrink (packed already, or tiny) is stored: it then
  // costs nothing to unpack either.
  out.stored = out.data.size() >= size;
  // For example, 100 bytes that code to 100 or more are kept as the 100 raw bytes. Empty input is
  // always stored, since any output size is at least 0.
  if (out.stored) out.data.assign(data, data + size);
  return true;
}

ArchiveWriter::ArchiveWriter(ByteSink& sink, const WriterOptions& options)
    : sink_(sink), options_(options), impl_(new Impl) {}

ArchiveWriter::~ArchiveWriter() = default;

// Keeps only the first message, so a deep failure is not overwritten by those its callers add. It
// returns false so callers can write return Fail(...).
bool ArchiveWriter::Fail(const std::string& message) {
  if (error_.empty()) error_ = message;
  return false;
}

void ArchiveWriter::NextSalt(uint8_t salt[kSaltSize]) {
  // With fixedSalts every call gives the same salt, so the output is repeatable.
  if (options_.fixedSalts) {
    std::memcpy(salt, options_.fixedSalt, kSaltSize);
    return;
  }
  // Byte i takes bits 8i and up of one 64-bit draw, low byte first.
  uint64_t v = impl_->rng();
  for (size_t i = 0; i < kSaltSize; i++) salt[i] = uint8_t(v >> (8 * i));
}

bool ArchiveWriter::EncryptData(std::vector<uint8_t>& data, const uint8_t salt[kSaltSize], int version) {
#ifdef ZOL_PACK_HAVE_CIPHER
  // Zero-pads to the cipher block: 20 bytes become 32. Sizes put in headers must be taken after
  // this.
  data.resize(size_t(RoundUp16(data.size())), 0);
  ArchiveCipher cipher;  // not impl_->cipher, which may be streaming an entry
  // The third argument is true for version 36 and above.
  if (!cipher.SetupEncryption(options_.password.c_str(), salt, version >= 36))
    return Fail("encryption needs a password");
  if (!data.empty()) cipher.EncryptInPlace(data.data(), ptrdiff_t(data.size()));
  return true;
#else
  (void)data, (void)salt, (void)version;
  return Fail("encryption is not available in this build");
#endif
}

// Room a header takes in the output: as is, or salt plus padded header. A 30-byte header with
// encrypted headers takes kSaltSize + 32.
size_t ArchiveWriter::StoredHeaderSize(size_t headerSize) const {
  return headersEncrypted_ ? kSaltSize + size_t(RoundUp16(headerSize)) : headerSize;
}

bool ArchiveWriter::WriteRaw(const void* data, size_t size) {
  if (!sink_.Write(data, size)) return Fail("write error");
  return true;
}

bool ArchiveWriter::EmitHeader(const std::vector<uint8_t>& header, uint64_t* headerOffset) {
  // The offset is taken before the salt, so PatchHeader adds kSaltSize to reach the encrypted
  // header.
  if (headerOffset) *headerOffset = sink_.Offset();
  if (!headersEncrypted_) return WriteRaw(header.data(), header.size());
  std::vector<uint8_t> padded = header;
  // Any crypt version above 35 encrypts as 36; everything else, 0 included, encrypts as 29.
  if (!EncryptData(padded, headerSalt_, mainCryptVersion_ > 35 ? 36 : 29)) return false;
  return WriteRaw(headerSalt_, kSaltSize) && WriteRaw(padded.data(), padded.size());
}

// The new header must encode to the same length as the one written; in WriteEntry only the CRC
// differs between the two.
bool ArchiveWriter::PatchHeader(uint64_t offset, const std::vector<uint8_t>& header) {
  if (!headersEncrypted_) {
    if (!sink_.Patch(offset, header.data(), header.size())) return Fail("cannot update a header");
    return true;
  }
  // Encrypted again under the same header salt, so it fills the same padded span that EmitHeader
  // wrote.
  std::vector<uint8_t> padded = header;
  if (!EncryptData(padded, headerSalt_, mainCryptVersion_ > 35 ? 36 : 29)) return false;
  if (!sink_.Patch(offset + kSaltSize, padded.data(), padded.size())) return Fail("cannot update a header");
  return true;
}

bool ArchiveWriter::WriteMarker() { return WriteRaw(kArchiveMarker, kMarkerSize); }

bool ArchiveWriter::WriteMainHeader(MainHeader& h, const EncodeControl& control) {
  std::vector<uint8_t> bytes;
  EncodeMainHeader(h, bytes, control);
  // The main header itself is always plain; encryption is switched on after it, for the headers
  // that follow.
  headersEncrypted_ = false;
  if (!WriteRaw(bytes.data(), bytes.size())) return false;
  mainFlags_ = h.blockFlags;
  // 0 when the main header carries no crypt version flag.
  mainCryptVersion_ = (h.blockFlags & MainCryptVersion) ? h.cryptVersion : 0;
  // Every volume's main header passes through here, so each volume draws its own header salt.
  if ((h.blockFlags & MainEncryptedHeaders) && !options_.password.empty()) {
    NextSalt(headerSalt_);
    headersEncrypted_ = true;
  }
  return true;
}

// Low-level writers for callers that build headers themselves: no name checks and no volume
// splitting.
bool ArchiveWriter::WriteFileBlock(FileHeader& h, const std::vector<uint8_t>& nameField,
                                   const std::vector<uint8_t>& packedData, const EncodeControl& control) {
  std::vector<uint8_t> bytes;
  EncodeFileHeader(h, nameField, bytes, control);
  return EmitHeader(bytes, nullptr) && WriteRaw(packedData.data(), packedData.size());
}

bool ArchiveWriter::WriteEndHeader(EndHeader& h, const EncodeControl& control) {
  std::vector<uint8_t> bytes;
  EncodeEndHeader(h, bytes, control);
  return EmitHeader(bytes, nullptr);
}

bool ArchiveWriter::WriteRawBlock(BlockHeader& h, const std::vector<uint8_t>& body,
                                  const std::vector<uint8_t>& dataArea, const EncodeControl& control) {
  std::vector<uint8_t> bytes;
  EncodeRawBlock(h, body, bytes, control);
  return EmitHeader(bytes, nullptr) && WriteRaw(dataArea.data(), dataArea.size());
}

// ---- normal path -------------------------------------------------------------------------

bool ArchiveWriter::Begin() {
  // All option checks run before any byte is written.
  if (!options_.password.empty() && options_.cryptVersion != 29 && options_.cryptVersion != 36)
    return Fail("the encryption version must be 29 or 36");
  if (options_.encryptHeaders && options_.password.empty()) return Fail("encrypted headers need a password");
  if (options_.password.size() > 127) return Fail("the password is longer than 127 bytes");
  if (options_.method != PackMethod::Store) {
    // Without a makeEncoder callback, every method but Store fails here.
    if (options_.makeEncoder) impl_->encoder = options_.makeEncoder(EncoderOptionsOf(options_));
    if (!impl_->encoder) return Fail("this compression method is not available");
    impl_->encoder->progress = options_.progress;
  }
  MainHeader h;
  if (options_.solid) h.blockFlags |= MainSolid;
  if (options_.volumeSize && options_.newNumbering) h.blockFlags |= MainNewNumbering;
  if (options_.encryptHeaders) {
    h.blockFlags |= MainEncryptedHeaders | MainCryptVersion;
    h.cryptVersion = uint8_t(options_.cryptVersion);
  }
  begun_ = true;
  if (!WriteMarker() || !WriteMainHeader(h)) return false;
  // The offset just past the main header; StartNextVolume compares against it to see whether this
  // volume holds anything more.
  volumeStart_ = sink_.Offset();
  return true;
}

bool ArchiveWriter::StartNextVolume() {
  // Without this check, an entry whose header never fits would make WriteEntry's loop open empty
  // volumes forever.
  if (sink_.Offset() == volumeStart_) return Fail("the volume size is too small for a header");
  EndHeader end;
  // This end header tells a reader that another volume follows.
  end.blockFlags = EndNextVolume;
  if (!WriteEndHeader(end)) return false;
  if (!sink_.NextVolume()) return Fail("cannot start the next volume");
  volumeIndex_++;
  MainHeader h;
  // The new volume repeats the first volume's flags and crypt version; WriteMainHeader then draws
  // a fresh header salt.
  h.blockFlags = mainFlags_;
  h.cryptVersion = mainCryptVersion_;
  if (!WriteMarker() || !WriteMainHeader(h)) return false;
  volumeStart_ = sink_.Offset();
  return true;
}

bool ArchiveWriter::MakeNameField(const std::u16string& name, std::vector<uint8_t>& field, bool& unicode) {
  if (name.empty()) return Fail("empty name");
  std::u16string wide;
  // One separator, no empty, "." or ".." components.
  size_t start = 0;
  // Splits at either separator and rejoins with a backslash: "a/b\c" becomes "a\b\c", while
  // "a//b", "/a" and "a/" fail on an empty part. Running to i == size treats the last component
  // like the others.
  for (size_t i = 0; i <= name.size(); i++) {
    if (i < name.size() && name[i] != u'/' && name[i] != u'\\') continue;
    std::u16string part = name.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == u"." || part == u"..")
      return Fail("name cannot be stored: " + Utf16ToUtf8(name));
    if (part.find(u':') != std::u16string::npos || part.find(char16_t(0)) != std::u16string::npos)
      return Fail("name cannot be stored: " + Utf16ToUtf8(name));
    if (!wide.empty()) wide += u'\\';
    wide += part;
  }
  // Length is checked three times: in UTF-16 units, in OEM bytes, and as the final field.
  if (wide.size() > kMaxNameChars) return Fail("name too long: " + Utf16ToUtf8(name));
  bool exact = false;
  std::string oem = OemNameOf(wide, exact);
  if (oem.size() > kMaxNameChars) return Fail("name too long: " + Utf16ToUtf8(name));
  // The Unicode flag is needed only when the OEM form loses characters; otherwise the OEM bytes
  // alone are the field.
  unicode = !exact;
  if (!unicode) {
    field.assign(oem.begin(), oem.end());
  } else if (options_.nameForm == NameForm::Utf8) {
    field = Utf8NameField(wide);
  } else {
    // Built from both the OEM form and the wide form.
    field = CompactNameField(oem, wide);
  }
  if (field.size() > kMaxNameField) return Fail("name too long: " + Utf16ToUtf8(name));
  return true;
}

bool ArchiveWriter::AddComment(const std::string& text, bool asUtf16) {
  std::vector<uint8_t> data;
  // UTF-16 comments are stored as little-endian bytes and marked with CommentUnicode in the
  // attributes.
  if (asUtf16) {
    std::u16string wide;
    if (!Utf8ToUtf16(text, wide)) return Fail("the script is not valid UTF-8");
    data = Utf16Le(wide);
  } else {
    data.assign(text.begin(), text.end());
  }
  return WriteSubBlock("CMT", asUtf16 ? CommentUnicode : 0, {}, data, options_.encryptComment);
}

bool ArchiveWriter::AddSecurity(const std::vector<uint8_t>& descriptor) {
  // Attaches to the entry written last; lastWasFile_ is set only by WriteEntry.
  if (!lastWasFile_) return Fail("a security descriptor needs an entry before it");
  return WriteSubBlock("ACL", 0, {}, descriptor, false);
}

bool ArchiveWriter::AddStream(const std::u16string& streamName, const std::vector<uint8_t>& data) {
  if (!lastWasFile_) return Fail("a stream needs an entry before it");
  // The name is ':' followed by at least one more unit.
  if (streamName.size() < 2 || streamName[0] != u':') return Fail("a stream name begins with ':'");
  // Streams are encrypted whenever a password is set, unlike descriptors, which never are, and
  // comments, which follow their own option.
  return WriteSubBlock("STM", 0, Utf16Le(streamName), data, !options_.password.empty());
}

bool ArchiveWriter::WriteSubBlock(const char* name, uint32_t attributes, const std::vector<uint8_t>& embedded,
                                  const std::vector<uint8_t>& data, bool encrypt) {
  if (!begun_) return Fail("the archive is not begun");
  FileHeader h;
  h.blockType = BlockSub;
  h.blockFlags = HasDataArea;
  h.hostSystem = options_.hostSystem;
  // Unencrypted sub-blocks need version 29; encryption raises this to the crypt version.
  h.versionNeeded = 29;
  h.method = MethodStored;
  h.attributes = attributes;
  h.embeddedData = embedded;
  h.fullUnpackedSize = data.size();
  // CRC of the plain data, taken before encryption pads it.
  h.dataCrc = ~Crc32(0xFFFFFFFFu, data.data(), data.size());
  std::vector<uint8_t> packed = data;
  if (encrypt && !options_.password.empty()) {
    h.blockFlags |= FileEncrypted | FileSalt;
    h.versionNeeded = uint8_t(options_.cryptVersion);
    NextSalt(h.salt);
    if (!EncryptData(packed, h.salt, h.versionNeeded)) return false;
  }
  h.fullPackedSize = packed.size();
  std::vector<uint8_t> nameField(name, name + std::strlen(name));
  std::vector<uint8_t> header;
  EncodeFileHeader(h, nameField, header);
  // Leaves room for this header, its data, and one more base header: the end header that closes
  // the volume.
  if (options_.volumeSize &&
      sink_.Offset() + StoredHeaderSize(header.size()) + packed.size() + StoredHeaderSize(kBaseHeaderSize) >
          options_.volumeSize) {
    // Sub-blocks are not split: they go whole into the next volume, which
    // may then be larger than the volume size.
    if (!StartNextVolume()) return false;
  }
  return EmitHeader(header, nullptr) && WriteRaw(packed.data(), packed.size());
}

bool ArchiveWriter::AddDirectory(const EntryInfo& entry) {
  EntryInfo e = entry;
  e.isDirectory = true;
  e.size = 0;
  // Directories carry no data: size 0 and no source.
  return WriteEntry(e, nullptr, nullptr, 0);
}

bool ArchiveWriter::AddFile(const EntryInfo& entry, const uint8_t* data, size_t size) {
  EntryInfo e = entry;
  e.isDirectory = false;
  e.size = size;
  return WriteEntry(e, nullptr, data, size);
}

bool ArchiveWriter::AddFile(const EntryInfo& entry, DataSource& data) {
  EntryInfo e = entry;
  e.isDirectory = false;
  // entry.size is kept as given; the source must deliver that many bytes, or writing fails with a
  // read error.
  return WriteEntry(e, &data, nullptr, 0);
}

// Only a non-solid compressed archive codes each file as its own stream, which is what
// PackFileApart makes.
bool ArchiveWriter::CodesFilesApart() const { return options_.method != PackMethod::Store && !options_.solid; }

bool ArchiveWriter::AddPackedFile(const EntryInfo& entry, PackedFile& packed) {
  if (!CodesFilesApart()) return Fail("files are not coded apart in this archive");
  EntryInfo e = entry;
  e.isDirectory = false;
  return WriteEntry(e, nullptr, nullptr, 0, &packed);
}

namespace {

// Delivers an entry's packed bytes: from memory (compressed or encrypted as a
// whole) or streamed from a source (stored, encrypted chunk by chunk).
class PackedProducer {
 public:
  explicit PackedProducer(std::vector<uint8_t>& chunk) : buf_(chunk) {}
  std::vector<uint8_t> memory;  // whole packed data when not streaming
  DataSource* source = nullptr;
  uint64_t sourceLeft = 0;
  std::atomic<uint64_t>* progress = nullptr;  // counts what is read from the source
  // Running CRC of the plain bytes, complemented when the header is finished; in memory mode the
  // caller sets it.
  uint32_t unpackedCrc = 0xFFFFFFFFu;
#ifdef ZOL_PACK_HAVE_CIPHER
  ArchiveCipher* cipher = nullptr;
#endif

  // The next up to `max` packed bytes, in place; `got` 0 at the end or on a
  // read error.
  const uint8_t* Next(size_t max, size_t& got) {
    if (pos_ == len_ && !Refill()) {
      got = 0;
      return nullptr;
    }
    got = len_ - pos_ < max ? len_ - pos_ : max;
    const uint8_t* p = data_ + pos_;
    pos_ += got;
    return p;
  }

 private:
  bool Refill() {
    pos_ = len_ = 0;
    if (!source) {
      // Memory is handed out once, as one block; empty memory ends at once.
      if (memoryUsed_) return false;
      memoryUsed_ = true;
      data_ = memory.data();
      len_ = memory.size();
      return len_ > 0;
    }
    if (sourceLeft == 0) return false;
    size_t want = sourceLeft < kChunk ? size_t(sourceLeft) : kChunk;
    // Grows to kChunk once and keeps that size for later entries.
    if (buf_.size() < kChunk) buf_.resize(kChunk);  // kept between entries
    data_ = buf_.data();
    size_t got = 0;
    // Short reads repeat until the chunk is full; a count of 0 or less ends the entry, and
    // WriteEntry reports a read error.
    while (got < want) {
      long r = source->Read(buf_.data() + got, want - got);
      if (r <= 0) return false;
      got += size_t(r);
    }
    sourceLeft -= want;
    if (progress) progress->fetch_add(want, std::memory_order_relaxed);
    // The CRC covers the plain bytes, before encryption.
    unpackedCrc = Crc32(unpackedCrc, buf_.data(), want);
    len_ = want;
#ifdef ZOL_PACK_HAVE_CIPHER
    if (cipher) {
      // Only the final chunk can be short, so padding appears only at the entry's end, as
      // RoundUp16(entry.size) counted.
      len_ = size_t(RoundUp16(want));
      std::memset(buf_.data() + want, 0, len_ - want);
      cipher->EncryptInPlace(buf_.data(), ptrdiff_t(len_));
    }
#endif
    return true;
  }

  std::vector<uint8_t>& buf_;
  const uint8_t* data_ = nullptr;
  size_t len_ = 0, pos_ = 0;
  bool memoryUsed_ = false;
};

}  // namespace

bool ArchiveWriter::WriteEntry(const EntryInfo& entry, DataSource* source, const uint8_t* memory,
                               size_t memorySize, PackedFile* packedFile) {
  if (!begun_) return Fail("the archive is not begun");
  // Cleared first, so a failing entry leaves no stale value.
  lastStoredForSize_ = false;
  FileHeader h;
  h.blockType = BlockFile;
  h.blockFlags = HasDataArea;
  std::vector<uint8_t> nameField;
  bool unicode = false;
  if (!MakeNameField(entry.name, nameField, unicode)) return false;
  if (unicode) h.blockFlags |= FileUnicodeName;
  h.hostSystem = options_.hostSystem;
  h.attributes = entry.attributes;
  h.versionNeeded = 29;
  h.times[TimeModify] = entry.modify;
  // Month 1 at bit 21 plus day 1 at bit 16, in MakeHeaderTime's layout.
  if (!entry.modify.set) h.times[TimeModify] = HeaderTime{true, 0x00210000u, 0, 0};  // 1980-01-01
  h.times[TimeCreate] = entry.create;
  h.times[TimeAccess] = entry.access;
  // Directories are never encrypted, even with a password.
  bool encrypt = !options_.password.empty() && !entry.isDirectory;

  PackedProducer producer(impl_->chunk);
  uint64_t totalPacked = 0;
  if (options_.hostSystem == HostUnix) {
    // A Unix mode: the folder bit of Windows attributes would be a
    // permission here.
    uint32_t type = entry.isDirectory ? kUnixDirectoryMode : kUnixFileMode;
    // Attributes whose type bits differ from the wanted type are replaced whole: the type plus
    // 0755 for folders or 0644 for files.
    if ((h.attributes & kUnixTypeMask) != type) h.attributes = type | (entry.isDirectory ? 0755u : 0644u);
  }
  if (entry.isDirectory) {
    h.blockFlags |= FileDirectory;
    if (options_.hostSystem != HostUnix) h.attributes |= AttrDirectory;
    h.method = MethodStored;
  } else {
    if (encrypt) {
      h.blockFlags |= FileEncrypted | FileSalt;
      h.versionNeeded = uint8_t(options_.cryptVersion);
      NextSalt(h.salt);
    }
    // A file too large to compress in memory is stored (a stored entry in a
    // solid stream leaves the coder's state alone, in the decoder as here).
    lastStoredForSize_ = impl_->encoder != nullptr && entry.size > options_.maxCompressSize && !packedFile;
    // False for Store (no encoder) and for files over maxCompressSize; pre-packed files take their
    // own branch.
    bool compress = impl_->encoder != nullptr && !lastStoredForSize_;
    if (packedFile) {
      // Coded apart by PackFileApart, with the bytes the branch below makes.
      if (packedFile->stored ? packedFile->data.size() != entry.size : entry.size == 0)
        return Fail("packed data does not fit " + Utf16ToUtf8(entry.name));
      h.method = packedFile->stored ? MethodStored : MethodByte(options_.method, options_.level);
      // Undoes PackFileApart's complement, giving the running state that the part loop finishes.
      producer.unpackedCrc = ~packedFile->crc;
      if (encrypt && !EncryptData(packedFile->data, h.salt, h.versionNeeded)) return false;
      // Swapped, not copied; packedFile->data is left holding the producer's empty buffer.
      producer.memory.swap(packedFile->data);
      totalPacked = producer.memory.size();
    } else if (!compress) {
      h.method = MethodStored;
      // Encrypted stored data grows to the next multiple of 16 (20 bytes become 32), matching the
      // padding that PackedProducer or EncryptData adds.
      totalPacked = encrypt ? RoundUp16(entry.size) : entry.size;
      if (source) {
        producer.source = source;
        producer.sourceLeft = entry.size;
        producer.progress = options_.progress;
#ifdef ZOL_PACK_HAVE_CIPHER
        if (encrypt) {
          // The impl cipher keeps its state across this entry's chunks; it is set up anew for each
          // entry with that entry's salt.
          if (!impl_->cipher.SetupEncryption(options_.password.c_str(), h.salt, h.versionNeeded >= 36))
            return Fail("encryption needs a password");
          producer.cipher = &impl_->cipher;
        }
#else
        if (encrypt) return Fail("encryption is not available in this build");
#endif
      } else {
        producer.memory.assign(memory, memory + memorySize);
        // Progress counts the whole buffer at once, since memory is not read in chunks.
        if (options_.progress) options_.progress->fetch_add(memorySize, std::memory_order_relaxed);
        producer.unpackedCrc = Crc32(0xFFFFFFFFu, memory, memorySize);
        if (encrypt && !EncryptData(producer.memory, h.salt, h.versionNeeded)) return false;
      }
    } else {
      std::vector<uint8_t> input;
      if (source) {
        // The whole file is read into memory first, for the encoder.
        if (entry.size > SIZE_MAX / 2) return Fail("file too large to compress: " + Utf16ToUtf8(entry.name));
        input.resize(size_t(entry.size));
        size_t got = 0;
        while (got < input.size()) {
          long r = source->Read(input.data() + got, input.size() - got);
          if (r <= 0) return Fail("read error in " + Utf16ToUtf8(entry.name));
          got += size_t(r);
        }
        memory = input.data();
        memorySize = input.size();
      }
      // The first compressed file, or the first after a stored one, starts a new stream through
      // PackFileApart without FileSolid; later files continue the encoder's state.
      bool solid = options_.solid && solidStarted_;
      PackedFile packed;
      if (solid) {
        h.blockFlags |= FileSolid;
        // Solid output is not compared with the input size, so a solid file is never stored.
        if (!EncodeCounted(*impl_->encoder, memory, memorySize, true, packed.data)) return Fail("compression failed");
        packed.crc = ~Crc32(0xFFFFFFFFu, memory, memorySize);
      } else if (!PackFileApart(*impl_->encoder, memory, memorySize, packed)) {
        return Fail("compression failed");
      }
      // A stored file leaves the stream alone: the next one starts it anew.
      solidStarted_ = !packed.stored;
      h.method = packed.stored ? MethodStored : MethodByte(options_.method, options_.level);
      producer.unpackedCrc = ~packed.crc;
      if (encrypt && !EncryptData(packed.data, h.salt, h.versionNeeded)) return false;
      producer.memory.swap(packed.data);
      totalPacked = producer.memory.size();
    }
  }
  h.fullUnpackedSize = entry.size;
  // Sizes past 32 bits need the wide size fields.
  if ((entry.size >> 32) || (totalPacked >> 32)) h.blockFlags |= FileLargeSizes;

  uint64_t packedLeft = totalPacked;
  bool first = true;
  for (;;) {
    // Each pass writes one part. When a volume cannot take even a small part, it is closed and the
    // pass repeats in the new volume.
    FileHeader part = h;
    if (!first) part.blockFlags |= FileSplitBefore;
    std::vector<uint8_t> header;
    // This first encoding only measures the header for the space check; the part size is not known
    // yet.
    EncodeFileHeader(part, nameField, header);
    uint64_t partSize = packedLeft;
    if (options_.volumeSize) {
      uint64_t used = sink_.Offset() + StoredHeaderSize(header.size()) + StoredHeaderSize(kBaseHeaderSize);
      uint64_t space = used < options_.volumeSize ? options_.volumeSize - used : 0;
      // Encrypted parts are cut on 16-byte boundaries, so each part holds whole cipher blocks.
      if (encrypt) space &= ~uint64_t(15);
      if (used > options_.volumeSize || (space < packedLeft && space < kMinPart)) {
        // Not even a small part fits: continue in the next volume.
        if (!StartNextVolume()) return false;
        continue;
      }
      // With volumeSize 1000 and used 900, space is 100 (96 if encrypted); with 500 bytes left,
      // the part is 96 and gets FileSplitAfter.
      if (space < packedLeft) partSize = space;
    }
    bool splitAfter = partSize < packedLeft;
    if (splitAfter) part.blockFlags |= FileSplitAfter;
    part.fullPackedSize = partSize;
    header.clear();
    // The second encoding has the real part size and split flags; the patch later writes a header
    // of the same length over it.
    EncodeFileHeader(part, nameField, header);
    uint64_t headerOffset = 0;
    if (!EmitHeader(header, &headerOffset)) return false;
    uint32_t packedCrc = 0xFFFFFFFFu;
    uint64_t left = partSize;
    while (left > 0) {
      size_t got = 0;
      const uint8_t* p = producer.Next(left < kChunk ? size_t(left) : kChunk, got);
      if (got == 0) return Fail("read error in " + Utf16ToUtf8(entry.name));
      // A part followed by more parts carries the CRC of its own packed bytes.
      if (splitAfter) packedCrc = Crc32(packedCrc, p, got);
      if (!WriteRaw(p, got)) return false;
      left -= got;
    }
    packedLeft -= partSize;
    // The last or only part carries the CRC of all unpacked data, known only once the producer has
    // read everything; this is why the header is written first and patched afterwards.
    part.dataCrc = splitAfter ? ~packedCrc : ~producer.unpackedCrc;
    header.clear();
    EncodeFileHeader(part, nameField, header);
    if (!PatchHeader(headerOffset, header)) return false;
    if (!splitAfter) break;
    // Every part but the last closes its volume.
    if (!StartNextVolume()) return false;
    first = false;
  }
  anyEntry_ = true;
  lastWasFile_ = true;
  return true;
}

bool ArchiveWriter::Finish() {
  if (!begun_) return Fail("the archive is not begun");
  EndHeader end;
  // The final end header has no EndNextVolume flag.
  return WriteEndHeader(end);
}

// ---- translation block ------------------------------------------------------------

std::string TranslationKey(char kind, const std::string& context, const std::string& english) {
  // CRC over kind, context and English in sequence, with no separator, so context "ab" with
  // English "c" gives the same key as "a" with "bc".
  uint32_t crc = Crc32(0xFFFFFFFFu, &kind, 1);
  crc = Crc32(crc, context.data(), context.size());
  crc = Crc32(crc, english.data(), english.size());
  char key[9];
  // Eight lowercase hex digits; the ninth byte is the terminator.
  std::snprintf(key, sizeof key, "%08x", unsigned(~crc));
  return key;
}

std::vector<uint8_t> BuildMessageBlock(const std::vector<Translation>& entries) {
  std::string block = "***messages***\r\n";
  for (const Translation& t : entries) {
    block += TranslationKey(t.kind, t.context, t.english);
    block += "=\"";
    // Escapes so each entry stays on one quoted line; NUL bytes are dropped.
    for (char c : t.text) {
      switch (c) {
        case '\r': block += "\\r"; break;
        case '\n': block += "\\n"; break;
        case '\t': block += "\\t"; break;
        case '"': block += "\\\""; break;
        case '\\': block += "\\\\"; break;
        case '\0': break;
        default: block += c;
      }
    }
    block += "\"\r\n";
  }
  // A block of 65536 bytes or more, before the closing NUL, gives an empty result;
  // ParseTranslationSource reports that as too long.
  if (block.size() >= 65536) return {};
  std::vector<uint8_t> out(block.begin(), block.end());
  out.push_back(0);
  return out;
}

namespace {

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

bool ParseTranslationSource(const std::string& text, std::vector<uint8_t>& block, std::string& error) {
  // Text already in block form is copied up to its first NUL and terminated, without parsing.
  if (text.compare(0, 13, "***messages**") == 0) {
    size_t end = text.find('\0');
    if (end == std::string::npos) end = text.size();
    if (end > 65536) {
      error = "the message block is longer than 65536 bytes";
      return false;
    }
    block.assign(text.begin(), text.begin() + long(end));
    block.push_back(0);
    return true;
  }
  std::vector<Translation> entries;
  size_t lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    // Counted before the skips, so error messages give the line number in the file.
    lineNo++;
    // Lines ending in CR LF and in LF both work.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // Needs exactly four tab-separated fields, the first being 's' or '$'; a tab inside a field
    // makes five and fails.
    if (fields.size() != 4 || fields[0].size() != 1 || (fields[0][0] != 's' && fields[0][0] != '$')) {
      error = "line " + std::to_string(lineNo) + ": expected KIND<TAB>CONTEXT<TAB>ENGLISH<TAB>TRANSLATION";
      return false;
    }
    Translation t;
    t.kind = fields[0][0];
    // The context is taken as written; only the English and the translation are unescaped.
    t.context = fields[1];
    t.english = Unescape(fields[2]);
    t.text = Unescape(fields[3]);
    entries.push_back(t);
  }
  block = BuildMessageBlock(entries);
  if (block.empty()) {
    error = "the message block is longer than 65536 bytes";
    return false;
  }
  return true;
}

}  // namespace zol
