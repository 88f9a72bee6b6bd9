// A destination that needs administrator rights (a folder under the system's
// program folder when the run has no such rights): what to do about it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/elevation.h"

namespace zol {

enum class RightsAction {
  kNone,           // not a question of rights: the folder is unusable as it is
  kRelaunch,       // start the module again elevated (one consent prompt)
  kOwnFolder,      // a standard user: suggest a folder of the user's own
};

// From the error of entering the destination and the process's elevation.
RightsAction DecideRights(uint32_t enterError, Elevation elevation);
// The parameters of the elevated run: the command-line tail, "/s" (the
// choices were made: no question again, only errors are shown) unless the
// tail is silent already, and "/D=" with the destination last.
void ElevatedParameters(const char* tail, const char* destination, char* parameters, size_t capacity);
// A folder of the user's own for the destination's last name (Windows: the
// user's local programs folder; elsewhere the home folder's ~/.local/opt).
void OwnFolderFor(const char* destination, char* folder, size_t capacity);
// Starts the module elevated with `parameters` and waits for it; true with
// its exit code when it ran (false when the prompt was declined or the
// module could not be started).
bool RunElevatedModule(const char* parameters, int* exitCode);

}  // namespace zol
