// The prompt dialogs of the Windows module, from the templates in dialogs.rc:
// licence, password, next volume, replace and rename. Each is modal, owned by
// `owner` when it is not null, and translated by LocalizeDialog.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frontend/ui.h"

namespace zol {

class HtmlView;

// Control identifiers shared with the templates.
constexpr int kPromptEditId = 101;      // the entry field (password, volume name)
constexpr int kPromptFileNameId = 102;  // the file name in the password prompt
constexpr int kVolumeBrowseId = 102;    // "&Browse..." of the next-volume prompt
constexpr int kLicenseTextId = 101;
constexpr int kLicenseBitmapId = 102;
enum ReplaceControls {
  kReplaceNameId = 101,
  kReplaceOldIconId = 102,
  kReplaceNewIconId = 103,
  kReplaceOldSizeId = 104,
  kReplaceNewSizeId = 105,
  kReplaceOldDateId = 106,
  kReplaceNewDateId = 107,
  kReplaceYesId = 108,
  kReplaceNoId = 109,
  kReplaceRenameId = 110,
  kReplaceAllId = 111,
  kReplaceNeverId = 112,
  kReplaceCancelId = 113,
};
constexpr int kRenameOldId = 101;
constexpr int kRenameNewId = 102;

// Asks for the password of `fileName` in a masked field. True on OK with the
// entry (at most 127 characters, terminated within capacity) in `password`;
// false on Cancel or failure with `password` emptied.
bool RunPasswordPrompt(void* owner, const char* fileName, char* password, size_t capacity);

// Shows `volumeName` in an editable field, with a file chooser behind
// "&Browse...". True on OK with the field's text (terminated within capacity)
// in `volumeName`; false on Cancel or failure with `volumeName` unchanged.
bool RunNextVolumePrompt(void* owner, char* volumeName, size_t capacity);

// The replace question for `existingName` against a new file of `newSize`
// bytes and DOS date/time `newDosTime`; Cancel, the close box and a failure
// answer kCancel.
ReplaceAnswer RunReplacePrompt(void* owner, const char* existingName, uint64_t newSize,
                               uint32_t newDosTime);

// Both fields start with `name`; true on OK with the second field's text
// (terminated within capacity) in `name`.
bool RunRenamePrompt(void* owner, char* name, size_t capacity);

// The licence with `text` shown through `view` over the text control, the
// side picture `bitmap` (may be null) and, when not null, `caption`. True
// for "Accept".
bool RunLicensePrompt(void* owner, const char* caption, const char* text, HtmlView& view,
                      void* bitmap);

// The system's open-file dialog over `file` (kPathSize bytes), with
// `filterName` (may be null) as the first filter entry. True when a file was
// chosen.
bool BrowseForFile(void* owner, const char* title, char* file, const char* filterName);

// `count` (low 32 bits) as a decimal number grouped by the user's thousands
// separator into `text` (at least 20 bytes).
void FormatByteCount(uint64_t count, char* text, size_t capacity);

}  // namespace zol
