#include "frontend/module_extraction.h"

#include <memory>

#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "frontend/install_state.h"

namespace zol {

void ExtractModuleArchive() {
  std::unique_ptr<ExtractOptions> options(new ExtractOptions);
  options->command = 'X';
  options->restoreSecurity = true;
  options->masks.masks.Add("*");
  CopyText(options->archiveName, sizeof options->archiveName, sfxOptions.modulePath);
  if (sfxOptions.password[0] != 0) CopyText(options->password, sizeof options->password, sfxOptions.password);
  std::unique_ptr<Extractor> extractor(new Extractor(*options));
  extractor->ExtractAll();
}

}  // namespace zol
