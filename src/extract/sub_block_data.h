// Unpacking the data of a sub-block (comment, security descriptor, stream).
#pragma once
#include <vector>
#include <cstdint>

namespace zol {

class ArchiveReader;
class DiskFile;

// Checks the reader's current sub-block header and unpacks its data into
// `buffer` (resized to the unpacked size) or into `output`. False on a damaged
// header, an unsupported method, a missing password or a CRC mismatch (the
// buffer is then emptied).
bool ReadSubBlockData(ArchiveReader& reader, std::vector<uint8_t>* buffer, DiskFile* output);

}  // namespace zol
