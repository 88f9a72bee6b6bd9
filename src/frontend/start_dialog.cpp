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
#include "frontend/script.h"
#include "frontend/setup_programs.h"
#include "frontend/ui.h"
#include "platform/environment.h"
#include "platform/memory.h"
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
  ArchiveReader reader;
  if (!reader.OpenArchive(sfxOptions.modulePath, nullptr)) return;
  std::vector<uint8_t> text;
  if (!reader.ReadComment(text) || text.empty()) return;
  char* copy = static_cast<char*>(MemAlloc(text.size() + 1));
  if (copy == nullptr) return;
  for (size_t i = 0; i < text.size(); i++) copy[i] = char(text[i]);
  copy[text.size()] = 0;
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

}  // namespace

void StartDialog::OnInit() {
  Ui& ui = CurrentUi();
  char folder[kPathSize];
  if (!GetCurrentFolder(folder, sizeof(folder))) folder[0] = 0;
  ui.SetDestination(folder);

  installState.paneInUse = false;
  ReadModuleComment();
  if (sfxOptions.commentSize > 0) RunScript(sfxOptions.comment, PassConfigure);

  if (!installState.paneInUse) {
    char help[6 * 256 + 8];
    BuildHelpText(help, sizeof(help));
    if (sfxOptions.silentLevel == 0) ui.ShowText(help);
  }

  if (sfxOptions.commentSize > 0) {
    RunScript(sfxOptions.comment, PassDialog);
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

  bool entered = sfxOptions.tempMode ? EnterTempFolder(destination) : EnterDestination(destination);
  if (!entered) {
    char text[kPathSize + 256];
    FormatText(text, sizeof(text), "\"%s\"\n%s", destination, UiText(kTextNotAccessible));
    ui.ShowMessage(UiText(kTextErrorCaption), text, MessageIcon::kExclamation);
    RaiseExitCode(kExitWarning);
    installState.loggedErrors++;
    ui.EndStartDialog(0);
    return;
  }
  if (sfxOptions.tempMode) ui.SetDestination(destination);

  SaveDestination(destination);
  installState.extracting = true;
  ui.EnableControl(DialogControl::kBrowse, false);
  ui.EnableControl(DialogControl::kDestination, false);
  ui.EnableControl(DialogControl::kInstall, false);

  // One after the other, also when the extraction stopped on a break.
  RunScript(sfxOptions.comment, PassPresetup);
  RunScript(sfxOptions.comment, PassDelete);
  ExtractModuleArchive();
  RunScript(sfxOptions.comment, PassShortcut);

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
  bool accepted = CurrentUi().ShowLicense(caption[0] != 0 ? caption : nullptr, sfxOptions.licenseText);
  MemFree(sfxOptions.licenseText);
  sfxOptions.licenseText = nullptr;
  return accepted;
}

void FinishRunSteps() {
  Ui& ui = CurrentUi();
  installState.finished = true;
  if (installState.dialogWindow != nullptr) ui.SetInstallCaption(UiText(kTextClose));
  installState.extracting = false;
  installState.closeAfterFatal = true;
  if (installState.dialogWindow != nullptr) {
    ui.ShowDialogNormally();
    if (sfxOptions.commentSize == 0 && !installState.paneInUse) ui.RequestInstall(true);
    if (installState.cancelState != kClosing) ui.WaitForClose();
  }
  if (sfxOptions.tempMode) RemoveTempFolder();
}

}  // namespace zol
