// Finding the installer module for zolpack create --sfx: a path, or one of
// the module names, looked for beside zolpack and in the install folder.
#pragma once
#include <string>
#include <vector>

namespace zol {

// The module names and their files: win32 (zolsfx.exe), win64
// (zolsfx-win64.exe), linux-x86_64 and linux-arm64 (zolsfx-linux-ARCH).
// Returns the file name for a module name, or empty for anything else.
std::string ModuleFileForName(const std::string& name);

// The folders a module is looked for in, in order: zolpack's own folder and
// the install folder (share/zolsfx beside zolpack's bin folder).
std::vector<std::string> ModuleFolders(const char* argv0);

// Resolves --sfx[=WHAT]: empty WHAT is the module beside zolpack (zolsfx,
// or zolsfx.exe on Windows), else the module of this system found by name;
// a module name is looked for in ModuleFolders(); anything else is a path.
// On failure returns false with a message naming where it looked.
bool FindModule(const std::string& what, const char* argv0, std::string& path, std::string& error);

}  // namespace zol
