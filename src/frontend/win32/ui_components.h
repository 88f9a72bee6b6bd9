// The user-interface libraries of the Windows module and the translation of
// its dialogs.
#pragma once
#include <windows.h>

#include <objidl.h>

namespace zol {

// Loads the two rich-edit libraries (kept until ReleaseUiComponents), sets up
// the common controls (all standard classes) and fetches the shell allocator.
// Silent on every failure; a second call does nothing.
void LoadUiComponents();
// Frees the rich-edit libraries and releases the shell allocator.
void ReleaseUiComponents();
// The shell allocator (items lists of the folder chooser), or null.
IMalloc* ShellAllocator();

// Called first by every dialog procedure of the module for every message.
// WM_SETFONT: mirrors the dialog when the texts read right to left.
// WM_INITDIALOG: rescales the dialog and every control by the template's
// scale entry and translates the caption and every control text (at most
// 512 controls), with `templateName` as the translation context.
void LocalizeDialog(HWND dialog, UINT message, const char* templateName);

// The scaled placement of one control, from window rectangles in screen
// coordinates (exposed for the tests of the layout rule). `fx` and `fy` are
// the frame sizes measured at WM_INITDIALOG (fy less the dialog-frame
// height); `mirrored` measures x from the right edge.
RECT ScaledControlRect(const RECT& outer, const RECT& control, int fx, int fy, int scaleX,
                       int scaleY, bool mirrored);

}  // namespace zol
