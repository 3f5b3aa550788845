// Output files on Windows, with the guarantees of the POSIX writer: paths are
// UTF-8 and go to the wide-character API; the temporary file is created new
// (CREATE_NEW) under an unpredictable name in the target's folder and moved
// over the target with MoveFileExW, which replaces an existing file in one
// step. A device or pipe is written in place; "-" is standard output.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "host/output_file.h"

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr char kTemporaryStart[] = ".torusdemo-";
constexpr int kRandomLetters = 10;
constexpr int kCreateAttempts = 64;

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

// The temporaries being written, where the console's stop handler can find
// them: the full wide name (empty: the slot is free).
struct TemporarySlot {
  std::atomic<bool> used{false};
  wchar_t name[1024] = {};
};
TemporarySlot temporaries[8];

TemporarySlot* Register(const std::wstring& name) {
  if (name.size() >= std::size(temporaries[0].name)) return nullptr;
  for (TemporarySlot& slot : temporaries) {
    if (slot.used.load()) continue;
    std::memcpy(slot.name, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    slot.used.store(true);
    return &slot;
  }
  return nullptr;  // more at once than the slots: only a stop's clean-up misses it
}

std::string TemporaryName() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::random_device random;
  std::string name = kTemporaryStart;
  for (int i = 0; i < kRandomLetters; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

struct SplitPath {
  std::string folder, name;
};

// The folder part and the name part; both separators count.
SplitPath Split(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return {std::string(1, '.'), path};
  if (slash == 0) return {std::string(1, path[0]), path.substr(1)};
  std::string folder = path.substr(0, slash);
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';  // "C:" alone is the drive's current folder
  return {folder, path.substr(slash + 1)};
}

enum class Target { kNew, kInPlace, kStandardOutput, kFolder };

// How `path` is written: a folder, a device or pipe, or a file (new or to be
// replaced).
Target Classify(const std::string& path) {
  if (path == "-") return Target::kStandardOutput;
  const std::wstring wide = Wide(path);
  if (wide.empty()) return Target::kNew;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Target::kFolder;
  HANDLE existing = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  if (existing == INVALID_HANDLE_VALUE) return Target::kNew;
  const DWORD type = GetFileType(existing);
  CloseHandle(existing);
  return type == FILE_TYPE_DISK ? Target::kNew : Target::kInPlace;
}

std::string Message(const std::string& path, const std::string& reason) {
  return "cannot write " + (path == "-" ? std::string("standard output") : path) + ": " + reason;
}

}  // namespace

struct OutputFile::State {
  std::string path;
  std::wstring target;     // the target's wide name
  std::wstring temporary;  // empty when written in place
  HANDLE file = INVALID_HANDLE_VALUE;
  bool ownsFile = false;  // standard output stays open
  TemporarySlot* slot = nullptr;
  std::vector<char> buffer;
  std::string error;
  bool committed = false;

  bool FailWith(int code) {
    if (error.empty()) error = Message(path, std::strerror(code));
    return false;
  }

  bool Flush() {
    std::size_t done = 0;
    while (error.empty() && done < buffer.size()) {
      DWORD written = 0;
      const DWORD part = DWORD(std::min<std::size_t>(buffer.size() - done, 1u << 30));
      if (!WriteFile(file, buffer.data() + done, part, &written, nullptr) || written == 0) {
        return FailWith(ErrnoFor(GetLastError()));
      }
      done += written;
    }
    buffer.clear();
    return error.empty();
  }

  bool CloseFile() {
    bool closed = true;
    if (file != INVALID_HANDLE_VALUE && ownsFile) closed = CloseHandle(file) != 0;
    file = INVALID_HANDLE_VALUE;
    return closed;
  }

  void Close() {
    CloseFile();
    RemoveTemporary();
  }

  void RemoveTemporary() {
    if (temporary.empty()) return;
    DeleteFileW(temporary.c_str());
    Forget();
  }

  void Forget() {
    if (slot) slot->used.store(false);
    slot = nullptr;
    temporary.clear();
  }
};

OutputFile::OutputFile() : state_(std::make_unique<State>()) {}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path) {
  Abandon();
  State& s = *state_;
  s = State{};
  s.path = path;
  s.buffer.reserve(kBufferBytes);
  const auto [folder, name] = Split(path);
  if (name.empty() || name == "." || name == "..") return s.FailWith(EISDIR);
  s.target = Wide(path);
  if (s.target.empty() && path != "-") return s.FailWith(EILSEQ);  // no valid UTF-8
  switch (Classify(path)) {
    case Target::kFolder:
      return s.FailWith(EISDIR);
    case Target::kStandardOutput:
      s.file = GetStdHandle(STD_OUTPUT_HANDLE);
      return (s.file != INVALID_HANDLE_VALUE && s.file != nullptr) || s.FailWith(EBADF);
    case Target::kInPlace:
      s.file = CreateFileW(s.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
      s.ownsFile = true;
      return s.file != INVALID_HANDLE_VALUE || s.FailWith(ErrnoFor(GetLastError()));
    case Target::kNew:
      break;
  }
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < kCreateAttempts && error == ERROR_FILE_EXISTS; ++attempt) {
    const std::wstring temporary = Wide(folder + "\\" + TemporaryName());
    // CREATE_NEW fails on any existing name, a planted link included.
    s.file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (s.file != INVALID_HANDLE_VALUE) {
      s.ownsFile = true;
      s.temporary = temporary;
      s.slot = Register(temporary);
      return true;
    }
    error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) error = ERROR_FILE_EXISTS;
  }
  return s.FailWith(ErrnoFor(error));
}

bool OutputFile::Write(const void* data, std::size_t size) {
  State& s = *state_;
  if (!s.error.empty() || s.file == INVALID_HANDLE_VALUE) return s.error.empty() ? s.FailWith(EBADF) : false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const std::size_t room = kBufferBytes - s.buffer.size();
    const std::size_t part = size < room ? size : room;
    s.buffer.insert(s.buffer.end(), bytes, bytes + part);
    bytes += part;
    size -= part;
    if (s.buffer.size() == kBufferBytes && !s.Flush()) return false;
  }
  return true;
}

bool OutputFile::Commit() {
  State& s = *state_;
  if (s.committed) return true;
  if (s.file == INVALID_HANDLE_VALUE && s.error.empty()) s.FailWith(EBADF);
  if (s.error.empty()) s.Flush();
  if (!s.CloseFile() && s.error.empty()) s.FailWith(ErrnoFor(GetLastError()));
  if (s.error.empty() && !s.temporary.empty()) {
    if (!MoveFileExW(s.temporary.c_str(), s.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = GetLastError();
      // A folder that appeared since Open is refused as "access denied".
      const DWORD attributes = GetFileAttributesW(s.target.c_str());
      const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
      s.FailWith(folder ? EISDIR : ErrnoFor(error));
    } else {
      s.Forget();
    }
  }
  s.Close();
  s.committed = s.error.empty();
  return s.committed;
}

void OutputFile::Abandon() {
  if (!state_) return;
  state_->buffer.clear();
  state_->Close();
}

const std::string& OutputFile::Error() const { return state_->error; }

void OutputFile::Fail(const std::string& reason) {
  if (state_->error.empty()) state_->error = Message(state_->path, reason);
}

bool CheckOutputTarget(const std::string& path, std::string& error) {
  const auto fail = [&](const std::string& reason) {
    error = Message(path, reason);
    return false;
  };
  const auto [folder, name] = Split(path);
  if (path != "-" && (name.empty() || name == "." || name == "..")) {
    return fail(name.empty() ? "the name ends in '/', so it names a folder, not a file" : std::strerror(EISDIR));
  }
  if (path != "-" && Wide(path).empty()) return fail(std::strerror(EILSEQ));
  switch (Classify(path)) {
    case Target::kFolder:
      return fail(std::strerror(EISDIR));
    case Target::kStandardOutput:
      if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr || GetStdHandle(STD_OUTPUT_HANDLE) == INVALID_HANDLE_VALUE) {
        return fail(std::strerror(EBADF));
      }
      return true;
    case Target::kInPlace:
      return true;
    case Target::kNew:
      break;
  }
  const DWORD attributes = GetFileAttributesW(Wide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const int code = ErrnoFor(GetLastError());
    return fail(code == ENOENT ? "the folder " + folder + " does not exist" : std::strerror(code));
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return fail(folder + " is not a folder");
  // Whether a file can be made there shows only by making one.
  const std::wstring probe = Wide(folder + "\\" + TemporaryName());
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return fail("the folder " + folder + " is not writable (" + std::strerror(ErrnoFor(GetLastError())) + ")");
  }
  CloseHandle(file);
  return true;
}

void RemoveTemporaries() {
  for (TemporarySlot& slot : temporaries) {
    if (slot.used.load()) DeleteFileW(slot.name);
  }
}
