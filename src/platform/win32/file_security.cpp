// Security descriptors and alternate streams of files and folders on
// NT-family Windows. Streams are listed with FindFirstStreamW (looked up at
// run time: older systems lack it) and, where that call is missing or the
// file system refuses it, with the stream headers of BackupRead.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/file_security.h"
#include "platform/system.h"

namespace zol {

namespace {

// The layout FindFirstStreamW fills (declared by the SDK headers only for
// newer target versions than ours).
struct StreamFindData {
  LARGE_INTEGER streamSize;
  WCHAR streamName[MAX_PATH + 36];
};
using FindFirstStreamFn = HANDLE(WINAPI*)(LPCWSTR, int, LPVOID, DWORD);
using FindNextStreamFn = BOOL(WINAPI*)(HANDLE, LPVOID);

// Reads an open handle to its end into `data` (`expected` bytes, most
// likely; more than kMaxStreamSize fails).
bool ReadAll(HANDLE h, uint64_t expected, std::vector<uint8_t>& data, uint32_t& error) {
  data.clear();
  data.reserve(size_t(expected));
  uint8_t buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
      error = GetLastError();
      return false;
    }
    if (got == 0) return true;
    if (data.size() + got > kMaxStreamSize) {
      error = kErrorStreamTooLarge;
      return false;
    }
    data.insert(data.end(), buffer, buffer + got);
  }
}

bool ReadNamedStream(const std::wstring& host, const WCHAR* streamName, uint64_t size, FileStream& out,
                     uint32_t& error) {
  if (size > kMaxStreamSize) {
    error = kErrorStreamTooLarge;
    return false;
  }
  std::wstring full = host + streamName;
  HANDLE h = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  bool ok = ReadAll(h, size, out.data, error);
  CloseHandle(h);
  for (const WCHAR* p = streamName; *p; p++) out.systemName.push_back(char16_t(*p));
  return ok;
}

// kMetadataNotSupported when FindFirstStreamW is missing or refused.
MetadataResult ListWithFindStream(const std::wstring& host, std::vector<FileStream>& streams, uint32_t& error) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  FindFirstStreamFn findFirst =
      kernel ? reinterpret_cast<FindFirstStreamFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "FindFirstStreamW")))
             : nullptr;
  FindNextStreamFn findNext =
      kernel ? reinterpret_cast<FindNextStreamFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "FindNextStreamW")))
             : nullptr;
  if (findFirst == nullptr || findNext == nullptr) return kMetadataNotSupported;
  StreamFindData found;
  HANDLE search = findFirst(host.c_str(), 0 /* FindStreamInfoStandard */, &found, 0);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_HANDLE_EOF) return kMetadataOk;  // no streams at all (folders, some file systems)
    error = e;
    return IsUnsupportedError(e) ? kMetadataNotSupported : kMetadataFailed;
  }
  MetadataResult result = kMetadataOk;
  do {
    found.streamName[MAX_PATH + 35] = 0;
    if (std::wcscmp(found.streamName, L"::$DATA") == 0) continue;
    FileStream stream;
    if (!ReadNamedStream(host, found.streamName, uint64_t(found.streamSize.QuadPart), stream, error)) {
      result = kMetadataFailed;
      break;
    }
    streams.push_back(std::move(stream));
  } while (findNext(search, &found));
  if (result == kMetadataOk && GetLastError() != ERROR_HANDLE_EOF) {
    error = GetLastError();
    result = kMetadataFailed;
  }
  FindClose(search);
  return result;
}

// The records of a backup read of an open file or folder.
class BackupReader : public BackupStreamSource {
 public:
  explicit BackupReader(HANDLE h) : h_(h) {}
  ~BackupReader() override {
    if (context_ != nullptr) {
      DWORD got = 0;
      BackupRead(h_, nullptr, 0, &got, TRUE, FALSE, &context_);
    }
  }
  bool Read(void* buffer, uint32_t size, uint32_t& got, uint32_t& error) override {
    got = 0;
    while (got < size) {
      DWORD n = 0;
      if (!BackupRead(h_, static_cast<uint8_t*>(buffer) + got, size - got, &n, FALSE, FALSE, &context_)) {
        error = GetLastError();
        return false;
      }
      if (n == 0) break;
      got += n;
    }
    return true;
  }
  bool Skip(uint64_t size, uint32_t& error) override {
    DWORD low = 0, high = 0;
    if (BackupSeek(h_, DWORD(size), DWORD(size >> 32), &low, &high, &context_) &&
        (uint64_t(high) << 32 | low) == size)
      return true;
    error = GetLastError();
    return false;
  }

 private:
  HANDLE h_;
  LPVOID context_ = nullptr;
};

MetadataResult ListWithBackupRead(const std::wstring& host, std::vector<FileStream>& streams, uint32_t& error) {
  HANDLE h = CreateFileW(host.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return kMetadataFailed;
  }
  MetadataResult result;
  {
    BackupReader backup(h);
    result = ParseBackupStreams(backup, streams, error);
  }
  CloseHandle(h);
  return result;
}

}  // namespace

bool FileMetadataSupported() { return WinNtVersion() != 0; }

MetadataResult ReadFileSecurity(const WideChar* wideName, std::vector<uint8_t>& descriptor, uint32_t& error) {
  descriptor.clear();
  error = 0;
  if (WinNtVersion() == 0) return kMetadataNotSupported;
  const SECURITY_INFORMATION info = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD need = 0;
  // The size may grow between the two calls: a few tries.
  for (int attempt = 0; attempt < 4; attempt++) {
    descriptor.resize(need);
    DWORD have = need;
    if (GetFileSecurityW(wideName, info, have ? descriptor.data() : nullptr, have, &need)) {
      if (have == 0) break;  // nothing to hold
      descriptor.resize(need < have ? need : have);
      return kMetadataOk;
    }
    DWORD e = GetLastError();
    if (e != ERROR_INSUFFICIENT_BUFFER || need <= have || need > 1 << 20) {
      descriptor.clear();
      error = e;
      return IsUnsupportedError(e) ? kMetadataNotSupported : kMetadataFailed;
    }
  }
  descriptor.clear();
  return kMetadataNotSupported;
}

MetadataResult ReadFileStreams(const WideChar* wideName, std::vector<FileStream>& streams, uint32_t& error) {
  streams.clear();
  error = 0;
  if (WinNtVersion() == 0) return kMetadataNotSupported;
  std::wstring host(wideName);
  MetadataResult r = ListWithFindStream(host, streams, error);
  if (r != kMetadataNotSupported) return r;
  streams.clear();
  return ListWithBackupRead(host, streams, error);
}

}  // namespace zol
