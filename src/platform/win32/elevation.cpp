// The process token's elevation type (Windows Vista and later).
#include <windows.h>

#include "platform/elevation.h"

namespace zol {

Elevation ProcessElevation() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return Elevation::kNotApplicable;
  // TokenElevationType (18): 1 default (no split token), 2 full, 3 limited.
  DWORD type = 0, size = 0;
  bool known = GetTokenInformation(token, TOKEN_INFORMATION_CLASS(18), &type, sizeof(type), &size) != 0;
  Elevation result = Elevation::kNotApplicable;
  if (known && type == 2) {
    result = Elevation::kElevated;
  } else if (known && type == 3) {
    result = Elevation::kCanElevate;
  } else if (known && type == 1) {
    // No split token: an administrator without UAC, or a standard user.
    SID_IDENTIFIER_AUTHORITY nt = {SECURITY_NT_AUTHORITY};
    PSID admins = nullptr;
    BOOL member = FALSE;
    if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                 &admins)) {
      if (!CheckTokenMembership(nullptr, admins, &member)) member = FALSE;
      FreeSid(admins);
    }
    result = member ? Elevation::kElevated : Elevation::kStandardUser;
  }
  CloseHandle(token);
  return result;
}

}  // namespace zol
