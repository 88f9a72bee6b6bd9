// What happens when an output name is taken: the short-alias repair, the
// replace question, and the creation of the output.
#pragma once
#include <cstdint>

#include "platform/text.h"

namespace zol {

class DiskFile;
struct ExtractOptions;

// Creates `file` under `name` (kPathSize bytes, may be replaced by a rename)
// and `wideName` (kPathSize units or null; emptied on a rename). Without a
// file object, deletes the file that is in the way of a directory. False when
// nothing was created (or deleted); `declined` tells that the user chose so.
bool CreateOutput(ExtractOptions& options, DiskFile* file, char* name, WideChar* wideName, uint32_t dosTime,
                  uint64_t unpackedSize, bool* declined);

// True when it moved an unrelated file whose short alias equals `name`.
bool FixShortNameClash(const char* name, const WideChar* wideName);

}  // namespace zol
