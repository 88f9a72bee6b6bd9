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

// Every named stream of `wideName` with its contents. The unnamed main
// stream is left out. A file without streams gives an empty list and
// kMetadataOk.
MetadataResult ReadFileStreams(const WideChar* wideName, std::vector<FileStream>& streams, uint32_t& error);

}  // namespace zol
