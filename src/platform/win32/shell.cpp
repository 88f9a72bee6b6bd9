// The shell services on Windows: the registry, ShellExecuteExW,
// SHFileOperationW, MoveFileExW and the shell-link object. Narrow names and
// values are ANSI or UTF-8 (platform/name_text.h); the system gets them as
// UTF-16.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/name_text.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/shell_backend.h"
#include "platform/sys.h"
#include "platform/text.h"

namespace zol {

namespace {
// The per-user registry key that holds the saved destinations, one string value per name.
// ReadSavedDestination reads from it and WriteSavedDestination writes to it.
const wchar_t kStoreKey[] = L"Software\\Varnel SFX";

// The UTF-16 form of a narrow name or value for one call.
class Wide {
 public:
  // A null text converts as an empty one. NameTextToWide is given at most kPathSize wide
  // characters.
  explicit Wide(const char* text) { NameTextToWide(text != nullptr ? text : "", text_, kPathSize); }
  // get() returns a pointer into this object's own array, so the text is valid only while the Wide
  // lives. Copying is disabled.
  Wide(const Wide&) = delete;
  Wide& operator=(const Wide&) = delete;
  const wchar_t* get() const { return text_; }
  wchar_t* get() { return text_; }

 private:
  // The storage is inline, so each Wide takes kPathSize wide characters of stack.
  wchar_t text_[kPathSize];
};

// A registry string value (REG_SZ or REG_EXPAND_SZ) as a narrow text.
bool ReadStringValue(HKEY root, const wchar_t* keyName, const wchar_t* valueName, char* value, size_t capacity) {
  HKEY key;
  if (RegOpenKeyExW(root, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  wchar_t buffer[kPathSize];
  // One wchar_t is kept out of the size offered to the registry, so a terminator can always be
  // added inside buffer after a full-length value.
  DWORD size = sizeof(buffer) - sizeof(wchar_t);
  DWORD type = 0;
  LONG result = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  // The key is closed before the result is checked, so it is released on both the failing path and
  // the succeeding path.
  RegCloseKey(key);
  // Fails for a missing key or value, a value too large for buffer, or a value of another type
  // such as REG_DWORD. A REG_EXPAND_SZ value is passed on as stored, without expansion.
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // size is the number of bytes written, so 10 bytes puts the terminator at index 5.
  buffer[size / sizeof(wchar_t)] = 0;  // a value stored without its terminator
  WideToNameText(buffer, value, capacity);
  return true;
}
}  // namespace

// Does nothing on this platform: the path is left as given.
void ToNativeSeparators(char* /*path*/) {}

bool IsRootFolder(const char* folder) {
  char root[kPathSize];
  RootOf(folder, root, sizeof(root));
  size_t rootLength = StrLength(root);
  // A root such as "C:" is measured as if it had its separator ("C:\", length 3).
  if (rootLength > 0 && !IsPathSeparator(*LastChar(root))) rootLength++;  // backslash ensured
  size_t length = StrLength(folder);
  // True for folders shorter than 4 characters and for folders no longer than their root. "C:\"
  // (length 3) is a root. "C:\a" (length 4, rootLength 3) is not.
  return !(length >= 4 && rootLength < length);
}

// ---- saved destinations -----------------------------------------------------

bool ReadSavedDestination(const char* name, char* value, size_t capacity) {
  // The value name is the caller's name converted to UTF-16.
  Wide valueName(name);
  return ReadStringValue(HKEY_CURRENT_USER, kStoreKey, valueName.get(), value, capacity);
}

bool WriteSavedDestination(const char* name, const char* value) {
  HKEY key;
  // RegCreateKeyExW opens the key or creates it, so the first save succeeds even when the key does
  // not exist yet.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kStoreKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  Wide valueName(name), text(value);
  // The size is in bytes and includes the terminator: "ab" gives (2 + 1) * 2 = 6.
  LONG result = RegSetValueExW(key, valueName.get(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.get()),
                               DWORD((lstrlenW(text.get()) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

bool SystemProgramFilesFolder(char* path, size_t capacity) {
  // False when ProgramFilesDir is absent under that machine key or is not a string.
  return ReadStringValue(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir",
                         path, capacity);
}

// ---- programs -------------------------------------------------------------------

bool StartProgram(const char* file, const char* parameters, const char* verb,
                  bool systemErrorUi, ProgramHandle* process, bool* programFile) {
  *process = 0;
  // The outputs are cleared first, so a failed start leaves a zero handle.
  if (programFile != nullptr) *programFile = false;
  Wide wideFile(file), wideParameters(parameters), wideVerb(verb);
  SHELLEXECUTEINFOW info;
  ZeroMemory(&info, sizeof(info));
  info.cbSize = sizeof(info);
  // NOCLOSEPROCESS asks for the process handle in hProcess. CONNECTNETDRV lets UNC names connect a
  // share. FLAG_DDEWAIT waits for a started DDE conversation to finish before returning.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT;
  // Without systemErrorUi, the shell is asked not to show its own error dialogs.
  if (!systemErrorUi) info.fMask |= SEE_MASK_FLAG_NO_UI;
  info.nShow = SW_SHOWNORMAL;
  info.lpFile = wideFile.get();
  // Empty parameters are passed as null rather than as an empty string.
  info.lpParameters = parameters != nullptr && parameters[0] != 0 ? wideParameters.get() : nullptr;
  // A null verb lets the shell choose the default verb for the file.
  info.lpVerb = verb != nullptr ? wideVerb.get() : nullptr;
  // hProcess can be null even on success, for example when an already running program takes the
  // document. The handle is then 0, which the wait, exit-code and close calls treat as no process.
  if (!ShellExecuteExW(&info)) return false;
  *process = reinterpret_cast<ProgramHandle>(info.hProcess);
  return true;
}

void WaitForProgramIdle(ProgramHandle process, uint32_t milliseconds) {
  // The result of WaitForInputIdle is ignored. The call returns at idle, at timeout, or at once
  // for a process without a message loop.
  if (process != 0) WaitForInputIdle(reinterpret_cast<HANDLE>(process), milliseconds);
}

bool WaitForProgramEnd(ProgramHandle process, uint32_t milliseconds) {
  if (process == 0) return true;
  // Only a timeout reports false. A handle of 0, a signalled handle and a failed wait all count as
  // ended.
  return WaitForSingleObject(reinterpret_cast<HANDLE>(process), milliseconds) != WAIT_TIMEOUT;
}

bool ProgramExitCode(ProgramHandle process, uint32_t* code) {
  DWORD value = 0;
  // False for a 0 handle, a failed query, or STILL_ACTIVE. A program that really exits with the
  // STILL_ACTIVE code also reads as still running.
  if (process == 0 || !GetExitCodeProcess(reinterpret_cast<HANDLE>(process), &value) || value == STILL_ACTIVE)
    return false;
  *code = value;
  return true;
}

void CloseProgram(ProgramHandle process) {
  // Each non-zero handle from StartProgram is closed here once.
  if (process != 0) CloseHandle(reinterpret_cast<HANDLE>(process));
}

void PauseMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

// ---- deletion ---------------------------------------------------------------------

bool DeleteTree(const char* path) {
  // The source list ends with two zero bytes.
  wchar_t list[kPathSize + 2];
  // The text fills at most the first kPathSize slots, and the two extra slots keep room for the
  // second terminator.
  NameTextToWide(path, list, kPathSize);
  size_t n = size_t(lstrlenW(list));
  // list[n] is the first terminator. Setting list[n + 1] gives the double terminator that ends the
  // pFrom list.
  list[n + 1] = 0;
  SHFILEOPSTRUCTW op;
  ZeroMemory(&op, sizeof(op));
  op.wFunc = FO_DELETE;
  op.pFrom = list;
  // There is no progress dialog and confirmations are answered yes. FOF_NOERRORUI is not set, so
  // the shell may still show error dialogs.
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;  // 0x14
  // Success needs both a zero return and no part of the operation aborted.
  return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

bool IsSymbolicLink(const char* name) {
  DWORD attributes = GetFileAttributesW(Wide(name).get());
  // Any reparse point counts, junctions included. A name that does not exist gives false.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool RemoveSymbolicLink(const char* name) {
  Wide wide(name);
  DWORD attributes = GetFileAttributesW(wide.get());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    // Nothing is deleted unless the name is a reparse point.
    return false;
  }
  // A folder link (junction) goes with RemoveDirectory, which removes the
  // link and leaves the folder it points to.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return RemoveDirectoryW(wide.get()) != 0;
  // A file link is deleted with DeleteFileW, which removes the link, not its target.
  return DeleteFileW(wide.get()) != 0;
}

bool MakePrivateFolder(const char* path, bool* exists) {
  *exists = false;
  // The null security attributes give the folder the default security.
  if (CreateDirectoryW(Wide(path).get(), nullptr)) return true;
  *exists = GetLastError() == ERROR_ALREADY_EXISTS;
  return false;
}

bool DeleteAtRestart(const char* name) {
  // A null new name with MOVEFILE_DELAY_UNTIL_REBOOT schedules the deletion for the next system
  // start.
  return MoveFileExW(Wide(name).get(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

bool EntryIsInside(const char* name, const char* folder) {
  char entry[kPathSize], base[kPathSize];
  if (!sys::FullPath(name, entry, sizeof(entry))) return false;
  // Only the entry's path with CutNamePart applied is compared against the folder.
  CutNamePart(entry);
  if (!sys::FullPath(folder, base, sizeof(base))) return false;
  // One encoding for the comparison.
  MatchNameEncoding(entry, sizeof(entry), base);
  MatchNameEncoding(base, sizeof(base), entry);
  size_t length = StrLength(base);
  // A trailing separator is dropped, so "C:\" becomes "C:" with length 2, and every "C:\…" entry
  // then matches.
  if (length > 0 && IsPathSeparator(*LastChar(base))) base[--length] = 0;
  // A boundary check follows the prefix test. With base "C:\Out", "C:\Outer" fails because
  // entry[6] is 'e'. "C:\Out\a" passes because entry[6] is a separator.
  return CompareNoCaseN(entry, base, length) == 0 &&
         (entry[length] == 0 || IsPathSeparator(entry[length]));
}

// ---- special folders and links ---------------------------------------------------

bool GetSpecialFolder(char* path, size_t capacity, int folderId) {
  if (capacity == 0) return false;
  // The path is emptied up front, so every later false return leaves an empty text.
  path[0] = 0;
  LPITEMIDLIST list = nullptr;
  if (SHGetSpecialFolderLocation(nullptr, folderId, &list) != S_OK || list == nullptr) return false;
  // SHGetPathFromIDListW writes at most MAX_PATH characters, so this buffer is larger than needed.
  wchar_t buffer[MAX_PATH * 4];
  bool ok = SHGetPathFromIDListW(list, buffer) != 0;
  IMalloc* allocator = nullptr;
  // The ID list is freed through the shell allocator whether or not the path lookup succeeded.
  if (SHGetMalloc(&allocator) == S_OK && allocator != nullptr) {
    allocator->Free(list);
    allocator->Release();
  }
  if (!ok) return false;
  WideToNameText(buffer, path, capacity);
  // A folder id with no file-system path, such as a virtual folder, gives false.
  return path[0] != 0;
}

// The extension has no leading dot.
const char* ShellLinkExtension() { return "lnk"; }

bool CreateShellLink(const char* target, const char* linkPath, const char* description,
                     const char* arguments, const char* iconFile, const char* workingFolder) {
  // OleInitialize is balanced by OleUninitialize on both return paths, whatever it returned.
  OleInitialize(nullptr);
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))) ||
      link == nullptr) {
    OleUninitialize();
    return false;
  }
  // The results of the setter calls are not checked. A null description becomes an empty one
  // through Wide.
  link->SetPath(Wide(target).get());
  link->SetDescription(Wide(description).get());
  // The icon is always taken at index 0 of iconFile.
  if (iconFile != nullptr && iconFile[0] != 0) link->SetIconLocation(Wide(iconFile).get(), 0);
  if (arguments != nullptr && arguments[0] != 0) link->SetArguments(Wide(arguments).get());
  if (workingFolder != nullptr && workingFolder[0] != 0) link->SetWorkingDirectory(Wide(workingFolder).get());
  bool saved = false;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      file != nullptr) {
    Wide wide(linkPath);
    // Index MAX_PATH - 1 = 259 is zeroed, so at most 259 characters of the link path remain.
    wide.get()[MAX_PATH - 1] = 0;  // cut at 260 characters
    // TRUE makes the saved file the object's current file.
    saved = SUCCEEDED(file->Save(wide.get(), TRUE));
    file->Release();
  }
  link->Release();
  OleUninitialize();
  // True only when the link file was written.
  return saved;
}

void NotifyFolderChanged(const char* folder) {
  Wide wide(folder);
  // SHCNE_UPDATEDIR with a UTF-16 path asks open shell views of that folder to refresh.
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, wide.get(), nullptr);
}

}  // namespace zol
