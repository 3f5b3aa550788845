// The system calls under OutputFile on Windows: paths are UTF-8 and go to the
// wide-character API; the temporary file is created new (CREATE_NEW) in the
// target's folder and moved over the target with MoveFileExW, which replaces
// an existing file in one step.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <random>

#include "host/output_file_system.h"

namespace output_system {

namespace {

std::wstring Wide(const std::string& utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(std::size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), wide.data(), length);
  return wide;
}

// The errno whose strerror text a POSIX system would give for `error`.
int ErrnoFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
      return EPIPE;
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return EINVAL;
    default:
      return EIO;
  }
}

int Result(bool succeeded) { return succeeded ? 0 : ErrnoFor(GetLastError()); }

HANDLE AsHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle FromHandle(HANDLE handle) { return reinterpret_cast<Handle>(handle); }
static_assert(kNoHandle == Handle(-1));  // INVALID_HANDLE_VALUE

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HANDLE StandardOutput() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return output == nullptr ? INVALID_HANDLE_VALUE : output;
}

}  // namespace

const char kSeparators[] = "/\\";
const bool kDriveLetters = true;

int CheckPath(const std::string& path) { return Wide(path).empty() ? EILSEQ : 0; }

Target Classify(const std::string& path, const std::string&) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) return Target::kNew;
  if (IsFolder(wide)) return Target::kFolder;
  HANDLE existing = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  if (existing == INVALID_HANDLE_VALUE) return Target::kNew;
  const DWORD type = GetFileType(existing);
  CloseHandle(existing);
  return type == FILE_TYPE_DISK ? Target::kNew : Target::kInPlace;
}

int OpenStandardOutput(Handle& file, bool& owned) {
  file = FromHandle(StandardOutput());
  owned = false;  // the process's own handle stays open
  return file == kNoHandle ? EBADF : 0;
}

int OpenInPlace(const std::string& path, Handle& file) {
  file = FromHandle(CreateFileW(Wide(path).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  return Result(file != kNoHandle);
}

// Temporaries go by full path: no folder is held open.
int OpenFolder(const std::string&, Handle& handle) {
  handle = kNoHandle;
  return 0;
}

void CloseFolder(Handle folder) { CloseHandle(AsHandle(folder)); }

std::string Within(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

void HoldSignals() {}

void ReleaseSignals() {}

int CreateNew(Handle, const std::string& name, const std::string&, Handle& file) {
  // CREATE_NEW fails on any existing name, a planted link included. Shared
  // for deletion only: Remove must take the file away while it is still open
  // (a second stop ends the process from another thread, which leaves it
  // open); it goes once the process ends. Its attributes are read for its
  // identity (host/output_guard.h).
  file = FromHandle(CreateFileW(Wide(name).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  return Result(file != kNoHandle);
}

int WriteSome(Handle file, const char* data, std::size_t size, std::size_t& written) {
  DWORD done = 0;
  const DWORD part = DWORD(std::min<std::size_t>(size, 1u << 30));
  if (!WriteFile(AsHandle(file), data, part, &done, nullptr) || done == 0) return ErrnoFor(GetLastError());
  written = done;
  return 0;
}

int Seek(Handle file, std::uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = LONGLONG(offset);
  return Result(SetFilePointerEx(AsHandle(file), to, nullptr, FILE_BEGIN) != 0);
}

int Close(Handle file) { return Result(CloseHandle(AsHandle(file)) != 0); }

int Replace(Handle, const std::string& temporary, const std::string&, const std::string& path) {
  const std::wstring target = Wide(path);
  if (MoveFileExW(Wide(temporary).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  const DWORD error = GetLastError();
  // A folder that appeared since Open is refused as "access denied".
  return IsFolder(target) ? EISDIR : ErrnoFor(error);
}

namespace {

// Only files on disk have an index; a console or a pipe tells none.
FileIdentity IdentityOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) return {};
  return {info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

}  // namespace

FileIdentity Identify(Handle file) { return IdentityOf(AsHandle(file)); }

FileIdentity IdentifyEntry(Handle, const std::string& name) {
  // Attributes only, shared every way: asking disturbs no other writer.
  HANDLE entry = CreateFileW(Wide(name).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return {};
  const FileIdentity identity = IdentityOf(entry);
  CloseHandle(entry);
  return identity;
}

void Remove(Handle, const char* name) {
  // Converted on the stack: the console's stop handler calls this.
  wchar_t wide[kRemovableName];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, int(std::size(wide))) > 0) {
    DeleteFileW(wide);
  } else {
    DeleteFileW(Wide(name).c_str());  // longer than any registered name
  }
}

int CheckStandardOutput() { return StandardOutput() == INVALID_HANDLE_VALUE ? EBADF : 0; }

int CheckInPlace(const std::string&) { return 0; }

int CheckFolder(const std::string& folder, bool& isFolder) {
  const DWORD attributes = GetFileAttributesW(Wide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ErrnoFor(GetLastError());
  isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return 0;
}

// Whether a file can be made there shows only by making one.
int CheckWritable(const std::string&, const std::string& probe) {
  HANDLE file = CreateFileW(Wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ErrnoFor(GetLastError());
  CloseHandle(file);
  return 0;
}

void RandomBytes(unsigned char* bytes, std::size_t size) {
  static std::random_device random;
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(random());
}

}  // namespace output_system
