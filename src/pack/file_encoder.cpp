#include "pack/file_encoder.h"

#include "pack/lz_encoder.h"

namespace zol {

std::unique_ptr<FileEncoder> MakeFileEncoder(const EncoderOptions& options) {
  switch (options.method) {
    case PackMethod::Store:
      return nullptr;
    case PackMethod::Lz:
    case PackMethod::Ppm:
    case PackMethod::Auto:
      break;
  }
  return MakeLzEncoder(options.level, options.filters);
}

}  // namespace zol
