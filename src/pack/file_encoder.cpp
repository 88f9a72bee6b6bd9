/*
 * Picks the encoder for a pack method, gives each method its command-line name, and runs one file
 * through an encoder so that the progress counter rises by the file's whole size even when the
 * encoder counted only part of it.
 */
#include "pack/file_encoder.h"

#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"

namespace zol {

std::unique_ptr<FileEncoder> MakeFileEncoder(const EncoderOptions& options) {
  switch (options.method) {
    case PackMethod::Store:
      return nullptr;
    case PackMethod::Lz:
      break;
    case PackMethod::Ppm:
      return MakePpmEncoder(options);
    case PackMethod::Auto:
      return MakeAutoEncoder(options);
  }
  return MakeLzEncoder(options.level, options.filters, options.threads);
}

const char* PackMethodName(PackMethod method) {
  switch (method) {
    case PackMethod::Store:
      return "store";
    case PackMethod::Lz:
      return "lz";
    case PackMethod::Ppm:
      return "ppm";
    case PackMethod::Auto:
      break;
  }
  return "auto";
}

bool EncodeCounted(FileEncoder& encoder, const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out) {
  // Zeroed first, so that only this file's CountCoded calls are subtracted below.
  encoder.countedInFile_ = 0;
  bool ok = encoder.EncodeFile(data, size, solid, out);
  // Adds what the encoder left uncounted, whether or not encoding succeeded: for a 1000-byte file
  // of which it counted 600, this adds 400.
  if (encoder.progress != nullptr && encoder.countedInFile_ < size)
    encoder.progress->fetch_add(size - encoder.countedInFile_, std::memory_order_relaxed);
  encoder.countedInFile_ = 0;
  return ok;
}

}  // namespace zol
