// Failure on demand, for tests of the failure paths. Every file-system call
// and allocation of the POSIX platform layer (and of zolpack's own file
// handling) first asks FaultHere. In the test build (fault_injection.cpp
// compiled with ZOL_FAULT_INJECTION, see CMakeLists.txt) a counter
// makes exactly one of them, the Nth, fail as the system would: a write with
// a full disk, an allocation with no memory, any other call with access
// denied. In other builds FaultHere only returns false.
//
// The counter is armed by ArmFault (tests in the same process) or by the
// environment variable ZOL_FAIL_AT=N (another process: the Nth call fails and
// "fault injected at call N (site)" goes to standard error).
#pragma once
#include <cstdint>

namespace zol {

enum class FaultSite {
  kOpen,        // opening an existing file
  kCreate,      // creating a file under its own name
  kTemporary,   // creating a file under a temporary name
  kRead,
  kWrite,
  kSeek,        // moving the file pointer, setting the end of a file
  kClose,
  kRename,
  kRemove,
  kFolder,      // making (or removing) a folder
  kAttributes,  // reading or setting attributes or a mode
  kTimes,
  kFind,        // looking names up, scanning folders
  kMemory,
  kCount
};

const char* FaultSiteName(FaultSite site);

// True in the test build (ZOL_FAULT_INJECTION), where the counter runs.
bool FaultInjectionBuilt();
// Counts the call; true when it is the one to fail (always false outside
// the test build).
bool FaultHere(FaultSite site);
// From now on: the `failAt`th call fails (1 the next one); 0 only counts.
void ArmFault(uint64_t failAt);
// Calls counted since ArmFault.
uint64_t FaultCallsCounted();
// The site of the failed call, or kCount while none has failed.
FaultSite InjectedFaultSite();

}  // namespace zol
