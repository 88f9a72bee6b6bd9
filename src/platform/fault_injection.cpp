// The failure counter of test builds.
#include "platform/fault_injection.h"

#ifdef ZOL_FAULT_INJECTION
#include <atomic>
#include <cstdio>
#include <cstdlib>
#endif

namespace zol {

// Picks the name by the enum's value, so kNames must follow FaultSite's order; any value outside
// 0..kCount-1, kCount included, gives "none".
const char* FaultSiteName(FaultSite site) {
  static const char* const kNames[] = {"open",   "create", "temporary", "read",       "write",
                                       "seek",   "close",  "rename",    "remove",     "folder",
                                       "attributes", "times", "find",   "memory"};
  int i = int(site);
  return i >= 0 && i < int(FaultSite::kCount) ? kNames[i] : "none";
}

#ifdef ZOL_FAULT_INJECTION

bool FaultInjectionBuilt() { return true; }

namespace {

std::atomic<uint64_t> counted{0};
std::atomic<uint64_t> failAt{0};
// kCount stands for "no call has failed yet"; FaultHere stores the failing site here.
std::atomic<int> injected{int(FaultSite::kCount)};
std::atomic<bool> fromEnvironment{false};

// ZOL_FAIL_AT, read once before the first call is counted.
struct EnvironmentArming {
  EnvironmentArming() {
    const char* value = std::getenv("ZOL_FAIL_AT");
    if (value == nullptr || value[0] == 0) return;
    failAt = std::strtoull(value, nullptr, 10);
    fromEnvironment = true;
  }
};

}  // namespace

bool FaultHere(FaultSite site) {
  // A function-local static, so ZOL_FAIL_AT is read on the first FaultHere call, before that call
  // is counted, and only once.
  static EnvironmentArming arming;
  // Every call is counted, even with failAt 0, so FaultCallsCounted reports how many sites a run
  // passed; with failAt 3 only the third call returns true.
  uint64_t n = ++counted;
  uint64_t at = failAt.load();
  if (at == 0 || n != at) return false;
  injected = int(site);
  if (fromEnvironment) {
    std::fprintf(stderr, "fault injected at call %llu (%s)\n", static_cast<unsigned long long>(n),
                 FaultSiteName(site));
  }
  return true;
}

// The count restarts, so `at` is counted from the next call: ArmFault(1) makes the very next
// FaultHere fail.
void ArmFault(uint64_t at) {
  counted = 0;
  failAt = at;
  injected = int(FaultSite::kCount);
}

uint64_t FaultCallsCounted() { return counted.load(); }

FaultSite InjectedFaultSite() { return FaultSite(injected.load()); }

#else

bool FaultInjectionBuilt() { return false; }
bool FaultHere(FaultSite) { return false; }
void ArmFault(uint64_t) {}
uint64_t FaultCallsCounted() { return 0; }
FaultSite InjectedFaultSite() { return FaultSite::kCount; }

#endif

}  // namespace zol
