// The extraction driver: walks the archive's blocks and turns every selected
// file block into a file or directory under the current directory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "extract/extract_options.h"
#include "extract/packed_data_io.h"
#include "platform/text.h"
#include "unpack/unpacker.h"

namespace zol {

class ArchiveReader;
struct FileHeader;

class Extractor {
 public:
  explicit Extractor(ExtractOptions& options);
  ~Extractor();
  Extractor(const Extractor&) = delete;
  Extractor& operator=(const Extractor&) = delete;

  void ExtractAll();
  void WalkArchive(const char* name, const WideChar* wideName);
  // Handles the block just read; false ends the walk.
  bool ExtractEntry(ArchiveReader& archive, size_t headerSize);

  ExtractOptions& options;
  PackedDataIO packedIO;
  Unpacker unpacker;
  uint32_t createdCount = 0;
  char password[kPasswordSize] = {};
  bool lastExtracted = false;
  bool verificationSeen = false;
  bool passwordRefused = false;
  char outputName[kPathSize] = {};
  WideChar outputWideName[kPathSize] = {};

 private:
  bool ExtractOtherBlock(ArchiveReader& archive, size_t headerSize);
  bool ExtractFile(ArchiveReader& archive);
  bool MakeDirectoryEntry(const FileHeader& h, uint32_t unixMode);
  bool windowAttached_ = false;
};

// The module's extraction: resets the reporter, extracts the archive at
// `archiveName` (the module's own file) into the current directory with the
// mask "*", and returns the reporter's exit code. `password`, when not empty,
// is used for encrypted headers and files.
int ExtractArchive(const char* archiveName, const WideChar* archiveWideName, bool testMode = false,
                   const char* password = nullptr);

}  // namespace zol
