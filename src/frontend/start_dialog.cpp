// The start dialog's logic over the Ui: what happens at its init message, on
// Install, Cancel and Browse, and on the fatal path.
#include "frontend/start_dialog.h"

#include <vector>

#include "archive/archive_reader.h"
#include "extract/error_reporter.h"
#include "frontend/destination.h"
#include "frontend/install_state.h"
#include "frontend/messages.h"
#include "frontend/module_extraction.h"
#include "frontend/rights.h"
#include "frontend/script.h"
#include "frontend/setup_programs.h"
#include "frontend/ui.h"
#include "platform/environment.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "platform/text.h"

namespace zol {

namespace {

enum StartDialogTexts {
  kTextBrowseTitle = 100,
  kTextClose = 125,
  kTextErrorCaption = 126,
  kTextErrorsSummary = 127,
  kTextNotAccessible = 130,
  kTextCannotCreateSummary = 131,
  kTextCorruptSummary = 132,
  kTextHelpFirst = 150,
  kTextHelpLast = 155,
};

// The archive comment of the module into sfxOptions.comment/commentSize.
// Errors on the way are reported by the archive reader; the run goes on.
void ReadModuleComment() {
  MemFree(sfxOptions.comment);
  sfxOptions.comment = nullptr;
  sfxOptions.commentSize = 0;
  sfxOptions.commentUtf8 = false;
  ArchiveReader reader;
  if (!reader.OpenArchive(sfxOptions.modulePath, nullptr)) return;
  std::vector<uint8_t> text;
  bool unicode = false;
  if (!reader.ReadComment(text, &unicode) || text.empty()) return;
  char* copy = static_cast<char*>(MemAlloc(text.size() + 1));
  if (copy == nullptr) return;
  for (size_t i = 0; i < text.size(); i++) copy[i] = char(text[i]);
  copy[text.size()] = 0;
  // A narrow comment that reads as UTF-8 was written as UTF-8: its texts are
  // shown as such (valid UTF-8 with non-ASCII bytes is hardly ever ANSI).
  sfxOptions.commentUtf8 = unicode || IsValidUtf8(copy);
  sfxOptions.comment = copy;
  sfxOptions.commentSize = text.size();
}

// Texts 150..155, each after a blank.
void BuildHelpText(char* help, size_t capacity) {
  help[0] = 0;
  for (int id = kTextHelpFirst; id <= kTextHelpLast; id++) {
    AppendText(help, capacity, " ");
    AppendText(help, capacity, UiText(id));
  }
}

// The user can still change the destination: the box is neither disabled by
// the silent levels 1 and 2 nor replaced by a temporary folder.
bool DestinationEditable() {
  return sfxOptions.silentLevel != 1 && sfxOptions.silentLevel != 2 && !sfxOptions.tempMode;
}

// The destination needs administrator rights that this run can get: the
// module runs again elevated with the choices made (silent, the destination
// as /D=) and its result is this run's. False when the prompt was declined.
bool HandOverElevated(const char* destination) {
  char parameters[kLineSize];
  ElevatedParameters(sfxOptions.commandTail, destination, parameters, sizeof(parameters));
  int code = 0;
  if (!RunElevatedModule(parameters, &code)) return false;
  installState.handedOver = true;
  errorReporter.exitCode = code;
  CurrentUi().EndStartDialog(code == 0 ? 1 : 0);
  return true;
}

}  // namespace

void StartDialog::OnInit() {
  Ui& ui = CurrentUi();
  char folder[kPathSize];
  if (!GetCurrentFolder(folder, sizeof(folder))) folder[0] = 0;
  ui.SetDestination(folder);

  installState.paneInUse = false;
  ReadModuleComment();
  // A damaged or cut-off installer is reported before anything is asked.
  if (!CheckModuleHeaders()) ExitProgram(kExitCrc);
  if (sfxOptions.commentSize > 0) RunScript(sfxOptions.comment, PassConfigure);

  if (!installState.paneInUse) {
    char help[6 * 256 + 8];
    BuildHelpText(help, sizeof(help));
    if (sfxOptions.silentLevel == 0) ui.ShowText(help);
  }

  if (sfxOptions.commentSize > 0) RunScript(sfxOptions.comment, PassDialog);
  // The destination from the command line (/D=) replaces the script's.
  if (sfxOptions.commandDestination[0] != 0) ui.SetDestination(sfxOptions.commandDestination);
  if (sfxOptions.commentSize > 0) {
    if (sfxOptions.scriptText != nullptr) {
      if (sfxOptions.silentLevel == 0) ui.ShowText(sfxOptions.scriptText);
      MemFree(sfxOptions.scriptText);
      sfxOptions.scriptText = nullptr;
    }
    if (sfxOptions.silentLevel != 1 && !RunLicenseDialog()) {
      installState.cancelState = kBreakRequested;
      ui.EndStartDialog(1);
      return;
    }
    RunScript(sfxOptions.comment, PassTempFolder);
  }

  if (sfxOptions.silentLevel == 2) ui.EnableControl(DialogControl::kDestination, false);
  if (sfxOptions.tempMode) {
    ui.EnableControl(DialogControl::kBrowse, false);
    ui.EnableControl(DialogControl::kDestination, false);
  }
  if (sfxOptions.silentLevel != 0 && installState.cancelState == kRunning) {
    ui.RequestInstall(sfxOptions.silentLevel == 1);
  }
  if (installState.closeAfterFatal) ui.SetInstallCaption(UiText(kTextClose));
}

void StartDialog::OnInstall() {
  Ui& ui = CurrentUi();
  char destination[kPathSize];
  ui.GetDestination(destination, sizeof(destination));

  if (installState.finished) {
    if (installState.closeAfterFatal) installState.cancelState = kClosing;
    ui.EndStartDialog(1);
    return;
  }
  if (installState.loggedErrors == 0) ui.ClearPane();
  ui.FocusPane();

  bool entered = sfxOptions.tempMode ? EnterTempFolder(destination) : EnterDestination(destination);
  if (!entered) {
    uint32_t error = LastErrorValue();
    RightsAction rights = DecideRights(error, ProcessElevation());
    if (rights == RightsAction::kRelaunch && HandOverElevated(destination)) return;
    // The message names the folder and the system's reason.
    char reason[512];
    SystemErrorText(error, reason, sizeof(reason));
    char text[kPathSize * 2 + 1024];
    FormatText(text, sizeof(text), "\"%s\"\n%s\n%s", destination, UiText(kTextNotAccessible), reason);
    if (rights == RightsAction::kOwnFolder) {
      char own[kPathSize];
      OwnFolderFor(destination, own, sizeof(own));
      AppendText(text, sizeof(text), "\nThis folder needs administrator rights. Choose a folder of your own, such as ");
      AppendText(text, sizeof(text), own);
    }
    ui.ShowMessage(UiText(kTextErrorCaption), text, MessageIcon::kExclamation);
    if (DestinationEditable()) {
      // Back to the choice: the user corrects the folder or cancels.
      ui.EnableControl(DialogControl::kDestination, true);
      ui.EnableControl(DialogControl::kInstall, true);
      ui.DestinationRejected();
      return;
    }
    RaiseExitCode(kExitWarning);
    installState.loggedErrors++;
    ui.EndStartDialog(0);
    return;
  }
  if (sfxOptions.tempMode) ui.SetDestination(destination);

  installState.extracting = true;
  ui.EnableControl(DialogControl::kBrowse, false);
  ui.EnableControl(DialogControl::kDestination, false);
  ui.EnableControl(DialogControl::kInstall, false);

  // One after the other, also when the extraction stopped on a break.
  RunScript(sfxOptions.comment, PassPresetup);
  RunScript(sfxOptions.comment, PassDelete);
  ExtractModuleArchive();
  RunScript(sfxOptions.comment, PassShortcut);
  // Only a folder that was installed to is remembered, not one of a run
  // that was cancelled.
  if (installState.cancelState == kRunning) SaveDestination(destination);

  ui.EnableControl(DialogControl::kInstall, true);
  installState.extracting = false;

  if (installState.loggedErrors > 0) {
    installState.finished = true;
    ui.SetInstallCaption(UiText(kTextClose));
    int id = kTextErrorsSummary;
    if (errorReporter.exitCode == kExitCreate) id = kTextCannotCreateSummary;
    if (errorReporter.exitCode == kExitCrc) id = kTextCorruptSummary;
    ui.ShowMessage(UiText(kTextErrorCaption), UiText(id), MessageIcon::kExclamation);
  } else {
    ui.EndStartDialog(1);
  }
}

void StartDialog::OnCancel() {
  if (installState.extracting) installState.cancelState = kBreakRequested;
  if (!installState.extracting || installState.loggedErrors == 0) {
    installState.cancelState = kClosing;
    CurrentUi().EndStartDialog(0);
  }
}

void StartDialog::OnBrowse() {
  Ui& ui = CurrentUi();
  char folder[kPathSize];
  ui.GetDestination(folder, sizeof(folder));
  if (ui.BrowseForFolder(UiText(kTextBrowseTitle), folder, sizeof(folder))) ui.SetDestination(folder);
}

bool RunLicenseDialog() {
  char caption[kPathSize] = {};
  RunScript(sfxOptions.comment, PassLicense, caption);
  if (sfxOptions.licenseText == nullptr) return true;
  bool accepted = sfxOptions.acceptLicense || CurrentUi().ShowLicense(caption[0] != 0 ? caption : nullptr, sfxOptions.licenseText);
  MemFree(sfxOptions.licenseText);
  sfxOptions.licenseText = nullptr;
  return accepted;
}

void FinishRunSteps() {
  Ui& ui = CurrentUi();
  installState.finished = true;
  if (installState.dialogWindow != nullptr) {
    ui.SetInstallCaption(UiText(kTextClose));
    // Install disabled it: "Close" must be usable, not only Cancel.
    ui.EnableControl(DialogControl::kInstall, true);
  }
  installState.extracting = false;
  installState.closeAfterFatal = true;
  // A run made silent by the command line is an unattended one (a
  // deployment): nobody is there to press "Close", so the exit code is the
  // whole answer and the process ends at once.
  if (installState.dialogWindow != nullptr && !sfxOptions.silentFromCommandLine) {
    ui.ShowDialogNormally();
    if (sfxOptions.commentSize == 0 && !installState.paneInUse) ui.RequestInstall(true);
    if (installState.cancelState != kClosing) ui.WaitForClose();
  }
  if (sfxOptions.tempMode) RemoveTempFolder();
}

}  // namespace zol
