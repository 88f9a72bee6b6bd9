// The message-box Ui.
#include "frontend/win32/message_box_ui.h"

#include <windows.h>

#include "frontend/install_state.h"
#include "frontend/messages.h"
#include "frontend/win32/prompt_dialog.h"
#include "platform/system.h"
#include "platform/text.h"

namespace zol {

namespace {
// Answers the Ui calls without a start-dialog view of its own: log lines go to the debugger output
// via OutputDebugStringA, there is no progress display, the password and next-volume prompts are
// the dialogs of prompt_dialog.h, and the replace and retry questions are ANSI message boxes.
// Every window is owned by installState.dialogWindow, which may be null.
HWND Owner() { return static_cast<HWND>(installState.dialogWindow); }
}  // namespace

void MessageBoxUi::LogText(const char* line) {
  OutputDebugStringA(line);
  // Each line is followed by a newline for the debugger.
  OutputDebugStringA("\n");
}

// Errors are not marked apart; they are logged like other lines.
void MessageBoxUi::LogError(const char* line) { LogText(line); }

void MessageBoxUi::ShowPercent(int) {}

void MessageBoxUi::PumpOneMessage() {
  MSG msg;
  // Looked at first, so GetMessageA does not wait on an empty queue; a quit message (0) is not
  // dispatched.
  if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

void MessageBoxUi::FinishRun() {}

bool MessageBoxUi::AskPassword(const char* fileName, char* password, size_t capacity) {
  return RunPasswordPrompt(Owner(), fileName, password, capacity);
}

bool MessageBoxUi::AskNextVolume(char* volumeName, size_t capacity) {
  return RunNextVolumePrompt(Owner(), volumeName, capacity);
}

// The new size and time are not shown. Closing the box, or any answer other than Yes and No,
// counts as cancel.
ReplaceAnswer MessageBoxUi::AskReplace(const char* existingName, uint64_t, uint32_t) {
  char text[kPathSize + 128];
  FormatText(text, sizeof(text), "The following file already exists\n%s\n\nWould you like to replace it?",
             existingName);
  switch (MessageBoxA(Owner(), text, "Confirm file replace", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES: return ReplaceAnswer::kYes;
    case IDNO: return ReplaceAnswer::kNo;
    default: return ReplaceAnswer::kCancel;
  }
}

// Always declines, so no rename is done.
bool MessageBoxUi::AskRename(char*, size_t) { return false; }

bool MessageBoxUi::AskRetryWrite(const char* message) {
  // The last error is kept across the message box for the caller.
  uint32_t saved = LastErrorValue();
  bool retry = MessageBoxA(Owner(), message, UiText(kTextError), MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
  SetLastErrorValue(saved);
  return retry;
}

}  // namespace zol
