// Writer side of the name field: the compact Unicode encoding, UTF-8, and
// the narrow (OEM) form of a name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zol {

// Compact encoding of `wide` against the OEM name `oem` (the bytes before the
// zero in the name field). Uses the four operations: single low byte, byte in
// the chosen high page, full unit, and runs copied from or corrected against
// the OEM name. The result goes after the OEM name and a zero byte.
std::vector<uint8_t> EncodeCompactName(const std::string& oem, const std::u16string& wide);

// The complete name field for each storage form.
std::vector<uint8_t> CompactNameField(const std::string& oem, const std::u16string& wide);
std::vector<uint8_t> Utf8NameField(const std::u16string& wide);

// UTF-8 <-> UTF-16 for names given to the writer (invalid input yields false).
bool Utf8ToUtf16(const std::string& utf8, std::u16string& out);
std::string Utf16ToUtf8(const std::u16string& wide);

// A narrow OEM stand-in for a Unicode name: the name in the OEM code page
// where the system has one (unmappable characters as '?'), otherwise ASCII
// with '?' for everything else. `exact` tells whether nothing was replaced.
std::string OemNameOf(const std::u16string& wide, bool& exact);

}  // namespace zol
