// File names inside file block headers: the Unicode forms of the name field
// (UTF-8, or an OEM name followed by the compact encoding) and the
// normalisation of a decoded file header.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace zol {

struct FileHeader;

// Compact encoding decoder. `reference`: the whole name field (referenceSize
// bytes; positions beyond read as zero); `encoded`: the bytes after the zero
// that ends the OEM name. Writes at most `capacity` UTF-16 units into `out`
// including the terminator. Returns the count of units before the terminator.
size_t DecodeCompactName(const uint8_t* reference, size_t referenceSize, const uint8_t* encoded,
                         size_t encodedSize, WideChar* out, size_t capacity);

// UTF-8 to UTF-16 with the rules of the name decoder: stops (keeping what was
// written) at an invalid lead byte, a bad continuation, a code point above
// 0x10FFFF or when the room (capacity - 1 units) is used; always terminates.
// Reads at most `size` bytes and stops at a zero byte. Returns the units written.
size_t DecodeUtf8Name(const uint8_t* utf8, size_t size, WideChar* out, size_t capacity);


// Fills `h.wideName` (and, for UTF-8 fields, the narrow name) from the name
// field; clears FileUnicodeName when the wide name comes out empty. `field`
// holds `fieldSize` bytes followed by a zero byte.
void DecodeUnicodeName(const uint8_t* field, size_t fieldSize, FileHeader& h);

// Directory marking for old versions, attributes of unknown systems, and
// backslashes as the only separator in both names.
void NormaliseFileHeader(FileHeader& h);

}  // namespace zol
