// The archive comment (the installer script): a "CMT" sub-block before the
// first file, stored or packed, in ANSI or UTF-16LE (returned as UTF-8).
#include <cstring>

#include "archive/archive_reader.h"
#include "extract/sub_block_data.h"
#include "platform/text.h"

namespace zol {

bool ArchiveReader::ReadComment(std::vector<uint8_t>& text, bool* unicode) {
  if (unicode != nullptr) *unicode = false;
  if (!hasComment) return false;
  PositionGuard guard(*this);
  bool result = false;
  if (mainHeader.blockFlags & MainOldComment) {
    // The old form is read past; it yields no text.
    Seek(kSeekStart, int64_t(prefixSize) + int64_t(kFirstEncryptedOffset));
    ReadBlock();
    return false;
  }
  Seek(kSeekStart, int64_t(prefixSize) + int64_t(kMarkerSize) + mainHeader.headerSize);
  if (FindSubBlock("CMT") == 0) return false;
  std::vector<uint8_t> data;
  if (!ReadSubBlockData(*this, &data, nullptr)) return false;
  if (subHeader.attributes & CommentUnicode) {
    size_t units = data.size() / 2;
    std::vector<WideChar> wide(units + 1, 0);
    BytesToWide(data.data(), wide.data(), units);
    wide[units] = 0;
    // Kept as UTF-8 rather than squeezed through the ANSI code page, which
    // would turn every character outside it into '?'.
    std::vector<char> utf8(4 * units + 1, 0);
    WideToUtf8(wide.data(), utf8.data(), utf8.size());
    text.assign(utf8.begin(), utf8.begin() + std::strlen(utf8.data()));
    if (unicode != nullptr) *unicode = true;
  } else {
    text = std::move(data);
  }
  result = !text.empty();
  return result;
}

}  // namespace zol
