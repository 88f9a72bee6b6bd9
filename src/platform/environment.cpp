// Environment expansion by the %NAME% rule (used outside Windows, where the
// system has no such call).
#include "platform/environment.h"

#include "platform/text.h"

namespace zol {

bool ExpandPercentVariables(const char* source, char* dest, size_t capacity,
                            EnvironmentLookup lookup, void* context) {
  if (capacity == 0) return false;
  size_t length = 0;
  bool complete = true;
  auto put = [&](char c) {
    if (length + 1 < capacity) {
      dest[length++] = c;
    } else {
      complete = false;
    }
  };
  const char* p = source != nullptr ? source : "";
  while (*p != 0) {
    if (*p == '%') {
      const char* close = StrFind(p + 1, '%');
      if (close != nullptr && close > p + 1) {
        char name[kLineSize];
        size_t n = size_t(close - (p + 1));
        if (n < sizeof(name)) {
          StrCopyN(name, p + 1, n);
          name[n] = 0;
          const char* value = lookup(name, context);
          if (value != nullptr) {
            for (const char* v = value; *v != 0; v++) put(*v);
            p = close + 1;
            continue;
          }
        }
      }
      // Not a defined variable: the '%' stays, and the scan goes on after
      // it, so that a following "%NAME%" may still be expanded.
    }
    put(*p);
    p++;
  }
  dest[length] = 0;
  return complete;
}

}  // namespace zol
