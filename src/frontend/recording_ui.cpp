// The recording Ui for tests.
#include "frontend/recording_ui.h"

#include "frontend/start_dialog.h"
#include "platform/text.h"

namespace zol {

// Texts and errors go into the one `lines` vector, so a test sees them in the order they came and
// tells them apart by the error flag.
void RecordingUi::LogText(const char* line) { lines.push_back({line, false}); }
void RecordingUi::LogError(const char* line) { lines.push_back({line, true}); }
void RecordingUi::ShowPercent(int percent) { percents.push_back(percent); }

// Every call is counted before onPump runs, so a test can press its Cancel button at a chosen
// point in the progress.
void RecordingUi::PumpOneMessage() {
  pumpCount++;
  if (onPump != nullptr) onPump();
}

// Inside a start dialog the fatal path takes the controller's steps, as a
// window would; outside one there is nothing to show.
void RecordingUi::FinishRun() {
  finishRunCount++;
  if (ActiveDialog() != nullptr) FinishRunSteps();
}

// The wait is counted and then left to the base class, so the fatal path's own steps still run.
void RecordingUi::WaitForClose() {
  closeWaits++;
  Ui::WaitForClose();
}

// The prompt is recorded before the queue is checked, so it appears in `prompts` even when an
// empty queue answers Cancel; the buffer is written only on OK, so a refused answer leaves the
// caller's text untouched.
bool RecordingUi::AskPassword(const char* fileName, char* password, size_t capacity) {
  prompts.push_back(std::string("password:") + fileName);
  if (passwordAnswers.empty()) return false;
  TextAnswer answer = passwordAnswers.front();
  passwordAnswers.pop_front();
  if (answer.ok) CopyText(password, capacity, answer.text.c_str());
  return answer.ok;
}

bool RecordingUi::AskNextVolume(char* volumeName, size_t capacity) {
  // The recorded prompt holds the volume name as it was proposed, before any answer replaces it.
  prompts.push_back(std::string("volume:") + volumeName);
  if (volumeAnswers.empty()) return false;
  TextAnswer answer = volumeAnswers.front();
  volumeAnswers.pop_front();
  // An OK answer with empty text keeps the proposed name: {true, ""} returns true and volumeName
  // stays as it was.
  if (answer.ok && !answer.text.empty()) CopyText(volumeName, capacity, answer.text.c_str());
  return answer.ok;
}

ReplaceAnswer RecordingUi::AskReplace(const char* existingName, uint64_t, uint32_t) {
  prompts.push_back(std::string("replace:") + existingName);
  if (replaceAnswers.empty()) return ReplaceAnswer::kCancel;
  ReplaceAnswer answer = replaceAnswers.front();
  replaceAnswers.pop_front();
  return answer;
}

bool RecordingUi::AskRename(char* name, size_t capacity) {
  // The prompt records the name as it was before the answer overwrites it in place.
  prompts.push_back(std::string("rename:") + name);
  if (renameAnswers.empty()) return false;
  TextAnswer answer = renameAnswers.front();
  renameAnswers.pop_front();
  if (answer.ok) CopyText(name, capacity, answer.text.c_str());
  return answer.ok;
}

bool RecordingUi::AskRetryWrite(const char* message) {
  prompts.push_back(std::string("retry:") + message);
  if (retryAnswers.empty()) return false;
  bool answer = retryAnswers.front();
  retryAnswers.pop_front();
  return answer;
}

// ---- Start-dialog calls made by the script passes.

void RecordingUi::SetCaption(const char* text) { captions.push_back(text); }

// The path is recorded and then passed to the base class, so its own handling of the destination
// still takes place.
void RecordingUi::SetDestination(const char* path) {
  destinations.push_back(path);
  Ui::SetDestination(path);
}

void RecordingUi::AddDestinationChoice(const char* path) { destinationChoices.push_back(path); }

bool RecordingUi::AskYesNo(const char* question, const char* caption) {
  // A null caption is recorded as empty, giving "|<question>".
  questions.push_back(std::string(caption != nullptr ? caption : "") + "|" + question);
  if (yesNoAnswers.empty()) return false;
  bool answer = yesNoAnswers.front();
  yesNoAnswers.pop_front();
  return answer;
}

// The result is recorded before the base class ends the dialog.
void RecordingUi::EndStartDialog(int result) {
  endResults.push_back(result);
  Ui::EndStartDialog(result);
}

// ---- The start dialog's view.

void RecordingUi::ShowText(const char* text) { shownTexts.push_back(text); }
void RecordingUi::ClearPane() { paneClears++; }

// Only these three controls have flags; each call stores the latest state, so a test sees the
// final enabling.
void RecordingUi::EnableControl(DialogControl control, bool enabled) {
  switch (control) {
    case DialogControl::kDestination: destinationEnabled = enabled; break;
    case DialogControl::kBrowse: browseEnabled = enabled; break;
    case DialogControl::kInstall: installEnabled = enabled; break;
  }
}

void RecordingUi::SetInstallCaption(const char* text) { installCaptions.push_back(text); }

void RecordingUi::ShowMessage(const char* caption, const char* text, MessageIcon) {
  messages.push_back(std::string(caption) + "|" + text);
}

bool RecordingUi::ShowLicense(const char* caption, const char* text) {
  licenses.push_back(std::string(caption != nullptr ? caption : "") + "|" + text);
  if (licenseAnswers.empty()) return false;
  bool answer = licenseAnswers.front();
  licenseAnswers.pop_front();
  return answer;
}

// The title is ignored; each answer is taken once and returns true, while an empty queue returns
// false and leaves `path` as it was.
bool RecordingUi::BrowseForFolder(const char*, char* path, size_t capacity) {
  if (browseAnswers.empty()) return false;
  CopyText(path, capacity, browseAnswers.front().c_str());
  browseAnswers.pop_front();
  return true;
}

// Queued clicks are taken first, and the base class answers once the queue is empty.
UserAction RecordingUi::NextUserAction() {
  if (userActions.empty()) return Ui::NextUserAction();
  UserAction action = userActions.front();
  userActions.pop_front();
  return action;
}

}  // namespace zol
