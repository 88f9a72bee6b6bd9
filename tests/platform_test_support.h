// Shared helpers of the platform, reporter and message tests: a scratch
// folder, an intercepted process end, and a recording Ui with clean state.
#pragma once
#include <string>

#include "extract/error_reporter.h"
#include "frontend/install_state.h"
#include "frontend/recording_ui.h"
#include "platform/memory.h"
#include "platform/time_stamp.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

namespace zol_test {

// A TimeStamp from its date and time fields.
inline zol::TimeStamp Stamp(int y, int mo, int d, int h, int mi, int s, int remainder = 0) {
  zol::TimeStamp t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  t.remainder = remainder;
  return t;
}

// Wine run by a privileged user does not refuse to replace or delete files
// with the read-only attribute, which Windows does.
inline bool RunningUnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// Thrown by the exit handler instead of ending the process.
struct ProcessExit {
  int code;
};

inline void ThrowProcessExit(int code) { throw ProcessExit{code}; }

// A fresh folder below the system's temporary folder; removed (with its
// files) when the object goes away. `path` ends without a separator; `sep` is
// the native separator.
class ScratchDir {
 public:
  ScratchDir() {
#ifdef _WIN32
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    for (unsigned i = GetTickCount();; i++) {
      path = std::string(base) + "zolplat" + std::to_string(i);
      if (CreateDirectoryA(path.c_str(), nullptr)) break;
    }
#else
    char templ[] = "/tmp/zolplat-XXXXXX";
    path = mkdtemp(templ);
#endif
  }
  ~ScratchDir() { RemoveTree(path); }
  std::string File(const std::string& name) const { return path + sep + name; }

  std::string path;
#ifdef _WIN32
  static constexpr const char* sep = "\\";
#else
  static constexpr const char* sep = "/";
#endif

 private:
  static void RemoveTree(const std::string& dir) {
#ifdef _WIN32
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        std::string full = dir + "\\" + name;
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(full);
        } else {
          DeleteFileA(full.c_str());
        }
      } while (FindNextFileA(h, &found));
      FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
#else
    std::string command = "chmod -R u+w '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0) {
    }
#endif
  }
};

// Clean process-wide state, a RecordingUi installed, the process end
// intercepted; everything restored afterwards.
class FrontEndState {
 public:
  FrontEndState() {
    zol::ResetSfxOptions();
    zol::ResetInstallState();
    zol::errorReporter = zol::ErrorReporter();
    previousUi_ = zol::SetUi(&ui);
    previousExit_ = zol::SetExitHandler(ThrowProcessExit);
  }
  ~FrontEndState() {
    zol::SetExitHandler(previousExit_);
    zol::SetUi(previousUi_);
    zol::ResetSfxOptions();
    zol::ResetInstallState();
    zol::errorReporter = zol::ErrorReporter();
  }
  zol::RecordingUi ui;

 private:
  zol::Ui* previousUi_;
  zol::ExitHandler previousExit_;
};

}  // namespace zol_test
