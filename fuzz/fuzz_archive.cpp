// Fuzz target: the archive reader and the extraction driver in test mode
// (nothing is written) over an archive file made from the input, plus the
// comment reader and a plain block walk.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "extract/error_reporter.h"
#include "extract/extractor.h"
#include "frontend/install_state.h"
#include "frontend/recording_ui.h"
#include "platform/memory.h"

namespace {

struct ExitCalled {
  int code;
};
[[noreturn]] void ThrowingExit(int code) { throw ExitCalled{code}; }

std::string ArchivePath() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr ? tmp : "/tmp") + "/zol_fuzz_archive_" + std::to_string(getpid()) + ".zol";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zol;
  static std::string path = ArchivePath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  RecordingUi ui;
  ui.passwordAnswers.push_back({true, "password"});
  ui.volumeAnswers.push_back({false, ""});
  Ui* previousUi = SetUi(&ui);
  ExitHandler previousExit = SetExitHandler(ThrowingExit);
  ResetSfxOptions();
  ResetInstallState();
  try {
    ExtractArchive(path.c_str(), nullptr, true, nullptr);
  } catch (const ExitCalled&) {
  }
  try {
    ArchiveReader reader;
    if (reader.OpenArchive(path.c_str(), nullptr)) {
      std::vector<uint8_t> comment;
      reader.ReadComment(comment);
      for (int blocks = 0; blocks < 4096 && reader.ReadBlock() != 0; blocks++) reader.SkipToNextBlock();
    }
  } catch (const ExitCalled&) {
  }
  CloseAllFiles();
  SetExitHandler(previousExit);
  SetUi(previousUi);
  std::remove(path.c_str());
  return 0;
}
