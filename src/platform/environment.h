// The process environment as the installer sees it: environment variables,
// the current folder and the system's temporary folder. Texts are narrow
// (ANSI) strings; outside Windows they reach the system as UTF-8.
#pragma once
#include <cstddef>

namespace zol {

// Copies `source` to `dest` with every %NAME% of a defined variable replaced
// by its value; undefined names, "%%" and a '%' without a partner stay as
// written. Always terminated within `capacity`; false when the result had to
// be cut (or the system call failed, then `dest` holds the source, cut).
bool ExpandEnvironment(const char* source, char* dest, size_t capacity);

// The expansion rule itself over a look-up function (`lookup` returns the
// value or null for an undefined name); what ExpandEnvironment uses outside
// Windows.
using EnvironmentLookup = const char* (*)(const char* name, void* context);
bool ExpandPercentVariables(const char* source, char* dest, size_t capacity,
                            EnvironmentLookup lookup, void* context);

// The current folder of the process, terminated within `capacity`; false
// (and empty) on failure.
bool GetCurrentFolder(char* path, size_t capacity);
// Makes `path` the current folder; false when it cannot be entered.
bool SetCurrentFolder(const char* path);

// The system's temporary folder with a trailing separator: GetTempPathA on
// Windows; elsewhere $TMPDIR when it is an absolute path, else /tmp.
bool TempFolderPath(char* path, size_t capacity);

}  // namespace zol
