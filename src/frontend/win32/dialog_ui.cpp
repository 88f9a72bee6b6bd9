// The start dialog window and the Windows prompts behind the Ui.
#include "frontend/win32/dialog_ui.h"

#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>

#include "extract/error_reporter.h"
#include "frontend/install_state.h"
#include "frontend/messages.h"
#include "frontend/start_dialog.h"
#include "frontend/texts.h"
#include "frontend/win32/prompt_dialog.h"
#include "frontend/win32/ui_components.h"
#include "platform/environment.h"
#include "platform/memory.h"
#include "platform/name_text.h"
#include "platform/system.h"
#include "platform/text.h"

namespace zol {

namespace {

// Runs the start dialog as a modal Unicode dialog and answers the Ui calls against it.
// RunStartDialog loads the icon and bitmap, then runs the STARTDLG template through StartProc,
// which keeps this object in the window's user data and forwards button clicks to the StartDialog.
// When the dialog returns, it releases everything tied to that window. While the window exists,
// window_ and installState.dialogWindow name it, so prompts and message boxes are owned by it.
// Plain log lines wait in pendingLines_ and reach the pane in batches; bold lines, prompts,
// showing or hiding the dialog and the end of the run flush that batch first, so the pane keeps
// its order.
constexpr int kIconId = 100;
constexpr int kBitmapId = 101;
// Handed to EM_EXLIMITTEXT so the rich pane accepts more text than the control's default limit.
constexpr LPARAM kPaneTextLimit = 4194304;
// A character position past any text the pane holds: selecting from it to itself puts the caret at
// the very end.
constexpr LONG kPaneEnd = 100000000;
// Colour of bold error lines in the rich pane.
constexpr COLORREF kErrorColor = RGB(160, 0, 0);
// Flag for SHAutoComplete asking it to complete file-system paths.
constexpr DWORD kAutoCompleteFileSystem = 16;
// Plain lines reach a visible pane at most this often (one redraw for many
// files); a hidden one gets them when its buffer is full or it is shown.
constexpr uint32_t kPaneFlushMs = 100;

// With a null name this is the executable's own handle, so icons, bitmaps and templates are loaded
// from the running program.
HINSTANCE ModuleInstance() { return GetModuleHandleA(nullptr); }

// A text of the program (UTF-8 or ANSI, see DisplayTextToWide) as UTF-16 for
// the wide-character interfaces.
class WideText {
 public:
  // Allocates length+1 wide characters so the terminator fits; a null text converts as an empty
  // one.
  explicit WideText(const char* text) {
    size_t length = text != nullptr ? StrLength(text) : 0;
    wide_ = static_cast<WideChar*>(MemAlloc((length + 1) * sizeof(WideChar)));
    if (wide_ != nullptr) DisplayTextToWide(text != nullptr ? text : "", wide_, length + 1);
  }
  ~WideText() { MemFree(wide_); }
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  // If the allocation failed, callers get an empty wide string instead of a null pointer.
  const wchar_t* get() const { return wide_ != nullptr ? wide_ : L""; }

 private:
  WideChar* wide_ = nullptr;
};

// Prompts and message boxes belong to the start dialog while it exists.
HWND Owner() { return static_cast<HWND>(installState.dialogWindow); }

// Turns on file-system completion in the destination box's edit field when
// the system offers it (NT 5 or later, shlwapi.dll already loaded).
void EnableAutoComplete(HWND box) {
  // Below NT 5 the function returns without doing anything, and it does the same when shlwapi.dll
  // is not loaded or lacks the export.
  if (WinNtVersion() < 5) return;
  HMODULE shlwapi = GetModuleHandleA("shlwapi.dll");
  if (shlwapi == nullptr) return;
  using AutoComplete = HRESULT(WINAPI*)(HWND, DWORD);
  // SHAutoComplete is looked up at run time, so the program does not need it when it starts.
  auto complete = reinterpret_cast<AutoComplete>(reinterpret_cast<void*>(GetProcAddress(shlwapi, "SHAutoComplete")));
  if (complete == nullptr) return;
  HWND edit = box;
  char className[16];
  // The destination box may be a combo box: if the window itself is not of class EDIT, its child
  // EDIT control gets the completion. A 16-byte buffer is enough to compare against "EDIT".
  if (GetClassNameA(box, className, sizeof(className)) == 0 || CompareNoCase(className, "EDIT") != 0) {
    edit = FindWindowExA(box, nullptr, "EDIT", nullptr);
  }
  if (edit != nullptr) complete(edit, kAutoCompleteFileSystem);
}

}  // namespace

DialogUi::DialogUi() = default;

// Only the two bitmaps are deleted here; scaledBitmap_ is normally gone already, because
// RunStartDialog deletes it after each run.
DialogUi::~DialogUi() {
  if (scaledBitmap_ != nullptr) DeleteObject(scaledBitmap_);
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

// ---- the start dialog ---------------------------------------------------------

int DialogUi::RunStartDialog(StartDialog& dialog) {
  // dialog_ must be set before the dialog box exists, because StartProc calls its OnInit during
  // WM_INITDIALOG.
  dialog_ = &dialog;
  dialogEnded_ = false;
  // Folder chooser and auto-completion need COM on this thread from the start.
  HRESULT ole = OleInitialize(nullptr);
  LoadUiComponents();
  if (localizer.text == nullptr) LoadMessageBlock(sfxOptions.modulePath);
  HINSTANCE instance = ModuleInstance();
  if (icon_ == nullptr) icon_ = LoadIconA(instance, MAKEINTRESOURCEA(kIconId));
  if (bitmap_ == nullptr) bitmap_ = LoadBitmapA(instance, MAKEINTRESOURCEA(kBitmapId));

  // Reset so that, after the modal call, a non-null window_ proves InitWindow ran, meaning the
  // window was really created.
  window_ = nullptr;
  // A Unicode dialog: its caption, pane and message boxes show any script.
  INT_PTR result = DialogBoxParamW(instance, L"STARTDLG", nullptr, StartProc, reinterpret_cast<LPARAM>(this));
  // DialogBoxParamW returns only after EndDialog, so everything below runs once the window is
  // gone.
  bool opened = window_ != nullptr;

  // These are cleared before any cleanup, so later Ui calls such as Item, Owner and GetDestination
  // see no window and use their fallbacks.
  window_ = nullptr;
  installState.dialogWindow = nullptr;
  dialog_ = nullptr;
  startView_.DestroyHost();
  licenseView_.DestroyHost();
  if (scaledBitmap_ != nullptr) DeleteObject(scaledBitmap_);
  scaledBitmap_ = nullptr;
  ReleaseUiComponents();
  if (SUCCEEDED(ole)) OleUninitialize();
  // When the window never opened, the run goes through the windowless path rather than reporting
  // the dialog's result.
  if (!opened) return RunWithoutWindow(dialog);
  // DialogBoxParamW returns -1 on failure; that value, and any other negative one, becomes 0.
  return result < 0 ? 0 : int(result);
}

// No window could be made (no desktop to show it on, no resources left). A
// run made silent by the command line needs none and goes on through the
// windowless loop; any other would have asked the user first, so it ends
// as failed rather than as a success that installed nothing.
int DialogUi::RunWithoutWindow(StartDialog& dialog) {
  // When no window can open and the command line did not make the run silent, it is marked fatal
  // and reported as 0 (not a success).
  if (!sfxOptions.silentFromCommandLine) {
    errorReporter.RaiseExitCode(kExitFatal);
    return 0;
  }
  // SetUi returns the Ui it replaces, which is this one. With it unset, whatever CurrentUi() then
  // returns runs the start dialog, and this Ui is put back afterwards.
  Ui* self = SetUi(nullptr);
  int result = CurrentUi().RunStartDialog(dialog);
  SetUi(self);
  return result;
}

INT_PTR CALLBACK DialogUi::StartProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Localization runs for every message, before the user-data lookup.
  LocalizeDialog(window, message, "STARTDLG");
  DialogUi* self;
  if (message == WM_INITDIALOG) {
    // The DialogUi pointer travels as the creation parameter and is stored in the dialog's user
    // data for every later message.
    SetWindowLongPtrA(window, DWLP_USER, lParam);
    self = reinterpret_cast<DialogUi*>(lParam);
  } else {
    self = reinterpret_cast<DialogUi*>(GetWindowLongPtrA(window, DWLP_USER));
  }
  // Messages that arrive before WM_INITDIALOG find no pointer yet and fall to the default
  // handling.
  if (self == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      self->InitWindow(window);
      if (self->dialog_ != nullptr) self->dialog_->OnInit();
      // TRUE lets the dialog manager give focus to the first control.
      return TRUE;
    case WM_COMMAND:
      // Clicks are ignored once RunStartDialog has cleared dialog_.
      if (self->dialog_ == nullptr) break;
      switch (LOWORD(wParam)) {
        case kStartInstallId: self->dialog_->OnInstall(); return TRUE;
        case kStartCancelId: self->dialog_->OnCancel(); return TRUE;
        case kStartBrowseId: self->dialog_->OnBrowse(); return TRUE;
        default: break;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

void DialogUi::InitWindow(HWND window) {
  window_ = window;
  // Published globally here, at WM_INITDIALOG, so prompts raised from OnInit are already owned by
  // the dialog.
  installState.dialogWindow = window;
  if (icon_ != nullptr) SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  if (bitmap_ != nullptr) {
    // The picture fills its slot whatever the font size, scale and dpi.
    HWND picture = Item(kStartPictureId);
    RECT slot;
    GetClientRect(picture, &slot);
    if (scaledBitmap_ == nullptr) {
      // Copied only when no scaled copy exists; the copy has the size of the picture control's
      // client area.
      scaledBitmap_ = static_cast<HBITMAP>(CopyImage(bitmap_, IMAGE_BITMAP, slot.right, slot.bottom, 0));
    }
    HBITMAP shown = scaledBitmap_ != nullptr ? scaledBitmap_ : bitmap_;
    SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(shown));
    // The control is resized to the same slot, so a static that had sized itself to the image does
    // not stay larger.
    SetWindowPos(picture, nullptr, 0, 0, slot.right, slot.bottom, SWP_NOMOVE | SWP_NOZORDER);
  }
  ReplacePane();
  char folder[kPathSize];
  // The destination box starts with the current folder, when it can be read.
  if (GetCurrentFolder(folder, sizeof(folder))) SetDlgItemTextW(window, kStartDestinationId, WideText(folder).get());
  EnableAutoComplete(Item(kStartDestinationId));
  // The next AppendPaneLine empties the pane (and drops any shown text) before writing its first
  // line.
  paneShown_ = false;
}

void DialogUi::ReplacePane() {
  // Queued lines are for the pane that is about to be destroyed, so they are dropped.
  pendingLength_ = 0;
  HWND old = Item(kStartPaneId);
  // Stays false if creation fails, and AppendPaneLine then uses the plain edit path on the
  // template's control.
  richPane_ = false;
  if (old == nullptr) return;
  RECT r;
  GetWindowRect(old, &r);
  // Window rectangle in screen coordinates, turned into dialog client coordinates for
  // CreateWindowExW.
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
  // The Unicode rich-edit class; the first version's class where it is missing.
  DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_AUTOVSCROLL |
                ES_MULTILINE;
  // Created with the same control id, so Item(kStartPaneId) finds the new pane once the old one is
  // destroyed.
  HWND rich = CreateWindowExW(0, L"RichEdit20W", L"", style, r.left, r.top, r.right - r.left + 1,
                              r.bottom - r.top + 1, window_, reinterpret_cast<HMENU>(INT_PTR(kStartPaneId)),
                              ModuleInstance(), nullptr);
  if (rich == nullptr) {
    rich = CreateWindowExA(0, "RichEdit", "", style, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1,
                           window_, reinterpret_cast<HMENU>(INT_PTR(kStartPaneId)), ModuleInstance(), nullptr);
  }
  // If neither class exists, the template's control stays in place.
  if (rich == nullptr) return;
  // Placing the new control right after the old one in the Z order keeps its place in the Tab
  // order.
  SetWindowPos(rich, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  DestroyWindow(old);
  // The new control gets the dialog's font, so it looks like the template's control.
  SendMessageA(rich, WM_SETFONT, SendMessageA(window_, WM_GETFONT, 0, 0), 0);
  SendMessageA(rich, EM_EXLIMITTEXT, 0, kPaneTextLimit);
  richPane_ = true;
}

void DialogUi::EndStartDialog(int result) {
  // Queued lines reach the pane before the dialog closes.
  FlushPaneLines();
  // Marks the dialog as ending so ShowDialogNormally does not show a window that is only waiting
  // for its handlers to return.
  dialogEnded_ = true;
  if (window_ != nullptr) EndDialog(window_, result);
}

void DialogUi::RequestInstall(bool now) {
  // Without a window the request is dropped.
  if (window_ == nullptr) return;
  WPARAM command = MAKEWPARAM(kStartInstallId, BN_CLICKED);
  LPARAM button = reinterpret_cast<LPARAM>(Item(kStartInstallId));
  if (now) {
    // Sent, so StartProc runs OnInstall before this call returns.
    SendMessageA(window_, WM_COMMAND, command, button);
  } else {
    // The dialog is on screen before the posted Install runs.
    ShowWindow(window_, SW_SHOW);
    PostMessageA(window_, WM_COMMAND, command, button);
  }
}

// The caption goes through the wide call, so text in any script survives.
void DialogUi::SetCaption(const char* text) {
  if (window_ != nullptr) SetWindowTextW(window_, WideText(text).get());
}

void DialogUi::ShowText(const char* text) {
  HWND pane = Item(kStartPaneId);
  if (pane == nullptr) return;
  // Queued lines are dropped, not flushed: this text replaces what the pane showed.
  pendingLength_ = 0;
  startView_.ShowText(ModuleInstance(), pane, text);
  // The first logged line after this clears the shown text.
  paneShown_ = false;
}

void DialogUi::ClearPane() {
  // The pane is emptied, so queued lines meant for it are dropped too.
  pendingLength_ = 0;
  HWND pane = Item(kStartPaneId);
  if (pane != nullptr) SetWindowTextW(pane, L"");
}

void DialogUi::FocusPane() {
  HWND pane = Item(kStartPaneId);
  // WM_NEXTDLGCTL with lParam TRUE moves focus to the given control the way the dialog manager
  // does it, updating the default button as well.
  if (pane != nullptr && window_ != nullptr) SendMessageA(window_, WM_NEXTDLGCTL, WPARAM(pane), TRUE);
}

void DialogUi::SetDestination(const char* path) {
  // The base class keeps the path too, so GetDestination still has it once the window is gone.
  Ui::SetDestination(path);
  if (window_ != nullptr) SetDlgItemTextW(window_, kStartDestinationId, WideText(path).get());
}

void DialogUi::AddDestinationChoice(const char* path) {
  HWND box = Item(kStartDestinationId);
  if (box != nullptr) SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideText(path).get()));
}

void DialogUi::GetDestination(char* path, size_t capacity) {
  // With no room the buffer is left untouched, not even given a terminator.
  if (capacity == 0) return;
  if (window_ == nullptr) {
    Ui::GetDestination(path, capacity);
    return;
  }
  // ANSI when the folder has no other characters, UTF-8 otherwise.
  wchar_t text[kPathSize];
  GetDlgItemTextW(window_, kStartDestinationId, text, kPathSize);
  // The wide text is narrowed by WideToNameText into the caller's buffer.
  WideToNameText(text, path, capacity);
}

void DialogUi::EnableControl(DialogControl control, bool enabled) {
  // Any control other than the destination and Browse maps to the Install button.
  int id = kStartInstallId;
  if (control == DialogControl::kDestination) id = kStartDestinationId;
  if (control == DialogControl::kBrowse) id = kStartBrowseId;
  HWND item = Item(id);
  if (item != nullptr) EnableWindow(item, enabled ? TRUE : FALSE);
}

void DialogUi::SetInstallCaption(const char* text) {
  if (window_ != nullptr) SetDlgItemTextA(window_, kStartInstallId, text);
}

void DialogUi::ShowMessage(const char* caption, const char* text, MessageIcon icon) {
  FlushPaneLines();
  // Any icon other than question and information gets the exclamation icon.
  UINT style = MB_OK | MB_ICONEXCLAMATION;
  if (icon == MessageIcon::kQuestion) style = MB_OK | MB_ICONQUESTION;
  if (icon == MessageIcon::kInformation) style = MB_OK | MB_ICONINFORMATION;
  MessageBoxW(Owner(), WideText(text).get(), WideText(caption).get(), style);
}

bool DialogUi::AskYesNo(const char* question, const char* caption) {
  FlushPaneLines();
  return MessageBoxW(Owner(), WideText(question).get(), WideText(caption).get(), MB_YESNO | MB_ICONQUESTION) ==
         IDYES;
}

bool DialogUi::ShowLicense(const char* caption, const char* text) {
  FlushPaneLines();
  // The bitmap is passed so the licence dialog can show the same picture; licenseView_ hosts the
  // formatted text.
  return RunLicensePrompt(Owner(), caption, text, licenseView_, bitmap_);
}

bool DialogUi::BrowseForFolder(const char* title, char* path, size_t capacity) {
  // The display buffer is required by the API, even though only the path from SHGetPathFromIDListW
  // is used.
  wchar_t display[MAX_PATH] = {};
  WideText wideTitle(title);
  BROWSEINFOW info = {};
  info.hwndOwner = window_;
  info.pidlRoot = nullptr;
  info.pszDisplayName = display;
  info.lpszTitle = wideTitle.get();
  // Only file-system folders can be chosen, in the resizable dialog with a New Folder button.
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  LPITEMIDLIST list = SHBrowseForFolderW(&info);
  // A cancelled dialog leaves path unchanged.
  if (list == nullptr) return false;
  wchar_t chosen[MAX_PATH] = {};
  bool ok = SHGetPathFromIDListW(list, chosen) != FALSE;
  // The item list is freed with the shell allocator when it is available, otherwise with the COM
  // task allocator.
  if (IMalloc* allocator = ShellAllocator()) {
    allocator->Free(list);
  } else {
    CoTaskMemFree(list);
  }
  // path is written only when the item list became a real path.
  if (ok) WideToNameText(chosen, path, capacity);
  return ok;
}

void DialogUi::ShowDialogNormally() {
  FlushPaneLines();
  // A dialog that has been ended is only waiting for its handlers to return.
  if (window_ != nullptr && !dialogEnded_) ShowWindow(window_, SW_SHOWNORMAL);
}

bool DialogUi::HideForWait() {
  FlushPaneLines();
  // Returns whether it hid the window, so the caller knows to call ShowAfterWait.
  if (window_ == nullptr || !IsWindowVisible(window_)) return false;
  ShowWindow(window_, SW_HIDE);
  return true;
}

void DialogUi::DiscardOneMessage() {
  MSG msg;
  // Removes the next queued message, if there is one, without dispatching it.
  PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
}

void DialogUi::ShowAfterWait() {
  if (window_ != nullptr) ShowWindow(window_, SW_SHOW);
}

void DialogUi::WaitForClose() {
  FlushPaneLines();
  // Runs until the cancel state reaches kClosing; GetMessageW returning 0 (WM_QUIT) or -1 ends the
  // loop early.
  while (installState.cancelState != kClosing) {
    MSG msg;
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    // Dialog keys such as Tab and Esc go to the start dialog instead of being dispatched directly.
    if (window_ != nullptr && IsDialogMessageW(window_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// ---- lines and progress ---------------------------------------------------------

void DialogUi::AppendPaneLine(const char* text, bool bold) {
  HWND pane = Item(kStartPaneId);
  if (pane == nullptr) return;
  // The first line since InitWindow or ShowText removes any formatted view, shows the pane and
  // empties it.
  if (!paneShown_) {
    startView_.DestroyHost();
    ShowWindow(pane, SW_SHOW);
    SetWindowTextW(pane, L"");
    paneShown_ = true;
  }
  WideText wide(text);
  if (!richPane_) {
    // Plain edit path: caret at the end, then the text, then a line break.
    int end = GetWindowTextLengthW(pane);
    SendMessageW(pane, EM_SETSEL, end, end);
    SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.get()));
    SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"\r\n"));
    return;
  }
  // kPaneEnd lies past the end of any text, so the selection collapses at the end.
  CHARRANGE end = {kPaneEnd, kPaneEnd};
  SendMessageW(pane, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
  // The pane may hold a formatted text from before: lines start plain.
  CHARFORMAT2W format = {};
  format.cbSize = sizeof(format);
  // The default format is read first so that face and size come back to the pane's defaults.
  SendMessageW(pane, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_SIZE | CFM_FACE;
  // CFE_AUTOCOLOR with the other effect bits clear resets bold, italic, underline and colour.
  format.dwEffects = CFE_AUTOCOLOR;
  if (bold) {
    // Replacing the effects drops CFE_AUTOCOLOR, so crTextColor applies and the line is bold and
    // red.
    format.dwEffects = CFE_BOLD;
    format.crTextColor = kErrorColor;
  }
  SendMessageW(pane, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.get()));
  // The caret moves back to the end after the insert, so the format below applies to the line
  // break.
  SendMessageW(pane, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
  if (bold) {
    CHARFORMAT2W plain = {};
    plain.cbSize = sizeof(plain);
    plain.dwMask = CFM_BOLD | CFM_COLOR;
    plain.dwEffects = CFE_AUTOCOLOR;
    // Resets bold and colour, so the line break and the next line do not inherit the error format.
    SendMessageW(pane, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&plain));
  }
  SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"\r\n"));
}

void DialogUi::QueuePaneLine(const char* text) {
  size_t length = 0;
  while (text[length] != 0) length++;
  // Each line needs room for its text, "\r\n" and a terminator. Example: with 8180 bytes queued, a
  // 10-byte line needs 8180 + 10 + 3 = 8193 > 8192, so the queue is flushed first.
  if (pendingLength_ + length + 3 > sizeof(pendingLines_)) FlushPaneLines();
  // A line that cannot fit even an empty buffer goes to the pane on its own, and the flush clock
  // restarts.
  if (length + 3 > sizeof(pendingLines_)) {
    AppendPaneLine(text, false);
    paneFlushTick_ = TickCount();
    return;
  }
  for (size_t i = 0; i < length; i++) pendingLines_[pendingLength_ + i] = text[i];
  pendingLength_ += length;
  pendingLines_[pendingLength_++] = '\r';
  pendingLines_[pendingLength_++] = '\n';
  // The terminator is not counted, so the next line overwrites it.
  pendingLines_[pendingLength_] = 0;
  FlushPaneLinesIfDue();
}

void DialogUi::FlushPaneLinesIfDue() {
  // The unsigned difference of tick counts stays correct when the tick counter wraps.
  if (pendingLength_ == 0 || uint32_t(TickCount() - paneFlushTick_) < kPaneFlushMs) return;
  // Each append costs the control a layout of its text: a pane nobody sees
  // (a silent run) waits until its buffer is full or the dialog appears.
  if (window_ == nullptr || !IsWindowVisible(window_)) return;
  FlushPaneLines();
}

void DialogUi::FlushPaneLines() {
  if (pendingLength_ == 0) return;
  // AppendPaneLine ends the text with the last line break itself.
  pendingLines_[pendingLength_ - 2] = 0;
  // Cleared before the append so the queue is empty even if AppendPaneLine finds no pane.
  pendingLength_ = 0;
  AppendPaneLine(pendingLines_, false);
  paneFlushTick_ = TickCount();
}

void DialogUi::LogText(const char* line) { QueuePaneLine(line); }

void DialogUi::LogError(const char* line) {
  // Queued plain lines go first, so the error line stays in its place.
  FlushPaneLines();
  AppendPaneLine(line, true);
}

void DialogUi::ShowPercent(int percent) {
  // Progress ticks double as the moment to flush lines that are due.
  FlushPaneLinesIfDue();
  HWND bar = Item(kStartProgressId);
  if (bar != nullptr) SendMessageA(bar, PBM_SETPOS, WPARAM(percent), 0);
}

void DialogUi::PumpOneMessage() {
  MSG msg;
  // Looked at first so that GetMessageW, which waits for a message, is never called on an empty
  // queue.
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return;
  if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return;
  // Keyboard use of the start dialog (Esc, Tab) while the installation runs.
  if (window_ != nullptr && IsDialogMessageW(window_, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

// At most 64 messages: a handler that keeps posting cannot hold the work up.
void DialogUi::PumpWaitingMessages() {
  FlushPaneLinesIfDue();
  for (int i = 0; i < 64; i++) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return;
    // WM_QUIT is removed but not acted on; the loop just stops.
    if (msg.message == WM_QUIT) return;
    // A dialog message still counts toward the 64.
    if (window_ != nullptr && IsDialogMessageW(window_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void DialogUi::FinishRun() {
  FlushPaneLines();
  // Queued lines reach the pane before the base class finishes the run.
  FinishRunSteps();
}

// ---- prompts ----------------------------------------------------------------------

bool DialogUi::AskPassword(const char* fileName, char* password, size_t capacity) {
  FlushPaneLines();
  return RunPasswordPrompt(Owner(), fileName, password, capacity);
}

bool DialogUi::AskNextVolume(char* volumeName, size_t capacity) {
  FlushPaneLines();
  return RunNextVolumePrompt(Owner(), volumeName, capacity);
}

ReplaceAnswer DialogUi::AskReplace(const char* existingName, uint64_t newSize, uint32_t newDosTime) {
  FlushPaneLines();
  return RunReplacePrompt(Owner(), existingName, newSize, newDosTime);
}

bool DialogUi::AskRename(char* name, size_t capacity) {
  FlushPaneLines();
  return RunRenamePrompt(Owner(), name, capacity);
}

bool DialogUi::AskRetryWrite(const char* message) {
  // Flushing and the message box can both change the last error, and the caller may still read it
  // after the answer.
  uint32_t saved = LastErrorValue();
  FlushPaneLines();
  bool retry = MessageBoxA(Owner(), message, UiText(kTextError), MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
  SetLastErrorValue(saved);
  return retry;
}

}  // namespace zol
