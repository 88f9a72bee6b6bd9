// The prompt dialogs over the templates of dialogs.rc.
#include "frontend/win32/prompt_dialog.h"

#include <windows.h>

#include <commdlg.h>
#include <richedit.h>
#include <shellapi.h>

#include "frontend/messages.h"
#include "frontend/win32/ui_components.h"
#include "htmlview/html_view.h"
#include "platform/memory.h"
#include "platform/name_text.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace zol {
namespace {

// Runs the password, next-volume, replace, rename and licence prompts as modal Unicode dialogs
// from the program's templates. Each Run...Prompt builds a state struct on its stack and passes it
// as the dialog parameter. StateOf stores that pointer at WM_INITDIALOG, and the window procedure
// fills the dialog from it, writes answers back into it and ends with a result code. The Run
// function then copies answers out to the caller and maps the code to its return value.
// BrowseForFile and FormatByteCount serve the next-volume and replace dialogs.
enum PromptTexts {
  kTextNextVolumeTitle = 123,
  kTextBytes = 128,
  kTextModifiedOn = 129,
  kTextAllFiles = 133,
};

HINSTANCE ModuleInstance() { return GetModuleHandleA(nullptr); }

constexpr DWORD kInvalidFileName = 0x3002;  // CommDlgExtendedError: a bad name in the buffer

// Every prompt is a Unicode dialog: its texts (file names above all) are set
// and read through the wide calls, whatever the ANSI code page holds.
INT_PTR RunTemplate(void* owner, const char* name, DLGPROC proc, void* state) {
  wchar_t wideName[32];
  size_t i = 0;
  // Each byte is widened as is, so only ASCII template names come out right; at most 31 characters
  // are kept.
  for (; name[i] != 0 && i + 1 < 32; i++) wideName[i] = wchar_t(uint8_t(name[i]));
  wideName[i] = 0;
  // Returns the value given to EndDialog, or -1 if the dialog could not be created.
  return DialogBoxParamW(ModuleInstance(), wideName, static_cast<HWND>(owner), proc,
                         reinterpret_cast<LPARAM>(state));
}

// A text of the program (UTF-8 or ANSI, see DisplayTextToWide) into a control.
void SetItemText(HWND dialog, int id, const char* text) {
  wchar_t wide[kPathSize];
  // A null text is shown as empty.
  DisplayTextToWide(text != nullptr ? text : "", wide, kPathSize);
  SetDlgItemTextW(dialog, id, wide);
}

// A name typed into a control: ANSI when it has no other characters, UTF-8
// otherwise (platform/name_text.h).
void GetItemName(HWND dialog, int id, char* name, size_t capacity) {
  wchar_t wide[kPathSize];
  GetDlgItemTextW(dialog, id, wide, kPathSize);
  WideToNameText(wide, name, capacity);
}

// The state pointer handed over at WM_INITDIALOG, kept as the dialog's user
// data.
template <typename T>
T* StateOf(HWND dialog, UINT message, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Messages before WM_INITDIALOG get the zero user data, i.e. a null state, which the
    // procedures check before WM_COMMAND.
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    return reinterpret_cast<T*>(lParam);
  }
  return reinterpret_cast<T*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// ---- password ---------------------------------------------------------------

struct PasswordState {
  const char* fileName;
  char entry[kPasswordSize];
};

// Overwrites the field's text before the window goes, so the entry does not
// linger in the control's memory.
void OverwriteEdit(HWND dialog, size_t length) {
  char filler[kPasswordSize];
  // The count is clamped, so the filler always fits with its terminator.
  if (length >= sizeof(filler)) length = sizeof(filler) - 1;
  for (size_t i = 0; i < length; i++) filler[i] = '*';
  filler[length] = 0;
  // The field is first overwritten with as many asterisks as the entry had, then emptied.
  SetItemText(dialog, kPromptEditId, filler);
  SetDlgItemTextW(dialog, kPromptEditId, L"");
}

INT_PTR CALLBACK PasswordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  LocalizeDialog(dialog, message, "GETPASSWORD1");
  auto* state = StateOf<PasswordState>(dialog, message, lParam);
  switch (message) {
    case WM_INITDIALOG:
      // One less than kPasswordSize, so the typed text plus terminator fits the wide buffer read
      // at OK.
      SendDlgItemMessageW(dialog, kPromptEditId, EM_LIMITTEXT, kPasswordSize - 1, 0);
      SetItemText(dialog, kPromptFileNameId, state->fileName);
      return TRUE;
    case WM_COMMAND:
      if (state == nullptr) break;
      if (LOWORD(wParam) == IDOK) {
        // The password keeps its ANSI form (the key is made from it).
        wchar_t wide[kPasswordSize];
        UINT length = GetDlgItemTextW(dialog, kPromptEditId, wide, kPasswordSize);
        // WideToNarrow turns the wide entry into the password's narrow form in state->entry.
        WideToNarrow(wide, state->entry, sizeof(state->entry));
        // The stores go through volatile references, so the compiler keeps them and the wide copy
        // is wiped.
        for (volatile wchar_t& c : wide) c = 0;
        OverwriteEdit(dialog, length);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        // On cancel the length was never read, so the longest possible entry is overwritten.
        OverwriteEdit(dialog, kPasswordSize - 1);
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

// ---- next volume ------------------------------------------------------------

struct VolumeState {
  char name[kPathSize];
};

INT_PTR CALLBACK VolumeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  LocalizeDialog(dialog, message, "ASKNEXTVOL");
  auto* state = StateOf<VolumeState>(dialog, message, lParam);
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessageW(dialog, kPromptEditId, EM_LIMITTEXT, kPathSize - 1, 0);
      // The field starts with the name the caller passed in.
      SetItemText(dialog, kPromptEditId, state->name);
      return TRUE;
    case WM_COMMAND:
      if (state == nullptr) break;
      switch (LOWORD(wParam)) {
        case IDOK:
          GetItemName(dialog, kPromptEditId, state->name, sizeof(state->name));
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case kVolumeBrowseId: {
          char filter[kPathSize];
          // The current name's file part becomes the browse filter; it is copied because
          // BrowseForFile writes into state->name.
          CopyText(filter, sizeof(filter), NamePart(state->name));
          // On success the chosen file replaces the field's text; on cancel the field stays as it
          // was.
          if (BrowseForFile(dialog, UiText(kTextNextVolumeTitle), state->name, filter)) {
            SetItemText(dialog, kPromptEditId, state->name);
          }
          return TRUE;
        }
        default:
          break;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

// ---- replace ----------------------------------------------------------------

struct ReplaceState {
  const char* existingName;
  uint64_t newSize;
  uint32_t newDosTime;
  HICON icon;
};

// "modified on <date> <time>" for a local time.
void FormatModified(const SYSTEMTIME& time, char* text, size_t capacity) {
  char date[64] = {}, clock[64] = {};
  GetDateFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, sizeof(date));
  GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, sizeof(clock));
  // Date and time follow the user's locale; the time leaves out seconds.
  FormatText(text, capacity, "%s %s %s", UiText(kTextModifiedOn), date, clock);
}

void ShowSize(HWND dialog, int id, uint64_t size) {
  char count[32], text[128];
  FormatByteCount(size, count, sizeof(count));
  FormatText(text, sizeof(text), "%s %s", count, UiText(kTextBytes));
  SetItemText(dialog, id, text);
}

void InitReplace(HWND dialog, ReplaceState& state) {
  char name[kPathSize];
  CopyText(name, sizeof(name), state.existingName);
  // Forward slashes become backslashes, both for the label and for the shell calls below.
  for (char* p = name; *p != 0; p++) {
    if (*p == '/') *p = '\\';
  }
  SetItemText(dialog, kReplaceNameId, name);
  wchar_t wideName[kPathSize];
  NameTextToWide(name, wideName, kPathSize);

  SHFILEINFOW info = {};
  state.icon = nullptr;
  // One shell icon stands for both files; it stays null when the lookup fails and is destroyed in
  // ReplaceProc when the dialog ends.
  if (SHGetFileInfoW(wideName, 0, &info, sizeof(info), SHGFI_ICON) != 0) state.icon = info.hIcon;
  SendDlgItemMessageW(dialog, kReplaceOldIconId, STM_SETICON, reinterpret_cast<WPARAM>(state.icon), 0);

  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wideName, &found);
  // If the existing file cannot be found, its date and size fields, and every field for the new
  // file, keep the template's text.
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;

  char text[256];
  FILETIME local;
  SYSTEMTIME time;
  // The stored time is UTC and is shown as local time.
  if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &time)) {
    FormatModified(time, text, sizeof(text));
    SetItemText(dialog, kReplaceOldDateId, text);
  }
  // Folders show no size.
  if (!folder) ShowSize(dialog, kReplaceOldSizeId, found.nFileSizeLow);

  SendDlgItemMessageW(dialog, kReplaceNewIconId, STM_SETICON, reinterpret_cast<WPARAM>(state.icon), 0);
  FILETIME newTime;
  // The high 16 bits are the DOS date and the low 16 bits the DOS time; the result goes straight
  // to SYSTEMTIME, with no local-time step.
  if (DosDateTimeToFileTime(WORD(state.newDosTime >> 16), WORD(state.newDosTime & 0xFFFF), &newTime) &&
      FileTimeToSystemTime(&newTime, &time)) {
    FormatModified(time, text, sizeof(text));
    SetItemText(dialog, kReplaceNewDateId, text);
  }
  // A folder shows a new size only when one is nonzero.
  if (!folder || state.newSize != 0) ShowSize(dialog, kReplaceNewSizeId, state.newSize);
}

INT_PTR CALLBACK ReplaceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  LocalizeDialog(dialog, message, "REPLACEFILEDLG");
  auto* state = StateOf<ReplaceState>(dialog, message, lParam);
  if (message == WM_INITDIALOG) {
    InitReplace(dialog, *state);
    return TRUE;
  }
  if (message != WM_COMMAND || state == nullptr) return FALSE;
  int result;
  switch (LOWORD(wParam)) {
    // Each button gets a code from 1 to 6; RunReplacePrompt maps these back, and both Cancel and
    // Esc (IDCANCEL) end with 5.
    case kReplaceYesId: result = 1; break;
    case kReplaceNoId: result = 2; break;
    case kReplaceAllId: result = 3; break;
    case kReplaceRenameId: result = 4; break;
    case kReplaceCancelId:
    case IDCANCEL: result = 5; break;
    case kReplaceNeverId: result = 6; break;
    default: return FALSE;
  }
  // The icon is detached from both statics before DestroyIcon, so neither keeps a destroyed
  // handle.
  SendDlgItemMessageA(dialog, kReplaceOldIconId, STM_SETICON, 0, 0);
  SendDlgItemMessageA(dialog, kReplaceNewIconId, STM_SETICON, 0, 0);
  if (state->icon != nullptr) DestroyIcon(state->icon);
  state->icon = nullptr;
  EndDialog(dialog, result);
  return TRUE;
}

// ---- rename -----------------------------------------------------------------

struct RenameState {
  char name[kPathSize];
};

INT_PTR CALLBACK RenameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  LocalizeDialog(dialog, message, "RENAMEDLG");
  auto* state = StateOf<RenameState>(dialog, message, lParam);
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessageW(dialog, kRenameNewId, EM_LIMITTEXT, kPathSize - 1, 0);
      // The old and new fields both start with the current name; the edit is limited to kPathSize
      // - 1 characters.
      SetItemText(dialog, kRenameOldId, state->name);
      SetItemText(dialog, kRenameNewId, state->name);
      return TRUE;
    case WM_COMMAND:
      if (state == nullptr) break;
      if (LOWORD(wParam) == IDOK) {
        GetItemName(dialog, kRenameNewId, state->name, sizeof(state->name));
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

// ---- licence ----------------------------------------------------------------

struct LicenseState {
  const char* caption;
  const char* text;
  HtmlView* view;
  HBITMAP bitmap;
  HBITMAP scaled;
};

INT_PTR CALLBACK LicenseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  LocalizeDialog(dialog, message, "LICENSEDLG");
  auto* state = StateOf<LicenseState>(dialog, message, lParam);
  switch (message) {
    case WM_INITDIALOG: {
      if (state->bitmap != nullptr) {
        // The picture fills its slot at any font size and scale.
        RECT slot;
        GetClientRect(GetDlgItem(dialog, kLicenseBitmapId), &slot);
        // The scaled copy is kept in the state; RunLicensePrompt deletes it after the dialog
        // returns.
        state->scaled = static_cast<HBITMAP>(CopyImage(state->bitmap, IMAGE_BITMAP, slot.right,
                                                       slot.bottom, 0));
        HBITMAP shown = state->scaled != nullptr ? state->scaled : state->bitmap;
        SendDlgItemMessageA(dialog, kLicenseBitmapId, STM_SETIMAGE, IMAGE_BITMAP,
                            reinterpret_cast<LPARAM>(shown));
        SetWindowPos(GetDlgItem(dialog, kLicenseBitmapId), nullptr, 0, 0, slot.right, slot.bottom,
                     SWP_NOMOVE | SWP_NOZORDER);
      }
      // The text limit is raised, and the background takes the dialog's face colour.
      SendDlgItemMessageA(dialog, kLicenseTextId, EM_EXLIMITTEXT, 0, 65536);
      SendDlgItemMessageA(dialog, kLicenseTextId, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));
      if (state->caption != nullptr) {
        // The caption is converted into a buffer sized to its own length, so a long caption is not
        // cut short.
        size_t length = StrLength(state->caption);
        WideChar* wide = static_cast<WideChar*>(MemAlloc((length + 1) * sizeof(WideChar)));
        if (wide != nullptr) {
          DisplayTextToWide(state->caption, wide, length + 1);
          SetWindowTextW(dialog, wide);
          MemFree(wide);
        }
      }
      // The view formats the text into the licence control.
      state->view->ShowText(ModuleInstance(), GetDlgItem(dialog, kLicenseTextId), state->text);
      // Focus on "Accept": the text is read, not selected.
      SetFocus(GetDlgItem(dialog, IDOK));
      // FALSE, because focus was set by hand; TRUE would let the dialog manager move it.
      return FALSE;
    }
    case WM_COMMAND:
      // These branches do not use the state, so they need no null check.
      if (LOWORD(wParam) == IDOK) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

bool RunPasswordPrompt(void* owner, const char* fileName, char* password, size_t capacity) {
  if (capacity == 0) return false;
  // The entry is read into this state only, handed over on OK, and wiped.
  PasswordState state{fileName != nullptr ? fileName : "", {}};
  bool ok = RunTemplate(owner, "GETPASSWORD1", PasswordProc, &state) == 1;
  // A terminator is forced before copying out, whatever the dialog left in the entry.
  state.entry[sizeof(state.entry) - 1] = 0;
  if (ok) {
    CopyText(password, capacity, state.entry);
  } else {
    // On cancel or failure the caller gets an empty password.
    password[0] = 0;
  }
  // The state's copy is wiped through volatile references before the function returns.
  for (volatile char& c : state.entry) c = 0;
  return ok;
}

bool RunNextVolumePrompt(void* owner, char* volumeName, size_t capacity) {
  if (capacity == 0) return false;
  VolumeState state;
  // The copy is bounded by the smaller of the caller's capacity and the state buffer.
  CopyText(state.name, capacity < sizeof(state.name) ? capacity : sizeof(state.name), volumeName);
  // Cancel (0) and a failed dialog (-1) both leave volumeName unchanged.
  if (RunTemplate(owner, "ASKNEXTVOL", VolumeProc, &state) != 1) return false;
  CopyText(volumeName, capacity, state.name);
  return true;
}

ReplaceAnswer RunReplacePrompt(void* owner, const char* existingName, uint64_t newSize,
                               uint32_t newDosTime) {
  ReplaceState state{existingName, newSize, newDosTime, nullptr};
  switch (RunTemplate(owner, "REPLACEFILEDLG", ReplaceProc, &state)) {
    case 1: return ReplaceAnswer::kYes;
    case 2: return ReplaceAnswer::kNo;
    case 3: return ReplaceAnswer::kAll;
    case 4: return ReplaceAnswer::kRename;
    case 6: return ReplaceAnswer::kNever;
    // Code 5 (Cancel) and -1 (no dialog) both become kCancel.
    default: return ReplaceAnswer::kCancel;
  }
}

bool RunRenamePrompt(void* owner, char* name, size_t capacity) {
  if (capacity == 0) return false;
  RenameState state;
  CopyText(state.name, sizeof(state.name), name);
  // The caller's name changes only on OK.
  if (RunTemplate(owner, "RENAMEDLG", RenameProc, &state) != 1) return false;
  CopyText(name, capacity, state.name);
  return true;
}

bool RunLicensePrompt(void* owner, const char* caption, const char* text, HtmlView& view,
                      void* bitmap) {
  LicenseState state{caption, text != nullptr ? text : "", &view, static_cast<HBITMAP>(bitmap), nullptr};
  // A Unicode dialog with a Unicode rich-edit control: any script's licence.
  INT_PTR result = DialogBoxParamW(ModuleInstance(), L"LICENSEDLG", static_cast<HWND>(owner), LicenseProc,
                                   reinterpret_cast<LPARAM>(&state));
  // The view's host window is released after the dialog is gone, and the scaled picture is
  // deleted.
  view.DestroyHost();
  if (state.scaled != nullptr) DeleteObject(state.scaled);
  return result == 1;
}

bool BrowseForFile(void* owner, const char* title, char* file, const char* filterName) {
  char filter[kPathSize * 2 + 64];
  char* p = filter;
  // Leaves 16 bytes of room so the terminators written after the texts always fit.
  char* end = filter + sizeof(filter) - 16;
  auto put = [&](const char* text) {
    while (*text != 0 && p < end) *p++ = *text++;
    *p++ = 0;
  };
  if (filterName != nullptr && filterName[0] != 0) {
    put(filterName);
    put(filterName);
  }
  put(UiText(kTextAllFiles));
  put("*");
  *p = 0;

  char folder[kPathSize];
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = static_cast<HWND>(owner);
  dialog.hInstance = ModuleInstance();
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = file;
  // The file buffer is taken to hold kPathSize characters.
  dialog.nMaxFile = kPathSize;
  dialog.lpstrTitle = title;
  dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
  // When the name has no folder part, the dialog starts in the current directory.
  if (NamePart(file) == file && GetCurrentDirectoryA(sizeof(folder), folder) > 0) {
    dialog.lpstrInitialDir = folder;
  }
  if (GetOpenFileNameA(&dialog)) return true;
  // When the name in the buffer was rejected, the buffer is emptied and the dialog opened once
  // more.
  if (CommDlgExtendedError() == kInvalidFileName) {
    file[0] = 0;
    return GetOpenFileNameA(&dialog) != 0;
  }
  return false;
}

void FormatByteCount(uint64_t count, char* text, size_t capacity) {
  // The user's thousands separator is read once and kept in statics; only its first character is
  // used.
  static char separator[2] = {0, 0};
  static bool fetched = false;
  if (!fetched) {
    char value[8] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, value, sizeof(value));
    separator[0] = value[0];
    fetched = true;
  }
  char digits[16];
  FormatText(digits, sizeof(digits), "%u", unsigned(uint32_t(count)));
  char decimal[] = ".";
  NUMBERFMTA format = {};
  format.NumDigits = 0;
  format.LeadingZero = 0;
  // Groups of three digits, with no decimals. Example: "1234567" with separator ',' becomes
  // "1,234,567".
  format.Grouping = 3;
  format.lpDecimalSep = decimal;
  format.lpThousandSep = separator;
  format.NegativeOrder = 0;
  char result[32];
  // Some systems format 0 without a leading zero as nothing at all.
  if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits, &format, result, 21) <= 0 || result[0] == 0) {
    CopyText(result, sizeof(result), digits);
  }
  CopyText(text, capacity, result);
}

}  // namespace zol
