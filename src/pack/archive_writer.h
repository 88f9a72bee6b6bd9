// The archive writer. Two levels:
//
// * The normal path builds a complete archive: Begin (marker and main block),
//   AddComment, AddDirectory / AddFile (with AddSecurity / AddStream for the
//   entry just added), Finish (end block). It handles solid coding, AES-128
//   encrypted data and headers, large sizes, both Unicode name forms, times
//   with 100 ns remainders, and volumes (entries split over volume files).
//
// * The block level writes single blocks exactly as given, so that tests can
//   build unusual archives without hand-written bytes: wrong checksums, hand
//   set sizes and flags (EncodeControl), unknown block types, verification
//   blocks, raw bytes anywhere. Headers written after a main block with
//   MainEncryptedHeaders are encrypted when the writer has a password.
//
// Output goes to a ByteSink: MemorySink for tests, FileSink / VolumeFileSink
// for files. Errors: the functions return false and Error() tells why.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/block_format.h"
#include "pack/file_encoder.h"

namespace zol {

// ---- output -----------------------------------------------------------------

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const void* data, size_t size) = 0;
  // Overwrites bytes already written to the current volume at `offset`.
  virtual bool Patch(uint64_t offset, const void* data, size_t size) = 0;
  // Bytes written to the current volume so far.
  virtual uint64_t Offset() const = 0;
  // Ends the current volume and starts the next; false when not possible.
  virtual bool NextVolume() { return false; }
};

class MemorySink : public ByteSink {
 public:
  MemorySink() : volumes(1) {}
  bool Write(const void* data, size_t size) override;
  bool Patch(uint64_t offset, const void* data, size_t size) override;
  uint64_t Offset() const override { return volumes.back().size(); }
  bool NextVolume() override {
    volumes.emplace_back();
    return true;
  }
  std::vector<uint8_t>& bytes() { return volumes.front(); }
  std::vector<std::vector<uint8_t>> volumes;
};

// ---- input ------------------------------------------------------------------

class DataSource {
 public:
  virtual ~DataSource() = default;
  // Up to `size` bytes; 0 at the end, -1 on a read error.
  virtual long Read(uint8_t* buffer, size_t size) = 0;
};

class MemorySource : public DataSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  long Read(uint8_t* buffer, size_t size) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// ---- options and entries ------------------------------------------------------

enum class NameForm { Compact, Utf8 };

struct WriterOptions {
  bool solid = false;
  bool newNumbering = true;    // volume names name.partN.zol (else name.zol, name.z00 ...)
  std::string password;        // empty: nothing is encrypted
  bool encryptHeaders = false; // needs a password
  int cryptVersion = 29;       // 29 or 36: versionNeeded of encrypted entries, main cryptVersion
  uint64_t volumeSize = 0;     // 0: one volume
  NameForm nameForm = NameForm::Compact;  // for names that need Unicode
  uint8_t hostSystem = HostWindows;
  PackMethod method = PackMethod::Store;
  int level = 3;
  int ppmOrder = kDefaultPpmOrder;        // model order of --method ppm (2 .. 64)
  int ppmMemoryMb = kDefaultPpmMemoryMb;  // model memory of --method ppm (1 .. 256 MB)
  bool filters = true;    // let the LZ encoder apply the standard filters
  int ppmMarginPercent = kDefaultPpmMarginPercent;  // `auto`: PPM's least saving over LZ (0 .. 90)
  int encoderThreads = 1;  // threads of one encoder (the bytes do not depend on it)
  // Files are compressed in memory as a whole; larger ones are stored.
  uint64_t maxCompressSize = uint64_t(1) << 31;
  // Encoder factory for methods other than Store (normally MakeFileEncoder).
  std::unique_ptr<FileEncoder> (*makeEncoder)(const EncoderOptions&) = nullptr;
  // Input bytes packed so far, for progress displays (may be null).
  std::atomic<uint64_t>* progress = nullptr;
  // Tests: one fixed salt for headers and data instead of random ones.
  bool fixedSalts = false;
  uint8_t fixedSalt[kSaltSize] = {};
  bool encryptComment = false;
};

// The encoder options of a writer's options.
EncoderOptions EncoderOptionsOf(const WriterOptions& options);

// The file type bits of a Unix mode (st_mode), as entries with host system
// Unix keep them in their attributes.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixDirectoryMode = 0040000;
constexpr uint32_t kUnixFileMode = 0100000;

struct EntryInfo {
  std::u16string name;  // relative archive name; '/' and '\' both separate
  bool isDirectory = false;
  // DOS/Windows bits; with host system Unix a Unix mode (st_mode), taken
  // when its type bits fit the entry, else 0644 for files, 0755 for folders.
  uint32_t attributes = AttrArchive;
  HeaderTime modify;    // `set` false: DOS time 0
  HeaderTime create;    // written only when set
  HeaderTime access;
  uint64_t size = 0;    // files from a DataSource: the exact byte count
};

// A file's data coded apart from the writer (on another thread, say), for
// an archive whose files each start a stream of their own (not solid).
struct PackedFile {
  std::vector<uint8_t> data;  // the packed bytes, or the file's bytes when stored
  uint32_t crc = 0;           // CRC-32 of the file's bytes, as the header keeps it
  bool stored = false;        // compression did not make it smaller
};

// Codes a file that continues no stream with `encoder` (counted in its
// progress); the file is stored where that is not larger. False when the
// encoder fails.
bool PackFileApart(FileEncoder& encoder, const uint8_t* data, size_t size, PackedFile& out);

// Broken-down local time to a header time (second may be odd: the odd
// second becomes extraSecond).
HeaderTime MakeHeaderTime(int year, int month, int day, int hour, int minute, int second, uint32_t remainder);

// ---- the writer ---------------------------------------------------------------

class ArchiveWriter {
 public:
  ArchiveWriter(ByteSink& sink, const WriterOptions& options);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // -- normal path
  bool Begin();
  // The "CMT" sub-block; must come before the first entry to be found.
  bool AddComment(const std::string& text, bool asUtf16);
  bool AddDirectory(const EntryInfo& entry);
  bool AddFile(const EntryInfo& entry, const uint8_t* data, size_t size);
  bool AddFile(const EntryInfo& entry, DataSource& data);  // entry.size bytes
  // True when every file is coded apart (a compressing method, not solid):
  // AddPackedFile then takes files coded by PackFileApart with an encoder
  // made from the same options, with the bytes AddFile would write.
  bool CodesFilesApart() const;
  bool AddPackedFile(const EntryInfo& entry, PackedFile& packed);  // entry.size: the file's size
  // Sub-blocks of the entry just added: a security descriptor ("ACL") and an
  // alternate stream ("STM", `streamName` begins with ':').
  bool AddSecurity(const std::vector<uint8_t>& descriptor);
  bool AddStream(const std::u16string& streamName, const std::vector<uint8_t>& data);
  bool Finish();

  // -- block level
  bool WriteRaw(const void* data, size_t size);
  bool WriteMarker();
  // Remembers the main flags: later headers are encrypted with
  // MainEncryptedHeaders (and a password).
  bool WriteMainHeader(MainHeader& h, const EncodeControl& control = {});
  // A file block or sub-block with its packed data as given.
  bool WriteFileBlock(FileHeader& h, const std::vector<uint8_t>& nameField, const std::vector<uint8_t>& packedData,
                      const EncodeControl& control = {});
  bool WriteEndHeader(EndHeader& h, const EncodeControl& control = {});
  // Any other block: base header + body inside the header, then `dataArea`.
  bool WriteRawBlock(BlockHeader& h, const std::vector<uint8_t>& body, const std::vector<uint8_t>& dataArea = {},
                     const EncodeControl& control = {});

  // The name field for a name in the writer's form, and its narrow name.
  // False when the name cannot be stored (empty, too long, or a component
  // that would leave the destination).
  bool MakeNameField(const std::u16string& name, std::vector<uint8_t>& field, bool& unicode);

  // AES-128 CBC of `data` (zero-padded to 16) with the file key for `salt`.
  bool EncryptData(std::vector<uint8_t>& data, const uint8_t salt[kSaltSize], int version);

  const std::string& Error() const { return error_; }
  uint64_t Offset() const { return sink_.Offset(); }
  int VolumeCount() const { return volumeIndex_ + 1; }
  // The last file was stored because it exceeds maxCompressSize.
  bool LastFileStoredForSize() const { return lastStoredForSize_; }

 private:
  struct Impl;
  bool Fail(const std::string& message);
  bool EmitHeader(const std::vector<uint8_t>& header, uint64_t* headerOffset);
  bool PatchHeader(uint64_t offset, const std::vector<uint8_t>& header);
  size_t StoredHeaderSize(size_t headerSize) const;
  bool StartNextVolume();
  bool WriteEntry(const EntryInfo& entry, DataSource* data, const uint8_t* memory, size_t memorySize,
                  PackedFile* packed = nullptr);
  bool WriteSubBlock(const char* name, uint32_t attributes, const std::vector<uint8_t>& embedded,
                     const std::vector<uint8_t>& data, bool encrypt);
  void NextSalt(uint8_t salt[kSaltSize]);

  ByteSink& sink_;
  WriterOptions options_;
  std::unique_ptr<Impl> impl_;
  std::string error_;
  uint16_t mainFlags_ = 0;
  uint8_t mainCryptVersion_ = 0;
  bool headersEncrypted_ = false;
  bool begun_ = false;
  bool anyEntry_ = false;
  bool lastWasFile_ = false;
  bool solidStarted_ = false;
  bool lastStoredForSize_ = false;
  int volumeIndex_ = 0;
  uint64_t volumeStart_ = 0;  // offset after the current volume's main block
  uint8_t headerSalt_[kSaltSize] = {};
};

// ---- translation block --------------------------------------------------------

// Key of a text: CRC-32 of kind + context + English text, as 8 hex digits.
std::string TranslationKey(char kind, const std::string& context, const std::string& english);

struct Translation {
  char kind = 's';       // 's' string table, '$' dialog text
  std::string context;   // dialog template name for '$'
  std::string english;
  std::string text;      // the translation
};

// The message block: the "***messages***" line, one line per translation with
// backslash escapes, and a terminating zero byte. Empty when it would exceed
// the 65,536 bytes that the module reads.
std::vector<uint8_t> BuildMessageBlock(const std::vector<Translation>& entries);

// Reads a translation source: either a ready block (starts with the marker
// line; copied up to its first zero byte) or lines of the form
// KIND<TAB>CONTEXT<TAB>ENGLISH<TAB>TRANSLATION with \t, \n, \\ escapes.
bool ParseTranslationSource(const std::string& text, std::vector<uint8_t>& block, std::string& error);

}  // namespace zol
