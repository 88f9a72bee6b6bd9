// Script texts as styled blocks, over arbitrary bytes taken as UTF-8 text:
// the HTML subset, plain text and the terminal lines made from both. The
// output must stay bounded by the input, and every terminal line of a plain
// text within the width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/posix/rich_text_lines.h"
#include "frontend/posix/terminal_text.h"
#include "htmlview/html_text.h"
#include "htmlview/rich_text.h"

namespace {

size_t TextSize(const zol::RichText& blocks) {
  size_t size = 0;
  for (const zol::TextBlock& block : blocks) {
    size += block.marker.size() + 1;
    for (const zol::TextRun& run : block.runs) size += run.text.size();
  }
  return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t width = 8 + data[0] % 100;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.c_str();  // a C string ends at its first zero byte
  for (bool html : {true, false}) {
    zol::RichText blocks = html ? zol::ParseHtmlSubset(text.c_str()) : zol::ParsePlainText(text.c_str());
    // Entities never grow past their text ("&#1;" -> up to 3 bytes; links add their address once);
    // list markers and blocks are bounded by the tags that make them.
    if (TextSize(blocks) > 4 * text.size() + 16) abort();
    std::vector<std::string> lines = zol::RichTextLines(blocks, width, html);
    for (const std::string& line : lines) {
      if (html) continue;  // lines with attributes hold escape sequences
      if (zol::TextColumns(line) > width) abort();
    }
  }
  (void)zol::RichTextToPlain(zol::ParseRichText(text.c_str()));
  return 0;
}
