// The destination folder: from the script's Path, the program-files folder
// and the destination saved by an earlier run.
#pragma once
#include <cstddef>

namespace zol {

// Path: computes the destination from the (expanded) value, sets
// scriptDestination, applies a saved value, and fills the destination box
// (CurrentUi(): SetDestination, AddDestinationChoice).
void ResolveDestination(const char* value);
// `path` (kPathSize bytes) with every '/', ':' and '\' turned into '%'.
void DestinationValueName(const char* path, char* name, size_t capacity);
// With savePath: replaces `path` (kPathSize bytes) by the saved value.
void LoadSavedDestination(char* path);
// With savePath and a script destination: remembers `destination`.
void SaveDestination(const char* destination);
// Install: creates the folder with its parents and makes it current; false
// when it cannot be entered.
bool EnterDestination(const char* destination);

}  // namespace zol
