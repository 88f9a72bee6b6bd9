// The password and next-volume prompts: small modal dialogs built from an
// in-memory template, owned by `owner` when it is not null.
#pragma once
#include <cstddef>

namespace zol {

// Control identifiers of the prompts.
constexpr int kPromptEditId = 101;      // the entry field
constexpr int kPromptFileNameId = 102;  // the file name in the password prompt

// Asks for the password of `fileName` in a masked field. True on OK with the
// entry (at most 127 characters, terminated within capacity) in `password`;
// false on Cancel or failure with `password` emptied.
bool RunPasswordPrompt(void* owner, const char* fileName, char* password, size_t capacity);

// Shows `volumeName` in an editable field. True on OK with the field's text
// (terminated within capacity) in `volumeName`; false on Cancel or failure
// with `volumeName` unchanged.
bool RunNextVolumePrompt(void* owner, char* volumeName, size_t capacity);

}  // namespace zol
