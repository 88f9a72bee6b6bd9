// The script file's encoding guess and conversion over arbitrary bytes: the
// first byte chooses the encoding (guessed or given). The result must be
// bounded, Unicode results valid UTF-8 with CR LF line ends only, and the
// refusals and warnings consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pack/script_encoding.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const zol::ScriptEncoding kEncodings[] = {zol::ScriptEncoding::kGuess, zol::ScriptEncoding::kUtf8,
                                                   zol::ScriptEncoding::kUtf16, zol::ScriptEncoding::kAnsi};
  zol::ScriptEncoding encoding = kEncodings[data[0] % 4];
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  zol::PreparedScript script = zol::PrepareScript(bytes, encoding);
  if (!script.error.empty()) {
    if (!script.text.empty()) abort();
    return 0;
  }
  // UTF-16 halves the bytes at most to 3 bytes per unit; CR LF doubles a
  // lone line end at most.
  if (script.text.size() > 2 * (bytes.size() * 3 / 2 + 1)) abort();
  if (script.text.find('\0') != std::string::npos) abort();
  for (size_t i = 0; i < script.text.size(); i++) {
    char c = script.text[i];
    if (c == '\r' && (i + 1 >= script.text.size() || script.text[i + 1] != '\n')) abort();
    if (c == '\n' && (i == 0 || script.text[i - 1] != '\r')) abort();
  }
  if (script.unicode && !zol::IsValidUtf8(script.text.data(), script.text.size())) abort();
  if (!script.warning.empty() && encoding != zol::ScriptEncoding::kGuess) abort();
  return 0;
}
