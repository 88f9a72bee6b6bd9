// The process-wide installer records.
#include "frontend/install_state.h"

#include "platform/memory.h"

namespace zol {

SfxOptions::SfxOptions() = default;

SfxOptions sfxOptions;
InstallState installState;

// Frees the owned texts before the whole record is replaced (the fresh record would lose the
// pointers), zeroing the password in place first.
void ResetSfxOptions() {
  MemFree(sfxOptions.scriptText);
  MemFree(sfxOptions.licenseText);
  MemFree(sfxOptions.comment);
  WipePassword();
  sfxOptions = SfxOptions();
}

void ResetInstallState() { installState = InstallState(); }

void WipePassword() {
  // Volatile writes keep the zeroing from being dropped as dead stores.
  volatile char* p = sfxOptions.password;
  for (size_t i = 0; i < kPasswordSize; i++) p[i] = 0;
}

}  // namespace zol
