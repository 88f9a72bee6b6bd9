/*
 * Applies the "ACL" and "STM" sub-blocks that follow an extracted file. ApplySubBlock dispatches
 * on the current sub-block's name. RestoreSecurity reads the stored security descriptor and sets
 * it on the file, enabling the needed privileges once per process on first use. RestoreStream
 * builds host name plus stream name and writes the sub-block data into that stream. It then puts
 * back the host's read-only attribute and times as looked up before the write. Outside _WIN32 both
 * bodies do nothing, so the data is left unread here.
 */
#include "archive/security_streams.h"

#include <cstring>
#include <vector>

#include "archive/archive_reader.h"
#include "extract/error_reporter.h"
#include "extract/sub_block_data.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "report/report.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zol {

namespace {
enum { kMessageSecurityFailed = 996 };  // no built-in text

#ifdef _WIN32
bool privilegesAdjusted = false;
bool securityPrivilegeHeld = false;

bool EnablePrivilege(HANDLE token, const char* privilege) {
  TOKEN_PRIVILEGES tp;
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueA(nullptr, privilege, &tp.Privileges[0].Luid)) return false;
  return AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) != 0;
}

void AdjustPrivileges() {
  // Set before any attempt, so a failed attempt is not retried for later files.
  privilegesAdjusted = true;
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
  // AdjustTokenPrivileges also succeeds when the privilege is not held and reports that through
  // GetLastError, so both checks are needed to know the SACL may be written.
  if (EnablePrivilege(token, "SeSecurityPrivilege") && GetLastError() == 0) securityPrivilegeHeld = true;
  EnablePrivilege(token, "SeRestorePrivilege");
  CloseHandle(token);
}
#endif
}  // namespace

void ApplySubBlock(ExtractOptions& options, const char* name, const WideChar* wideName, ArchiveReader& reader) {
  const char* kind = reader.subHeader.name;
  if (std::strcmp(kind, "ACL") == 0) {
    if (options.restoreSecurity) RestoreSecurity(reader, name, wideName);
  } else if (std::strcmp(kind, "STM") == 0) {
    RestoreStream(reader, name, wideName);
  }
}

void RestoreSecurity(ArchiveReader& reader, const char* name, const WideChar* wideName) {
#ifdef _WIN32
  if (WinNtVersion() == 0) return;
  std::vector<uint8_t> descriptor;
  if (!ReadSubBlockData(reader, &descriptor, nullptr) || descriptor.empty()) return;
  if (!privilegesAdjusted) AdjustPrivileges();
  SECURITY_INFORMATION info = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  // The SACL is only written with SeSecurityPrivilege held; asking for it without the privilege
  // would make the whole call fail.
  if (securityPrivilegeHeld) info |= SACL_SECURITY_INFORMATION;
  PSECURITY_DESCRIPTOR sd = descriptor.data();
  BOOL ok = UseWideName(wideName) ? SetFileSecurityW(wideName, info, sd) : SetFileSecurityA(name, info, sd);
  if (!ok) {
    // A failed descriptor only raises the exit code to a warning; extraction goes on.
    ReportError(UiText(kMessageSecurityFailed), name);
    RaiseExitCode(kExitWarning);
  }
#else
  (void)reader;
  (void)name;
  (void)wideName;
#endif
}

void RestoreStream(ArchiveReader& reader, const char* name, const WideChar* wideName) {
  if (WinNtVersion() == 0) return;
#ifdef _WIN32
  WideChar host[kPathSize + 2] = {};
  if (wideName != nullptr && wideName[0] != 0)
    CopyWide(host, kPathSize, wideName);
  else
    NarrowToWide(name, host, kPathSize);
  // A one-character host becomes ".\\x", so "x:stream" is not taken as drive x.
  if (WideLength(host) == 1) {
    WideChar single = host[0];
    host[0] = L'.';
    host[1] = L'\\';
    host[2] = single;
    host[3] = 0;
  }
  const std::vector<uint8_t>& stored = reader.subHeader.embeddedData;
  // The embedded data holds the stream name as UTF-16LE, two bytes per unit; an odd last byte is
  // dropped.
  size_t k = stored.size() / 2;
  size_t hostLength = WideLength(host);
  // Host plus stream name of 1026 units or more is refused with the CRC exit code and nothing is
  // written.
  if (hostLength + k >= 1026) {
    RaiseExitCode(kExitCrc);
    return;
  }
  std::vector<WideChar> streamName(k + 1, 0);
  BytesToWide(stored.data(), streamName.data(), k);
  streamName[k] = 0;
  // Only a name starting with ':' and holding no separator is used, so it can only name a stream
  // of the host and never another path.
  if (streamName[0] != L':') return;
  for (size_t i = 0; i < k && streamName[i] != 0; i++)
    if (streamName[i] == L'\\' || streamName[i] == L'/') return;
  WideChar fullWide[kPathSize * 2 + 4] = {};
  CopyWide(fullWide, sizeof fullWide / sizeof fullWide[0], host);
  AppendWide(fullWide, sizeof fullWide / sizeof fullWide[0], streamName.data());

  char hostNarrow[kPathSize];
  WideToNarrow(host, hostNarrow, sizeof hostNarrow);
  FoundEntry found;
  bool hostFound = LookUpName(hostNarrow, found, host);
  // A read-only host is made writable for the stream write and given its original attributes back
  // at the end.
  bool readOnly = hostFound && (found.attributes & kAttrReadOnly);
  if (readOnly) SetAttributesByName(hostNarrow, host, found.attributes & ~kAttrReadOnly);

  char fullNarrow[kPathSize];
  WideToNarrow(fullWide, fullNarrow, sizeof fullNarrow);
  {
    DiskFile stream;
    // The inner scope ends the stream object before the host is reopened for its times.
    if (stream.CreateOrReport(fullNarrow, fullWide)) {
      if (ReadSubBlockData(reader, nullptr, &stream)) stream.Close();
    }
  }
  // Writing a stream can change the host's times, so the times looked up before the write are set
  // again.
  if (hostFound) {
    HANDLE h = UseWideName(host) ? CreateFileW(host, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, 0, nullptr)
                                 : CreateFileA(hostNarrow, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      FILETIME c, a, m;
      // Each 64-bit raw time is split into the FILETIME low and high words.
      c.dwLowDateTime = DWORD(found.rawCreation);
      c.dwHighDateTime = DWORD(found.rawCreation >> 32);
      a.dwLowDateTime = DWORD(found.rawAccess);
      a.dwHighDateTime = DWORD(found.rawAccess >> 32);
      m.dwLowDateTime = DWORD(found.rawModification);
      m.dwHighDateTime = DWORD(found.rawModification >> 32);
      SetFileTime(h, &c, &a, &m);
      CloseHandle(h);
    }
  }
  if (readOnly) SetAttributesByName(hostNarrow, host, found.attributes);
#else
  (void)reader;
  (void)name;
  (void)wideName;
#endif
}

}  // namespace zol
