/*
 * Works out which installer module file `create --sfx` should use. FindModule turns an empty
 * request into the host module, unless a zolsfx file already stands beside the running executable.
 * It maps a known module name to its file through kModules and probes the folders from
 * ModuleFolders in order, taking the first regular file found. Any other text is handed back
 * unchanged as a path. SelfDirectory asks the system for the executable's folder, and off Windows
 * it falls back to argv0 when /proc/self/exe cannot be read.
 */
#include "module_lookup.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "pack/input_gathering.h"
#include "pack/name_encoding.h"

namespace zol {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

struct ModuleName {
  const char* name;
  const char* file;
};
// Names are compared exactly, case included, and the first match wins.
const ModuleName kModules[] = {
    {"win32", "zolsfx.exe"},
    {"win64", "zolsfx-win64.exe"},
    {"linux-x86_64", "zolsfx-linux-x86_64"},
    {"linux-arm64", "zolsfx-linux-arm64"},
};

// The module for installers of the system zolpack runs on, when no
// development module stands beside zolpack.
const char* HostModuleName() {
#if defined(_WIN32)
  return "win32";
#elif defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-arm64";
#else
  // With no host module, FindModule returns the path beside zolpack even when no file is there.
  return nullptr;
#endif
}

std::string SelfDirectory(const char* argv0) {
#ifdef _WIN32
  (void)argv0;
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::string s = Utf16ToUtf8(std::u16string(buf, buf + n));
#else
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink does not add a terminator, so the length n is used. On failure argv0 may be relative
  // or a bare name.
  std::string s = n > 0 ? std::string(buf, size_t(n)) : std::string(argv0);
#endif
  size_t cut = s.find_last_of("/\\");
  // A path with no separator, such as argv0 "zolpack", gives ".".
  return cut == std::string::npos ? std::string(".") : s.substr(0, cut);
}

bool IsFile(const std::string& path) {
#ifdef _WIN32
  std::u16string w = InputTextToUtf16(path);
  std::wstring ww(w.begin(), w.end());
  DWORD attributes = GetFileAttributesW(ww.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

}  // namespace

std::string ModuleFileForName(const std::string& name) {
  for (const ModuleName& m : kModules)
    if (name == m.name) return m.file;
  return std::string();
}

std::vector<std::string> ModuleFolders(const char* argv0) {
  std::string self = SelfDirectory(argv0);
  std::string parent;
  size_t cut = self.find_last_of("/\\");
  // For example "/usr/bin" gives "/usr/share/zolsfx", and "." gives "../share/zolsfx".
  parent = cut == std::string::npos ? std::string("..") : self.substr(0, cut);
  return {self, parent + kSeparator + "share" + kSeparator + "zolsfx"};
}

bool FindModule(const std::string& what, const char* argv0, std::string& path, std::string& error) {
  std::string name = what;
  if (name.empty()) {
#ifdef _WIN32
    path = SelfDirectory(argv0) + "\\zolsfx.exe";
#else
    path = SelfDirectory(argv0) + "/zolsfx";
#endif
    // Succeeds when the beside-zolpack file exists or when no host module is known, so the second
    // case returns an unchecked path.
    if (IsFile(path) || HostModuleName() == nullptr) return true;
    name = HostModuleName();
  }
  std::string file = ModuleFileForName(name);
  if (file.empty()) {
    // An unknown name is taken as a path without checking that it exists.
    path = what;
    return true;
  }
  std::string looked;
  for (const std::string& folder : ModuleFolders(argv0)) {
    std::string candidate = folder + kSeparator + file;
    if (IsFile(candidate)) {
      path = candidate;
      return true;
    }
    // Records each tried candidate, comma-separated, for the error message.
    looked += (looked.empty() ? "" : ", ") + candidate;
  }
  error = "no module " + name + " (" + file + "): looked for " + looked;
  return false;
}

}  // namespace zol
