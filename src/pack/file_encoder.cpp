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
  return MakeLzEncoder(options.level, options.filters);
}

}  // namespace zol
