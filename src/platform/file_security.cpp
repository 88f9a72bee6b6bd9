// The system-independent part of reading streams: the records of a backup read.
#include "platform/file_security.h"

namespace zol {

namespace {

// Assembles the value from little-endian bytes, whatever the host's byte order.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Exactly `size` bytes or failure (a short read is damaged data).
bool ReadExactly(BackupStreamSource& source, void* buffer, uint32_t size, uint32_t& error) {
  uint32_t got = 0;
  if (!source.Read(buffer, size, got, error)) return false;
  if (got != size) {
    error = kErrorInvalidData;
    return false;
  }
  return true;
}

// Upper bound on a record's name size, and also the size of the name buffer on the stack below.
constexpr uint32_t kMaxBackupNameBytes = 2 * 1024;

}  // namespace

bool IsUnsupportedError(uint32_t error) {
  // Invalid function, not supported, invalid parameter, not implemented.
  return error == 1 || error == 50 || error == 87 || error == 120;
}

MetadataResult ParseBackupStreams(BackupStreamSource& source, std::vector<FileStream>& streams, uint32_t& error) {
  for (bool first = true;; first = false) {
    uint8_t header[20];
    uint32_t got = 0;
    // Only a refusal of the very first read counts as unsupported; once a record has been read,
    // any failure is kMetadataFailed.
    if (!source.Read(header, sizeof header, got, error))
      return first && IsUnsupportedError(error) ? kMetadataNotSupported : kMetadataFailed;
    // Nothing left at a record boundary is the normal end of the sequence.
    if (got == 0) return kMetadataOk;
    if (got != sizeof header) {
      error = kErrorInvalidData;
      return kMetadataFailed;
    }
    uint32_t id = Le32(header);
    // Header layout: id at 0, size as low half at 8 and high half at 12, name size at 16.
    uint64_t size = uint64_t(Le32(header + 12)) << 32 | Le32(header + 8);
    uint32_t nameBytes = Le32(header + 16);
    // The name is UTF-16, so an odd byte count is damaged data; the limit keeps the read inside
    // the name buffer.
    if (nameBytes > kMaxBackupNameBytes || nameBytes % 2 != 0) {
      error = kErrorInvalidData;
      return kMetadataFailed;
    }
    uint8_t name[kMaxBackupNameBytes];
    if (nameBytes != 0 && !ReadExactly(source, name, nameBytes, error)) return kMetadataFailed;
    // The name precedes the contents, so it is read first; other records and unnamed ones are then
    // passed over by their size.
    if (id != kBackupAlternateData || nameBytes == 0) {
      if (size != 0 && !source.Skip(size, error)) return kMetadataFailed;
      continue;
    }
    // Checked before the allocation; the limit also fits in 32 bits, so the cast for ReadExactly
    // below keeps the whole size.
    if (size > kMaxStreamSize) {
      error = kErrorStreamTooLarge;
      return kMetadataFailed;
    }
    FileStream stream;
    // Each byte pair is one little-endian UTF-16 unit: bytes 0x41 0x00 give u'A'.
    for (uint32_t i = 0; i < nameBytes; i += 2) stream.systemName.push_back(char16_t(name[i] | name[i + 1] << 8));
    stream.data.resize(size_t(size));
    if (size != 0 && !ReadExactly(source, stream.data.data(), uint32_t(size), error)) return kMetadataFailed;
    streams.push_back(std::move(stream));
  }
}

}  // namespace zol
