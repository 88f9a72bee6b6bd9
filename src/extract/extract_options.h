// The settings of one extraction run.
#pragma once
#include <cstdint>

#include "extract/name_masks.h"
#include "platform/text.h"

namespace zol {

enum class OverwriteMode { Ask, Always, Never };

struct ExtractOptions {
  char command = 'X';  // X: extract with full paths; T: test only
  MaskLists masks;
  char archiveName[kPathSize] = {};
  WideChar archiveWideName[kPathSize] = {};
  bool restoreSecurity = true;
  bool openShared = false;
  bool testMode = false;
  OverwriteMode overwrite = OverwriteMode::Ask;
  char password[kPasswordSize] = {};

  ExtractOptions() = default;
  ExtractOptions(const ExtractOptions&) = delete;
  ExtractOptions& operator=(const ExtractOptions&) = delete;
  ~ExtractOptions();
};

}  // namespace zol
