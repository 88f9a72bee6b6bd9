// WinNtVersion with its cached value and the test override.
#include "platform/system.h"

#include "platform/sys.h"

namespace zol {

namespace {
int cachedVersion = -1;
int forcedVersion = -1;
}  // namespace

int WinNtVersion() {
  if (forcedVersion >= 0) return forcedVersion;
  if (cachedVersion < 0) cachedVersion = sys::RealWinNtVersion();
  return cachedVersion;
}

void SetWinNtVersionForTesting(int version) { forcedVersion = version; }

}  // namespace zol
