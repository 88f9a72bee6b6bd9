// Reading a file's or folder's security descriptor and alternate data streams
// (the packager's side of "ACL" and "STM" sub-blocks). Only NT-family Windows
// has them; elsewhere every call answers kMetadataNotSupported.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text.h"

namespace zol {

enum MetadataResult {
  kMetadataOk = 0,
  kMetadataNotSupported = 1,  // the system or the file system has none to read
  kMetadataFailed = 2,        // the read failed; see the system error value
};

// Whether this build can read security descriptors and streams at all.
bool FileMetadataSupported();

// Owner, group and DACL of `wideName` as a self-relative descriptor.
MetadataResult ReadFileSecurity(const WideChar* wideName, std::vector<uint8_t>& descriptor, uint32_t& error);

// One alternate stream as the system names it (":name:$DATA"), with its bytes.
struct FileStream {
  std::u16string systemName;
  std::vector<uint8_t> data;
};

// Streams larger than this are refused (kMetadataFailed, error kErrorStreamTooLarge).
constexpr uint64_t kMaxStreamSize = uint64_t(256) << 20;
constexpr uint32_t kErrorStreamTooLarge = 0xE0000001u;

// The byte stream of a backup read (a sequence of stream records: a 20-byte
// header of id, attributes, 64-bit size and name size, the UTF-16 name, then
// the contents) as the stream parser below consumes it.
class BackupStreamSource {
 public:
  virtual ~BackupStreamSource() = default;
  // Up to `size` bytes into `buffer` (fewer only at the end); false with the
  // system error value on failure.
  virtual bool Read(void* buffer, uint32_t size, uint32_t& got, uint32_t& error) = 0;
  // Passes over `size` bytes of the current record's contents.
  virtual bool Skip(uint64_t size, uint32_t& error) = 0;
};

constexpr uint32_t kBackupAlternateData = 4;  // record id of an alternate stream
constexpr uint32_t kErrorInvalidData = 13;

// Collects the alternate streams (name and contents) of a backup read; other
// records are passed over. A damaged or cut record is kMetadataFailed with
// kErrorInvalidData; a first read refused as unsupported is
// kMetadataNotSupported.
MetadataResult ParseBackupStreams(BackupStreamSource& source, std::vector<FileStream>& streams, uint32_t& error);

// Whether a Windows error value means "not available here" rather than failure.
bool IsUnsupportedError(uint32_t error);

// Every named stream of `wideName` with its contents. The unnamed main
// stream is left out. A file without streams gives an empty list and
// kMetadataOk.
MetadataResult ReadFileStreams(const WideChar* wideName, std::vector<FileStream>& streams, uint32_t& error);

}  // namespace zol
