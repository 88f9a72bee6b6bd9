/*
 * Turns the name field of a file block into UTF-16 and tidies the decoded header afterwards.
 * DecodeUnicodeName picks the form: a field with no zero byte is UTF-8, otherwise an OEM name, a
 * zero and the compact encoding, which DecodeCompactName expands using the OEM bytes as its
 * reference. NormaliseFileHeader then works on the header's fixed `name` and `wideName` arrays. On
 * non-Windows builds it re-reads UTF-8 names from Unix hosts. It also marks directories of old
 * versions, resets attributes of unknown hosts and turns every '/' into '\\'.
 */
#include "archive/file_names.h"

#include <cstring>

#include "archive/block_format.h"


namespace zol {

// Byte 0 is a shared high byte `hi`. Each flag byte then gives four 2-bit modes, highest pair
// first: 0 is a low byte with high 0, 1 is a low byte with `hi`, 2 is a little-endian unit, and 3
// is a run copied from `reference` at the same output positions.
size_t DecodeCompactName(const uint8_t* reference, size_t referenceSize, const uint8_t* encoded,
                         size_t encodedSize, WideChar* out, size_t capacity) {
  if (capacity == 0) return 0;
  // Positions past either buffer read as zero, so a field that ends mid-pair or mid-run decodes
  // zeros and never reads beyond the given sizes.
  auto enc = [&](size_t i) -> unsigned { return i < encodedSize ? encoded[i] : 0; };
  auto ref = [&](size_t i) -> unsigned { return i < referenceSize ? reference[i] : 0; };
  const size_t max = capacity;
  size_t e = 0, d = 0;
  unsigned hi = 0, flags = 0, flagBits = 0;
  if (encodedSize > 0) {
    hi = enc(0);
    e = 1;
  }
  while (e < encodedSize && d < max) {
    if (flagBits == 0) {
      flags = enc(e++);
      flagBits = 8;
    }
    switch ((flags >> 6) & 3) {
      case 0:
        out[d++] = WideChar(enc(e++));
        break;
      case 1:
        out[d++] = WideChar(hi * 256 + enc(e++));
        break;
      case 2:
        out[d++] = WideChar(enc(e) + enc(e + 1) * 256);
        e += 2;
        break;
      default: {
        unsigned c = enc(e++);
        if (c & 0x80) {
          unsigned k = enc(e++);
          // Run length is (c & 0x7F) + 2, so c = 0x83 gives 5 units, each `hi`*256 plus the
          // reference byte plus `k`, wrapped to 8 bits; the copy stops early if the output fills.
          for (unsigned n = (c & 0x7F) + 2; n > 0 && d < max; n--, d++)
            out[d] = WideChar(hi * 256 + ((ref(d) + k) & 0xFF));
        } else {
          for (unsigned n = c + 2; n > 0 && d < max; n--, d++) out[d] = WideChar(ref(d));
        }
        break;
      }
    }
    // Moves the next 2-bit mode into bits 6..7; after four modes `flagBits` reaches 0 and the next
    // byte is read as flags.
    flags = (flags << 2) & 0xFF;
    flagBits -= 2;
  }
  if (d < max) {
    out[d] = 0;
    return d;
  }
  // Output filled without room for the terminator: the last unit is overwritten, so at most
  // capacity - 1 units are kept.
  out[max - 1] = 0;
  return max - 1;
}

size_t DecodeUtf8Name(const uint8_t* s, size_t size, WideChar* out, size_t capacity) {
  if (capacity == 0) return 0;
  size_t room = capacity - 1, d = 0, i = 0;
  while (i < size && s[i] != 0) {
    unsigned b = s[i];
    uint32_t cp;
    size_t extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      break;
    }
    bool bad = false;
    for (size_t k = 1; k <= extra; k++) {
      // `i + k >= size` stops on a sequence cut short by the field's end, not only on a bad
      // continuation byte.
      if (i + k >= size || (s[i + k] & 0xC0) != 0x80) {
        bad = true;
        break;
      }
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (bad || cp > 0x10FFFF) break;
    if (cp <= 0xFFFF) {
      // `room` is capacity - 1, which always leaves the slot written at the end for the
      // terminator.
      if (d + 1 > room) break;
      out[d++] = WideChar(cp);
    } else {
      if (d + 2 > room) break;
      // Example: U+1F600 minus 0x10000 is 0xF600; 0xF600 >> 10 = 0x3D gives 0xD83D, and the low 10
      // bits 0x200 give 0xDE00.
      out[d++] = WideChar(0xD800 + ((cp - 0x10000) >> 10));
      out[d++] = WideChar(0xDC00 + (cp & 0x3FF));
    }
    i += extra + 1;
  }
  out[d] = 0;
  return d;
}

namespace {

// The narrow (OEM) form of a name that was stored as UTF-8 only: its ANSI
// form turned into the OEM code page, like stored narrow names.
void NarrowFromWide(const WideChar* wide, char* narrow, size_t capacity) {
  WideToNarrow(wide, narrow, capacity);
  // Keeps the narrow name terminated even when the conversion fills all of `capacity`.
  narrow[capacity - 1] = 0;
  AnsiToOem(narrow, narrow);
}

// Used to skip the trail byte of a double-byte character, so a trail byte equal to '/' is not
// turned into a separator.
bool IsLeadByte(uint8_t b) { return LeadBytes().multiByte && LeadBytes().lead[b]; }

#ifndef _WIN32
// Strict UTF-8 (shortest forms, no surrogates, at most U+10FFFF) with at
// least one character outside ASCII.
bool IsNonAsciiUtf8(const char* text) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  bool nonAscii = false;
  while (*s != 0) {
    uint8_t b = *s;
    if (b < 0x80) {
      s++;
      continue;
    }
    size_t extra;
    uint32_t cp, min;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
      return false;
    }
    for (size_t k = 1; k <= extra; k++) {
      // The terminator fails the 10xxxxxx test, so a sequence cut off at the string's end makes
      // the name non-UTF-8.
      if ((s[k] & 0xC0) != 0x80) return false;  // also stops at the terminator
      cp = (cp << 6) | (s[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    nonAscii = true;
    s += extra + 1;
  }
  // Pure ASCII returns false, so plain names stay on the OEM path.
  return nonAscii;
}
#endif

}  // namespace

void DecodeUnicodeName(const uint8_t* field, size_t fieldSize, FileHeader& h) {
  size_t len = 0;
  while (len < fieldSize && field[len] != 0) len++;
  // No zero inside the field, so the whole field is UTF-8 and the narrow name is rebuilt from it.
  // Otherwise the compact bytes start just past the OEM name's zero.
  if (len == fieldSize) {
    DecodeUtf8Name(field, fieldSize, h.wideName, kMaxNameChars);
    NarrowFromWide(h.wideName, h.name, sizeof h.name);
  } else {
    DecodeCompactName(field, fieldSize, field + len + 1, fieldSize - len - 1, h.wideName, kMaxNameChars + 1);
  }
  // An empty result drops the Unicode flag so later code falls back to the narrow name.
  if (h.wideName[0] == 0) h.blockFlags &= uint16_t(~FileUnicodeName);
}

void NormaliseFileHeader(FileHeader& h) {
#ifndef _WIN32
  // Unix archivers store UTF-8 names without the Unicode flag. Here, where
  // names reach the system as UTF-8 anyway, such a name is taken as UTF-8
  // instead of as OEM text; on Windows the OEM rule stays.
  if (!(h.blockFlags & FileUnicodeName) && h.hostSystem == HostUnix && IsNonAsciiUtf8(h.name)) {
    // Reads up to the whole array but stops at the name's terminator.
    DecodeUtf8Name(reinterpret_cast<const uint8_t*>(h.name), sizeof h.name, h.wideName, kMaxNameChars);
    NarrowFromWide(h.wideName, h.name, sizeof h.name);
    if (h.wideName[0] != 0) h.blockFlags |= FileUnicodeName;
  }
#endif
  // Sets all three dictionary bits, which is exactly what IsDirectory tests.
  if (h.versionNeeded < 20 && (h.attributes & AttrDirectory)) h.blockFlags |= FileDirectory;
  // Host codes above HostBeOs (5) have no known attribute meaning, so they are replaced with a
  // plain directory or archive bit.
  if (h.hostSystem > HostBeOs) h.attributes = h.IsDirectory() ? AttrDirectory : AttrArchive;
  for (size_t i = 0; h.name[i] != 0; i++) {
    uint8_t c = uint8_t(h.name[i]);
    if (c == '/') {
      h.name[i] = '\\';
    } else if (IsLeadByte(c) && h.name[i + 1] != 0) {
      i++;
    }
  }
  for (size_t i = 0; h.wideName[i] != 0; i++)
    if (h.wideName[i] == WideChar('/')) h.wideName[i] = WideChar('\\');
}

}  // namespace zol
