// The two process-wide records of the installer: settings (SfxOptions) and the
// state of the run (InstallState).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace zol {

struct SfxOptions {
  // Made at start-up (install_state.cpp): a record built by the compiler
  // would be stored whole in the module's file, 4 KB of mostly zeros.
  SfxOptions();
  char modulePath[kPathSize] = {};   // path of the running module
  char commandTail[kPathSize] = {};  // command line from the first " /" on
  char commandDestination[kPathSize] = {};  // /D= (or --target): the destination; empty when none
  bool acceptLicense = false;        // --accept: the licence is taken as accepted
  int silentLevel = 0;               // 0 not silent, 1 fully silent, 2..9 see the start dialog
  bool silentFromCommandLine = false;
  bool overwriteAll = false;
  bool skipExisting = false;
  bool tempMode = false;
  bool tempModeDeclined = false;
  char tempPrefix[32] = "ZolSFX";
  bool savePath = false;
  char scriptDestination[kPathSize] = {};
  char* scriptText = nullptr;   // owned (MemAlloc), gathered from Text commands
  char* licenseText = nullptr;  // owned (MemAlloc), at most 65,535 characters
  char* comment = nullptr;      // owned (MemAlloc), zero-terminated
  size_t commentSize = 0;
  bool commentUtf8 = false;     // the comment is UTF-8 (stored as Unicode, or valid UTF-8)
  char password[kPasswordSize] = {};
};

enum CancelStates { kRunning = 0, kBreakRequested = 1, kClosing = 2 };

struct InstallState {
  void* dialogWindow = nullptr;  // start dialog while it exists
  int cancelState = kRunning;
  int loggedErrors = 0;
  bool finished = false;
  bool extracting = false;
  bool closeAfterFatal = false;
  bool paneInUse = false;
  bool handedOver = false;  // an elevated run of the module did the installation
};

extern SfxOptions sfxOptions;
extern InstallState installState;

// Back to the initial values (tests); frees the owned texts.
void ResetSfxOptions();
void ResetInstallState();
// Overwrites the password with zeros.
void WipePassword();

}  // namespace zol
