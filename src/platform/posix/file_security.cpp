// Outside Windows files carry neither security descriptors nor streams.
#include "platform/file_security.h"

namespace zol {

bool FileMetadataSupported() { return false; }

MetadataResult ReadFileSecurity(const WideChar*, std::vector<uint8_t>& descriptor, uint32_t& error) {
  descriptor.clear();
  error = 0;
  return kMetadataNotSupported;
}

MetadataResult ReadFileStreams(const WideChar*, std::vector<FileStream>& streams, uint32_t& error) {
  streams.clear();
  error = 0;
  return kMetadataNotSupported;
}

}  // namespace zol
