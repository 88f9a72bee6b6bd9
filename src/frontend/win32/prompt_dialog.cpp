// The prompt dialogs. Their templates are written into a word buffer at run
// time in the layout the dialog manager reads (header, font, then one
// double-word aligned record per control), so no resource file is needed.
#include "frontend/win32/prompt_dialog.h"

#include <windows.h>

#include <cstdint>

#include "platform/text.h"

namespace zol {
namespace {

constexpr size_t kPromptPasswordSize = kPasswordSize;  // 127 characters + terminator

// Predefined window classes by atom.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPushStyle = kChildStyle | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDefaultPushStyle = kChildStyle | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kLabelStyle = kChildStyle | SS_LEFT;
constexpr DWORD kEditStyle = kChildStyle | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

class TemplateWriter {
 public:
  const DLGTEMPLATE* Template() const { return reinterpret_cast<const DLGTEMPLATE*>(words_); }
  bool Ok() const { return !overflow_; }

  void Header(DWORD style, int controls, int x, int y, int cx, int cy, const char* caption) {
    Dword(style | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    Dword(0);
    Word(WORD(controls));
    Rect(x, y, cx, cy);
    Word(0);  // no menu
    Word(0);  // standard dialog class
    Text(caption);
    Word(8);
    Text("MS Sans Serif");
  }

  void Control(WORD windowClass, int id, DWORD style, int x, int y, int cx, int cy, const char* text) {
    if (used_ % 2 != 0) Word(0);
    Dword(style);
    Dword(0);
    Rect(x, y, cx, cy);
    Word(WORD(id));
    Word(0xFFFF);
    Word(windowClass);
    Text(text);
    Word(0);  // no creation data
  }

 private:
  void Word(WORD w) {
    if (used_ < kWords) {
      words_[used_++] = w;
    } else {
      overflow_ = true;
    }
  }
  void Dword(DWORD d) {
    Word(WORD(d & 0xFFFF));
    Word(WORD(d >> 16));
  }
  void Rect(int x, int y, int cx, int cy) {
    Word(WORD(x));
    Word(WORD(y));
    Word(WORD(cx));
    Word(WORD(cy));
  }
  // The fixed texts are plain ASCII, so each byte widens to one unit.
  void Text(const char* text) {
    for (; *text != 0; text++) Word(WORD(static_cast<unsigned char>(*text)));
    Word(0);
  }

  static constexpr size_t kWords = 1024;
  alignas(4) WORD words_[kWords] = {};
  size_t used_ = 0;
  bool overflow_ = false;
};

struct PromptState {
  const char* shownName;  // file name of the password prompt, or null
  char* text;             // initial text (next volume) and the OK result
  size_t capacity;
  size_t limit;           // longest entry in characters
};

// Overwrites the field's text in place before the window goes, so the entry
// does not linger in the control's memory.
void OverwriteEdit(HWND dialog, size_t length) {
  char filler[kPromptPasswordSize];
  if (length >= sizeof(filler)) length = sizeof(filler) - 1;
  for (size_t i = 0; i < length; i++) filler[i] = '*';
  filler[length] = 0;
  SetDlgItemTextA(dialog, kPromptEditId, filler);
  SetDlgItemTextA(dialog, kPromptEditId, "");
}

INT_PTR CALLBACK PromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      state = reinterpret_cast<PromptState*>(lParam);
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      SendDlgItemMessageA(dialog, kPromptEditId, EM_LIMITTEXT, state->limit, 0);
      if (state->shownName != nullptr) {
        SetDlgItemTextA(dialog, kPromptFileNameId, state->shownName);
      } else {
        SetDlgItemTextA(dialog, kPromptEditId, state->text);
      }
      return TRUE;  // focus to the first tab stop: the entry field
    case WM_COMMAND:
      if (state == nullptr) break;
      if (LOWORD(wParam) == IDOK) {
        UINT length = GetDlgItemTextA(dialog, kPromptEditId, state->text, int(state->capacity));
        if (state->shownName != nullptr) OverwriteEdit(dialog, length);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        if (state->shownName != nullptr) OverwriteEdit(dialog, kPromptPasswordSize - 1);
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

bool RunPrompt(void* owner, const TemplateWriter& writer, PromptState& state) {
  if (!writer.Ok()) return false;
  INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), writer.Template(),
                                           static_cast<HWND>(owner), PromptProc,
                                           reinterpret_cast<LPARAM>(&state));
  return result == 1;
}

}  // namespace

bool RunPasswordPrompt(void* owner, const char* fileName, char* password, size_t capacity) {
  if (capacity == 0) return false;
  // The entry is read into this buffer only, handed over on OK, and wiped.
  char entry[kPromptPasswordSize] = {};
  TemplateWriter writer;
  writer.Header(DS_CENTER, 5, 38, 46, 183, 67, "Enter password");
  writer.Control(kStaticClass, -1, kLabelStyle, 6, 8, 170, 8, "&Enter password for the encrypted file:");
  writer.Control(kStaticClass, kPromptFileNameId, kLabelStyle | SS_PATHELLIPSIS | SS_NOPREFIX, 6, 16,
                 170, 8, "");
  writer.Control(kEditClass, kPromptEditId, kEditStyle | ES_PASSWORD, 6, 26, 170, 12, "");
  writer.Control(kButtonClass, IDOK, kDefaultPushStyle, 36, 48, 50, 14, "OK");
  writer.Control(kButtonClass, IDCANCEL, kPushStyle, 96, 48, 50, 14, "Cancel");
  PromptState state{fileName != nullptr ? fileName : "", entry, sizeof(entry), sizeof(entry) - 1};
  bool ok = RunPrompt(owner, writer, state);
  entry[sizeof(entry) - 1] = 0;
  if (ok) {
    CopyText(password, capacity, entry);
  } else {
    password[0] = 0;
  }
  for (volatile char& c : entry) c = 0;
  return ok;
}

bool RunNextVolumePrompt(void* owner, char* volumeName, size_t capacity) {
  if (capacity == 0) return false;
  char edited[kPathSize];
  CopyText(edited, sizeof(edited), volumeName);
  TemplateWriter writer;
  writer.Header(0, 6, 59, 75, 194, 139, "Next volume is required");
  writer.Control(kButtonClass, -1, kChildStyle | BS_GROUPBOX, 6, 4, 182, 107, "");
  writer.Control(kStaticClass, -1, kLabelStyle, 13, 16, 168, 16,
                 "You need to have the following volume to continue extraction:");
  writer.Control(kEditClass, kPromptEditId, kEditStyle, 13, 53, 168, 12, "");
  writer.Control(kStaticClass, -1, kLabelStyle, 13, 82, 168, 24,
                 "Insert a disk with this volume and press \"OK\" to try again or press \"Cancel\" "
                 "to break extraction");
  writer.Control(kButtonClass, IDOK, kDefaultPushStyle, 42, 119, 50, 14, "OK");
  writer.Control(kButtonClass, IDCANCEL, kPushStyle, 102, 119, 50, 14, "Cancel");
  size_t bound = capacity < sizeof(edited) ? capacity : sizeof(edited);
  PromptState state{nullptr, edited, bound, bound - 1};
  if (!RunPrompt(owner, writer, state)) return false;
  edited[sizeof(edited) - 1] = 0;
  CopyText(volumeName, capacity, edited);
  return true;
}

}  // namespace zol
