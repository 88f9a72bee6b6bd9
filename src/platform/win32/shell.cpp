// The shell services on Windows: the registry, ShellExecuteExA,
// SHFileOperationA, MoveFileExA and the shell-link object.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/shell_backend.h"
#include "platform/text.h"

namespace zol {

namespace {
const char kStoreKey[] = "Software\\Varnel SFX";
}  // namespace

void ToNativeSeparators(char* /*path*/) {}

bool IsRootFolder(const char* folder) {
  char root[kPathSize];
  RootOf(folder, root, sizeof(root));
  size_t rootLength = StrLength(root);
  if (rootLength > 0 && !IsPathSeparator(*LastChar(root))) rootLength++;  // backslash ensured
  size_t length = StrLength(folder);
  return !(length >= 4 && rootLength < length);
}

// ---- saved destinations -----------------------------------------------------

bool ReadSavedDestination(const char* name, char* value, size_t capacity) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kStoreKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  char buffer[kPathSize];
  DWORD size = sizeof(buffer);
  DWORD type = 0;
  LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  if (size >= sizeof(buffer)) size = sizeof(buffer) - 1;
  buffer[size] = 0;  // a value stored without its terminator
  CopyText(value, capacity, buffer);
  return true;
}

bool WriteSavedDestination(const char* name, const char* value) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kStoreKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  LONG result = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                               DWORD(StrLength(value) + 1));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

bool SystemProgramFilesFolder(char* path, size_t capacity) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  char buffer[kPathSize];
  DWORD size = sizeof(buffer);
  DWORD type = 0;
  LONG result = RegQueryValueExA(key, "ProgramFilesDir", nullptr, &type,
                                 reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  if (size >= sizeof(buffer)) size = sizeof(buffer) - 1;
  buffer[size] = 0;
  CopyText(path, capacity, buffer);
  return true;
}

// ---- programs -------------------------------------------------------------------

bool StartProgram(const char* file, const char* parameters, const char* verb,
                  bool systemErrorUi, ProgramHandle* process, bool* programFile) {
  *process = 0;
  if (programFile != nullptr) *programFile = false;
  SHELLEXECUTEINFOA info;
  ZeroMemory(&info, sizeof(info));
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT;
  if (!systemErrorUi) info.fMask |= SEE_MASK_FLAG_NO_UI;
  info.nShow = SW_SHOWNORMAL;
  info.lpFile = file;
  info.lpParameters = parameters != nullptr && parameters[0] != 0 ? parameters : nullptr;
  info.lpVerb = verb;
  if (!ShellExecuteExA(&info)) return false;
  *process = reinterpret_cast<ProgramHandle>(info.hProcess);
  return true;
}

void WaitForProgramIdle(ProgramHandle process, uint32_t milliseconds) {
  if (process != 0) WaitForInputIdle(reinterpret_cast<HANDLE>(process), milliseconds);
}

bool WaitForProgramEnd(ProgramHandle process, uint32_t milliseconds) {
  if (process == 0) return true;
  return WaitForSingleObject(reinterpret_cast<HANDLE>(process), milliseconds) != WAIT_TIMEOUT;
}

bool ProgramExitCode(ProgramHandle process, uint32_t* code) {
  DWORD value = 0;
  if (process == 0 || !GetExitCodeProcess(reinterpret_cast<HANDLE>(process), &value) || value == STILL_ACTIVE)
    return false;
  *code = value;
  return true;
}

void CloseProgram(ProgramHandle process) {
  if (process != 0) CloseHandle(reinterpret_cast<HANDLE>(process));
}

void PauseMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

// ---- deletion ---------------------------------------------------------------------

bool DeleteTree(const char* path) {
  // The source list ends with two zero bytes.
  char list[kPathSize + 2];
  CopyText(list, kPathSize, path);
  size_t n = StrLength(list);
  list[n + 1] = 0;
  SHFILEOPSTRUCTA op;
  ZeroMemory(&op, sizeof(op));
  op.wFunc = FO_DELETE;
  op.pFrom = list;
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;  // 0x14
  return SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted;
}

bool IsSymbolicLink(const char* name) {
  DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool RemoveSymbolicLink(const char* name) {
  DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return false;
  }
  // A folder link (junction) goes with RemoveDirectory, which removes the
  // link and leaves the folder it points to.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return RemoveDirectoryA(name) != 0;
  return DeleteFileA(name) != 0;
}

bool MakePrivateFolder(const char* path, bool* exists) {
  *exists = false;
  if (CreateDirectoryA(path, nullptr)) return true;
  *exists = GetLastError() == ERROR_ALREADY_EXISTS;
  return false;
}

bool DeleteAtRestart(const char* name) {
  return MoveFileExA(name, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

bool EntryIsInside(const char* name, const char* folder) {
  char entry[kPathSize], base[kPathSize];
  char* filePart;
  DWORD n = GetFullPathNameA(name, sizeof(entry), entry, &filePart);
  if (n == 0 || n >= sizeof(entry)) return false;
  CutNamePart(entry);
  n = GetFullPathNameA(folder, sizeof(base), base, &filePart);
  if (n == 0 || n >= sizeof(base)) return false;
  size_t length = StrLength(base);
  if (length > 0 && IsPathSeparator(*LastChar(base))) base[--length] = 0;
  return CompareNoCaseN(entry, base, length) == 0 &&
         (entry[length] == 0 || IsPathSeparator(entry[length]));
}

// ---- special folders and links ---------------------------------------------------

bool GetSpecialFolder(char* path, size_t capacity, int folderId) {
  if (capacity == 0) return false;
  path[0] = 0;
  LPITEMIDLIST list = nullptr;
  if (SHGetSpecialFolderLocation(nullptr, folderId, &list) != S_OK || list == nullptr) return false;
  char buffer[MAX_PATH * 4];
  bool ok = SHGetPathFromIDListA(list, buffer) != 0;
  IMalloc* allocator = nullptr;
  if (SHGetMalloc(&allocator) == S_OK && allocator != nullptr) {
    allocator->Free(list);
    allocator->Release();
  }
  if (!ok) return false;
  CopyText(path, capacity, buffer);
  return path[0] != 0;
}

const char* ShellLinkExtension() { return "lnk"; }

bool CreateShellLink(const char* target, const char* linkPath, const char* description,
                     const char* arguments, const char* iconFile, const char* workingFolder) {
  OleInitialize(nullptr);
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))) ||
      link == nullptr) {
    OleUninitialize();
    return false;
  }
  link->SetPath(target);
  link->SetDescription(description != nullptr ? description : "");
  if (iconFile != nullptr && iconFile[0] != 0) link->SetIconLocation(iconFile, 0);
  if (arguments != nullptr && arguments[0] != 0) link->SetArguments(arguments);
  if (workingFolder != nullptr && workingFolder[0] != 0) link->SetWorkingDirectory(workingFolder);
  bool saved = false;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      file != nullptr) {
    WCHAR wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wide, MAX_PATH) == 0) {
      wide[MAX_PATH - 1] = 0;  // cut at 260 characters
    }
    saved = SUCCEEDED(file->Save(wide, TRUE));
    file->Release();
  }
  link->Release();
  OleUninitialize();
  return saved;
}

void NotifyFolderChanged(const char* folder) {
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, folder, nullptr);
}

}  // namespace zol
