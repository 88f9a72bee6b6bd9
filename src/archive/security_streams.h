// Security descriptors ("ACL") and alternate data streams ("STM") that follow
// an extracted file. Applied on NT-family Windows; elsewhere read past.
#pragma once
#include "platform/text.h"

namespace zol {

class ArchiveReader;
struct ExtractOptions;

// Dispatches the reader's current sub-block on its name.
void ApplySubBlock(ExtractOptions& options, const char* name, const WideChar* wideName, ArchiveReader& reader);
void RestoreSecurity(ArchiveReader& reader, const char* name, const WideChar* wideName);
void RestoreStream(ArchiveReader& reader, const char* name, const WideChar* wideName);

}  // namespace zol
