// Operations on named files and folders that do not go through an open
// DiskFile: folder scanning, look-ups, attributes, deletion, folder creation,
// times by name. Every name-based call follows the narrow/wide rule
// (UseWideName in platform/system.h). Outside Windows, '\' in names is a path
// separator like '/'.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/text.h"
#include "platform/time_stamp.h"

namespace zol {

// Windows attribute bits (kept as such on every platform; elsewhere read-only
// maps to the write permission bits and the directory bit to the file type).
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
constexpr uint32_t kAttrNormal = 0x80;
constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;

struct FoundEntry {
  char name[kPathSize];          // mask's folder part + found name (ANSI)
  WideChar wideName[kPathSize];  // empty when every character is in 32..127
  uint64_t size;
  uint32_t attributes;
  uint32_t dosTime;              // DosTimeOf(modificationTime)
  bool isDirectory;
  TimeStamp modificationTime, creationTime, accessTime;
  char shortName[14];            // 8.3 alternate name; empty when none
  uint64_t rawCreation, rawAccess, rawModification;  // UTC file times
  bool error;                    // a step failed for a reason other than "no more"
};

class FolderScan {
 public:
  FolderScan();
  ~FolderScan();
  FolderScan(const FolderScan&) = delete;
  FolderScan& operator=(const FolderScan&) = delete;

  // Stores the mask; the wide mask is set from it while still empty.
  void SetPattern(const char* mask);
  void SetPattern(const char* mask, const WideChar* wideMask);
  // Next entry, skipping "." and ".."; false at the end (entry.error tells a
  // real failure from finding nothing).
  bool NextMatch(FoundEntry& entry);

  char mask[kPathSize];
  WideChar wideMask[kPathSize];
  bool firstStep;
  intptr_t handle;  // system search handle, -1 when closed
};

// One scan step for exactly this name (no wildcards: false without touching
// the system); sets isDirectory; false when not found.
bool LookUpName(const char* name, FoundEntry& entry, const WideChar* wideName = nullptr);

// LookUpName for a name whose '*' and '?' are its own characters (names
// outside Windows may hold them; on Windows such a name is not found).
bool LookUpLiteralName(const char* name, FoundEntry& entry, const WideChar* wideName = nullptr);

bool NameExists(const char* name, const WideChar* wideName = nullptr);
uint32_t GetAttributes(const char* name, const WideChar* wideName = nullptr);  // all bits set if missing
bool SetAttributesByName(const char* name, const WideChar* wideName, uint32_t attributes);
bool ClearAttributes(const char* name, const WideChar* wideName = nullptr);
bool IsDirectoryAttr(uint32_t attributes);
bool DeleteFileByName(const char* name, const WideChar* wideName = nullptr);
bool RemoveDirectoryByName(const char* name, const WideChar* wideName = nullptr);
// Renames (moves) a file or folder; false when the target exists.
bool RenameByName(const char* from, const char* to);

// 0 created (and given `attributes`), 2 a parent is missing, 1 other failure
// (for instance it exists already).
int MakeDirectory(const char* name, const WideChar* wideName, uint32_t attributes);
// Creates every folder along the path (only '\' separates here; outside
// Windows '/' as well). With `withoutLast` the last component is a file name.
void MakePath(const char* path, const WideChar* widePath, bool withoutLast);
// Sets the times of a file or folder by name; absent or unset (year 0) times
// stay. A read-only file stays read-only. Nothing happens unless
// WinNtVersion() != 0.
void SetTimesByName(const char* name, const TimeStamp* modification,
                    const TimeStamp* creation, const TimeStamp* access);
// Extraction outputs: made and changed only inside real folders, every
// folder on the way entered without following a link (POSIX symbolic links,
// Windows reparse points), and a link itself never written through.
//
// True when anything has the name, a link too (a dangling one as well).
bool OutputNameExists(const char* name, const WideChar* wideName = nullptr);
// Makes the folders along `name` (all but the last with `withoutLast`):
// 0 the last one was made (or withoutLast), 1 it is there already, 2 a file
// or a link has its name, 3 failure (a folder on the way is a link or a
// file, or cannot be made).
int MakeOutputFolders(const char* name, const WideChar* wideName, bool withoutLast);
// Attributes (Windows), the mode (POSIX, when `unixMode` is not kNoUnixMode;
// the owner keeps full access) and the modification time of an output folder.
bool SetOutputFolderInfo(const char* name, const WideChar* wideName, uint32_t attributes, uint32_t unixMode,
                         const TimeStamp* modification);
// Removes the file or the link of that name (never a folder).
bool RemoveOutputFile(const char* name, const WideChar* wideName = nullptr);

// Absolute form of `name` into `dest` (kPathSize bytes); on failure the name
// itself is copied.
void FullPathName(const char* name, char* dest, size_t capacity = kPathSize);

}  // namespace zol
