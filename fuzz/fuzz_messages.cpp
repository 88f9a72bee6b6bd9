// Fuzz target: the message block of translations. The input is placed in
// front of a module's archive marker as a translated module carries it; the
// block is found, decoded and every kind of look-up is made.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/texts.h"
#include "platform/text.h"

namespace {

std::string ModulePath() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr ? tmp : "/tmp") + "/zol_fuzz_messages_" + std::to_string(getpid()) + ".exe";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zol;
  static std::string path = ModulePath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  // Some of the module's bytes, the block (the input, from its own marker
  // when it has none), then the archive marker that ends the search.
  std::fwrite("MZ\x90\x00", 1, 4, f);
  std::string input(reinterpret_cast<const char*>(data), size);
  if (input.compare(0, 2, "**") != 0) std::fputs("***messages***\n", f);
  std::fwrite(input.data(), 1, input.size(), f);
  const unsigned char marker[] = {0x5A, 0x6F, 0x6C, 0x21, 0x1A, 0x07, 0x00};
  std::fwrite(marker, 1, sizeof marker, f);
  std::fclose(f);

  LoadMessageBlock(path.c_str());
  char out[1024];
  for (int id = 100; id <= 160; id++) {
    const char* text = LoadText(id);
    if (StrLength(text) >= kTextBufferSize) __builtin_trap();
  }
  const char* dialogs[] = {"STARTDLG", "LICENSEDLG", "GETPASSWORD1", "ASKNEXTVOL", "REPLACEFILEDLG", "RENAMEDLG"};
  for (const char* name : dialogs) {
    Translate("&Destination folder", out, sizeof out, name, kKindDialog);
    if (StrLength(out) >= sizeof out) __builtin_trap();
    DialogScale scale = DialogScaleFor(name);
    (void)scale;
  }
  Translate("LTR", out, 8, "LTR", kKindDialog);
  if (StrLength(out) >= 8) __builtin_trap();
  FreeMessageBlock();
  std::remove(path.c_str());
  return 0;
}
