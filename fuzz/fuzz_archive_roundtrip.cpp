// Round trip of the archive writer: files and settings from the input are
// written as an archive (solid or not, encrypted data and headers, split
// into volumes, stored or packed) and the module's extraction tests it; it
// must end without a fault (every file's CRC matches its bytes).
//
// Input: [flags][method][files...], files split at 0xFF 0x00 0xFF markers
// (at most four).
//   flags bit 0 solid, 1 password, 2 encrypted headers, 3 crypt version 36,
//   4 volumes (of 120 + 16 * method's high nibble bytes), 5 Unicode names
//   in UTF-8 form.
//   method % 4: store, LZ (level 1 + bits 2-3), PPM, mixed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "archive/volume_names.h"
#include "extract/error_reporter.h"
#include "extract/extractor.h"
#include "frontend/install_state.h"
#include "frontend/recording_ui.h"
#include "pack/archive_writer.h"
#include "pack/file_encoder.h"
#include "platform/disk_file.h"
#include "platform/memory.h"

namespace {

struct ExitCalled {
  int code;
};
[[noreturn]] void ThrowingExit(int code) { throw ExitCalled{code}; }

// The writer's encoder, kept per setting from archive to archive: a new LZ
// or mixed encoder per archive took new windows and match tables, most of a
// run. The first file of an archive is never solid, and such a file codes
// as on a new encoder, so the reuse changes no byte (and the round trip
// checks that too).
class SharedEncoder : public zol::FileEncoder {
 public:
  explicit SharedEncoder(zol::FileEncoder& encoder) : encoder_(encoder) {}
  bool EncodeFile(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out) override {
    encoder_.progress = progress;
    return encoder_.EncodeFile(data, size, solid, out);
  }

 private:
  zol::FileEncoder& encoder_;
};

std::unique_ptr<zol::FileEncoder> MakeSharedEncoder(const zol::EncoderOptions& o) {
  static std::map<std::tuple<int, int, int, int, bool, int>, std::unique_ptr<zol::FileEncoder>> cache;
  std::unique_ptr<zol::FileEncoder>& e =
      cache[std::make_tuple(int(o.method), o.level, o.ppmOrder, o.ppmMemoryMb, o.filters, o.ppmMarginPercent)];
  if (!e) e = zol::MakeFileEncoder(o);
  if (!e) return nullptr;
  return std::unique_ptr<zol::FileEncoder>(new SharedEncoder(*e));
}

std::string BasePath() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr ? tmp : "/tmp") + "/zol_fuzz_roundtrip_" + std::to_string(getpid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zol;
  if (size < 2) return 0;
  uint8_t flags = data[0], method = data[1];
  data += 2;
  size -= 2;

  WriterOptions options;
  options.solid = flags & 1;
  if (flags & 2) {
    options.password = "pw";
    options.encryptHeaders = (flags & 4) != 0;
    options.cryptVersion = (flags & 8) ? 36 : 29;
  }
  if (flags & 16) options.volumeSize = 120 + 16 * uint64_t(method >> 4);
  options.nameForm = (flags & 32) ? NameForm::Utf8 : NameForm::Compact;
  static const PackMethod kMethods[4] = {PackMethod::Store, PackMethod::Lz, PackMethod::Ppm, PackMethod::Auto};
  options.method = kMethods[method % 4];
  options.level = 1 + (method >> 2) % 4;
  options.ppmOrder = 2 + (method >> 2) % 4 * 2;
  options.ppmMemoryMb = 1;
  options.makeEncoder = MakeSharedEncoder;

  MemorySink sink;
  {
    ArchiveWriter w(sink, options);
    if (!w.Begin()) return 0;
    size_t start = 0;
    int index = 0;
    for (size_t i = 0; i <= size; i++) {
      bool marker = i + 3 <= size && data[i] == 0xFF && data[i + 1] == 0x00 && data[i + 2] == 0xFF && index < 3;
      if (!marker && i != size) continue;
      EntryInfo e;
      e.name = u"f" + std::u16string(1, char16_t(u'0' + index)) + (index == 2 ? u"\u00e9\u4e2d" : u"");
      if (!w.AddFile(e, data + start, i - start)) return 0;  // a volume too small, say
      index++;
      start = i + 3;
      i += 2;
    }
    if (!w.Finish()) return 0;
  }

  // The volumes as files: name.part1.zol, then each next name.
  static std::string base = BasePath();
  std::vector<std::string> names;
  char name[4096];
  std::snprintf(name, sizeof name, "%s%s", base.c_str(), sink.volumes.size() > 1 ? ".part1.zol" : ".zol");
  for (const std::vector<uint8_t>& volume : sink.volumes) {
    names.push_back(name);
    FILE* f = std::fopen(name, "wb");
    if (f == nullptr) return 0;
    std::fwrite(volume.data(), 1, volume.size(), f);
    std::fclose(f);
    if (!StepVolumeName(name, sizeof name, false)) break;
  }

  RecordingUi ui;
  Ui* previousUi = SetUi(&ui);
  ExitHandler previousExit = SetExitHandler(ThrowingExit);
  ResetSfxOptions();
  ResetInstallState();
  int code;
  try {
    code = ExtractArchive(names[0].c_str(), nullptr, true, options.password.empty() ? nullptr : "pw");
  } catch (const ExitCalled& e) {
    code = e.code;
  }
  CloseAllFiles();
  SetExitHandler(previousExit);
  SetUi(previousUi);
  for (const std::string& n : names) std::remove(n.c_str());
  if (code != kExitSuccess) {
    for (const auto& l : ui.lines) std::fprintf(stderr, "%s%s\n", l.error ? "E: " : "   ", l.text.c_str());
    __builtin_trap();
  }
  return 0;
}
