// Libraries, common controls, shell allocator, and dialog translation.
#include "frontend/win32/ui_components.h"

#include <commctrl.h>
#include <shlobj.h>

#include "frontend/texts.h"
#include "platform/text.h"

namespace zol {

namespace {

// Set by the first LoadUiComponents call even when the loads inside it fail, so later calls return
// at once; only ReleaseUiComponents clears it.
HMODULE richEdit1 = nullptr;
HMODULE richEdit2 = nullptr;
IMalloc* shellAllocator = nullptr;
bool loaded = false;

constexpr int kMaxLocalizedControls = 512;

void TranslateWindowText(HWND window, const char* templateName) {
  char text[kPathSize];
  // Windows with no text, or whose text cannot be read, keep it unchanged; the text is read into
  // at most kPathSize bytes.
  if (GetWindowTextA(window, text, sizeof(text)) <= 0) return;
  char translated[kPathSize];
  Translate(text, translated, sizeof(translated), templateName, kKindDialog);
  if (StrEqual(translated, text) != 0) SetWindowTextA(window, translated);
}

}  // namespace

void LoadUiComponents() {
  if (loaded) return;
  loaded = true;
  // Both handles stay loaded until ReleaseUiComponents, which skips a null handle left by a failed
  // load.
  richEdit1 = LoadLibraryA("riched32.dll");
  richEdit2 = LoadLibraryA("riched20.dll");
  InitCommonControls();
  HMODULE comctl = LoadLibraryA("COMCTL32.DLL");
  if (comctl != nullptr) {
    using InitEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    // Looked up at run time, so a COMCTL32 without InitCommonControlsEx still has the classes from
    // the InitCommonControls call above.
    auto init = reinterpret_cast<InitEx>(reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")));
    if (init != nullptr) {
      // 8 is the structure's size (two 32-bit fields).
      INITCOMMONCONTROLSEX classes{8, 0x7FF};
      init(&classes);
    }
    FreeLibrary(comctl);
  }
  // A failed call leaves null, which ShellAllocator then returns.
  if (SHGetMalloc(&shellAllocator) != S_OK) shellAllocator = nullptr;
}

void ReleaseUiComponents() {
  if (richEdit1 != nullptr) FreeLibrary(richEdit1);
  if (richEdit2 != nullptr) FreeLibrary(richEdit2);
  richEdit1 = richEdit2 = nullptr;
  if (shellAllocator != nullptr) shellAllocator->Release();
  shellAllocator = nullptr;
  loaded = false;
}

IMalloc* ShellAllocator() { return shellAllocator; }

RECT ScaledControlRect(const RECT& outer, const RECT& control, int fx, int fy, int scaleX,
                       int scaleY, bool mirrored) {
  // Example: outer.left 100, control.left 130, fx 8 and scaleX 150 give (30 - 4) * 150 / 100 = 39;
  // a control spanning 130 to 229 becomes 100 * 150 / 100 = 150 wide.
  int left = mirrored ? outer.right - control.right : control.left - outer.left;
  RECT r;
  r.left = (left - fx / 2) * scaleX / 100;
  r.top = (control.top - outer.top - fy) * scaleY / 100;
  r.right = r.left + (control.right - control.left + 1) * scaleX / 100;
  r.bottom = r.top + (control.bottom - control.top + 1) * scaleY / 100;
  return r;
}

void LocalizeDialog(HWND dialog, UINT message, const char* templateName) {
  // The dialog manager sends WM_SETFONT before WM_INITDIALOG, so the mirroring is in place when
  // the controls are measured below.
  if (message == WM_SETFONT) {
    if (localizer.rightToLeft) {
      LONG style = GetWindowLongA(dialog, GWL_EXSTYLE);
      SetWindowLongA(dialog, GWL_EXSTYLE, style | WS_EX_LAYOUTRTL);
    }
    return;
  }
  if (message != WM_INITDIALOG) return;

  DialogScale scale = DialogScaleFor(templateName);
  bool scaling = scale.x != 100 || scale.y != 100;
  RECT outer, inner;
  GetWindowRect(dialog, &outer);
  GetClientRect(dialog, &inner);
  // Frame sizes are the window size less the client size, so the resize below scales only the
  // client area.
  int fx = outer.right - outer.left + 1 - inner.right;
  int fy = outer.bottom - outer.top + 1 - inner.bottom;
  if (scaling) {
    SetWindowPos(dialog, nullptr, 0, 0, inner.right * scale.x / 100 + fx,
                 inner.bottom * scale.y / 100 + fy, SWP_NOMOVE | SWP_NOZORDER);
  }
  TranslateWindowText(dialog, templateName);
  fy -= GetSystemMetrics(SM_CYDLGFRAME);
  bool mirrored = (GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;

  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  // The sibling walk ends at null, after kMaxLocalizedControls controls, or when it wraps back to
  // the first child.
  for (int count = 0; child != nullptr && count < kMaxLocalizedControls; count++) {
    TranslateWindowText(child, templateName);
    if (scaling) {
      RECT r;
      GetWindowRect(child, &r);
      // A drop-down box keeps the height of its open list.
      char className[16];
      if (GetClassNameA(child, className, sizeof(className)) > 0 && CompareNoCase(className, "ComboBox") == 0) {
        RECT dropped;
        if (SendMessageA(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)) != 0 &&
            dropped.bottom > r.bottom) {
          r.bottom = dropped.bottom;
        }
      }
      RECT placed = ScaledControlRect(outer, r, fx, fy, scale.x, scale.y, mirrored);
      SetWindowPos(child, nullptr, placed.left, placed.top, placed.right - placed.left,
                   placed.bottom - placed.top, SWP_NOZORDER);
    }
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}

}  // namespace zol
