#include "host/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/output_file_system.h"
#include "host/output_guard.h"

namespace sys = output_system;

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr char kTemporaryStart[] = ".torusdemo-";
constexpr int kRandomLetters = 10;
constexpr int kCreateAttempts = 64;
// The descriptor the guard knows standard output by, on every system.
constexpr int kStandardOutputDescriptor = 1;

// The temporaries being written, where a signal handler can find them: the
// folder's handle and the name the system removes them by. The flag is an
// int: a handler may touch only lock-free atomics, and a bool's are not on
// every processor (riscv64 makes them from word operations in a library).
struct TemporarySlot {
  std::atomic<int> used{0};
  sys::Handle folder = sys::kNoHandle;
  sys::Handle file = sys::kNoHandle;
  char name[sys::kRemovableName] = {};
};
TemporarySlot temporaries[8];
static_assert(std::atomic<int>::is_always_lock_free);

TemporarySlot* Register(sys::Handle folder, sys::Handle file, const std::string& name) {
  if (name.size() >= sizeof temporaries[0].name) return nullptr;
  for (TemporarySlot& slot : temporaries) {
    if (slot.used.load()) continue;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.folder = folder;
    slot.file = file;
    slot.used.store(1);
    return &slot;
  }
  return nullptr;  // more at once than the slots: only a signal's clean-up misses it
}

// Slots stay marked as used, and with closeFirst the owning State still holds the closed handle,
// so this suits a process about to end. Some systems refuse to remove a file that is still open.
void RemoveEach(bool closeFirst) {
  for (TemporarySlot& slot : temporaries) {
    if (!slot.used.load()) continue;
    if (closeFirst) sys::Close(slot.file);
    sys::Remove(slot.folder, slot.name);
  }
}

std::string TemporaryName() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[kRandomLetters];
  sys::RandomBytes(random, sizeof random);
  std::string name = kTemporaryStart;
  // The modulus leaves out the terminating zero, giving 62 characters: a byte of 200 picks index
  // 14, 'o'.
  for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

struct SplitPath {
  std::string folder, name;
};

// The folder part and the name part of a path ("a/b" -> "a", "b"; "b" -> ".",
// "b"), at any of the system's separators.
SplitPath Split(const std::string& path) {
  const std::size_t slash = path.find_last_of(sys::kSeparators);
  if (slash == std::string::npos) return {std::string(1, '.'), path};
  // The only separator is the first character, so the folder is the root and must keep it: "/b"
  // gives "/" and "b".
  if (slash == 0) return {std::string(1, path[0]), path.substr(1)};
  std::string folder = path.substr(0, slash);
  // "C:" alone is the drive's current folder.
  if (sys::kDriveLetters && folder.size() == 2 && folder[1] == ':') folder += '\\';
  return {folder, path.substr(slash + 1)};
}

// How `path` is written.
sys::Target Classify(const std::string& path) {
  // Tested before the system is asked, so a file really named "-" has to be given as "./-".
  if (path == "-") return sys::Target::kStandardOutput;
  return sys::Classify(path, Split(path).folder);
}

std::string Message(const std::string& path, const std::string& reason) {
  return "cannot write " + (path == "-" ? std::string("standard output") : path) + ": " + reason;
}

}  // namespace

struct OutputFile::State {
  std::string path;
  std::string option;     // the output's option, for the guard
  FileIdentity written;   // the temporary, which becomes the target
  std::string name;       // the target's name in its folder
  std::string temporary;  // empty when written in place
  sys::Handle folder = sys::kNoHandle;
  sys::Handle file = sys::kNoHandle;
  bool ownsFile = false;  // standard output may stay open
  TemporarySlot* slot = nullptr;
  std::vector<char> buffer;
  std::string error;
  bool committed = false;

  bool FailWith(int code) { return FailBecause(std::strerror(code)); }

  bool FailBecause(const std::string& reason) {
    if (error.empty()) error = Message(path, reason);
    return false;
  }

  // Writes into an existing file, or standard output, only where this run
  // has not written it before; then it is one of this run's files.
  bool ClaimInPlace(int descriptor) {
    const FileIdentity identity = sys::Identify(file);
    if (std::string reason = ClaimOutput(option, identity, descriptor, OutputAccess::kInPlace); !reason.empty()) {
      CloseFile();
      return FailBecause(reason);
    }
    RecordOutput(option, path, identity, descriptor, OutputAccess::kInPlace);
    return true;
  }

  bool Flush() {
    std::size_t done = 0;
    // One call may write only part: if 40000 of 65536 bytes go out, the next round starts at
    // offset 40000 with 25536 left.
    while (error.empty() && done < buffer.size()) {
      std::size_t written = 0;
      if (const int code = sys::WriteSome(file, buffer.data() + done, buffer.size() - done, written)) {
        return FailWith(code);
      }
      done += written;
    }
    buffer.clear();
    return error.empty();
  }

  int CloseFile() {
    const int code = file != sys::kNoHandle && ownsFile ? sys::Close(file) : 0;
    // Cleared even when closing failed, so a second call does nothing and returns 0.
    file = sys::kNoHandle;
    return code;
  }

  // The temporary is removed relative to the folder handle, so the folder is closed last. Repeated
  // calls are harmless because each step clears what it released.
  void Close() {
    CloseFile();
    RemoveTemporary();
    if (folder != sys::kNoHandle) sys::CloseFolder(folder);
    folder = sys::kNoHandle;
  }

  void RemoveTemporary() {
    if (temporary.empty()) return;
    sys::Remove(folder, temporary.c_str());
    Forget();
  }

  void Forget() {
    if (slot) slot->used.store(0);
    slot = nullptr;
    temporary.clear();
  }
};

OutputFile::OutputFile() : state_(std::make_unique<State>()) {}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path, const std::string& option) {
  Abandon();
  State& s = *state_;
  s = State{};
  s.path = path;
  s.option = option;
  s.buffer.reserve(kBufferBytes);
  const auto [folder, name] = Split(path);
  s.name = name;
  if (s.name.empty() || s.name == "." || s.name == "..") return s.FailWith(EISDIR);
  if (path != "-") {
    if (const int code = sys::CheckPath(path)) return s.FailWith(code);
  }
  switch (Classify(path)) {
    case sys::Target::kFolder:
      return s.FailWith(EISDIR);
    case sys::Target::kStandardOutput: {
      const int code = sys::OpenStandardOutput(s.file, s.ownsFile);
      return code == 0 ? s.ClaimInPlace(kStandardOutputDescriptor) : s.FailWith(code);
    }
    case sys::Target::kInPlace: {
      const int code = sys::OpenInPlace(path, s.file);
      s.ownsFile = true;
      return code == 0 ? s.ClaimInPlace(-1) : s.FailWith(code);
    }
    case sys::Target::kNew:
      break;
  }
  if (const int code = sys::OpenFolder(folder, s.folder)) return s.FailWith(code);
  int code = EEXIST;
  for (int attempt = 0; attempt < kCreateAttempts && code == EEXIST; ++attempt) {
    const std::string temporary = sys::Within(folder, TemporaryName());
    sys::HoldSignals();
    code = sys::CreateNew(s.folder, temporary, sys::Within(folder, s.name), s.file);
    if (code == 0) s.slot = Register(s.folder, s.file, temporary);
    sys::ReleaseSignals();
    if (code == 0) {
      s.ownsFile = true;
      s.temporary = temporary;
      s.written = sys::Identify(s.file);
      return true;
    }
  }
  s.Close();
  return s.FailWith(code);
}

// True means the bytes were accepted, not that they have reached the file; a late failure shows up
// in Commit.
bool OutputFile::Write(const void* data, std::size_t size) {
  State& s = *state_;
  if (!s.error.empty() || s.file == sys::kNoHandle) return s.error.empty() ? s.FailWith(EBADF) : false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // A full buffer is flushed at once, so there is room here. With 65000 bytes held, a write of
    // 1000 adds 536, flushes, then buffers the other 464.
    const std::size_t room = kBufferBytes - s.buffer.size();
    const std::size_t part = size < room ? size : room;
    s.buffer.insert(s.buffer.end(), bytes, bytes + part);
    bytes += part;
    size -= part;
    if (s.buffer.size() == kBufferBytes && !s.Flush()) return false;
  }
  return true;
}

bool OutputFile::Seekable() const { return !state_->temporary.empty(); }

bool OutputFile::Seek(std::uint64_t offset) {
  State& s = *state_;
  if (!s.error.empty() || !s.Flush()) return false;
  if (!Seekable()) return s.FailWith(ESPIPE);
  if (const int code = sys::Seek(s.file, offset)) return s.FailWith(code);
  return true;
}

bool OutputFile::Commit() {
  State& s = *state_;
  if (s.committed) return true;
  if (s.file == sys::kNoHandle && s.error.empty()) s.FailWith(EBADF);
  if (s.error.empty()) s.Flush();
  // A full disk or a network file system may only tell at close.
  if (const int code = s.CloseFile(); code != 0 && s.error.empty()) s.FailWith(code);
  if (s.error.empty() && !s.temporary.empty()) {
    // The file the rename would replace, as it is now: never one of this run's.
    const FileIdentity replaced = sys::IdentifyEntry(s.folder, sys::Within(Split(s.path).folder, s.name));
    if (std::string reason = ClaimOutput(s.option, replaced, -1, OutputAccess::kReplace); !reason.empty()) {
      s.FailBecause(reason);
    } else if (const int code = sys::Replace(s.folder, s.temporary, s.name, s.path)) {
      s.FailWith(code);
    } else {
      s.Forget();
      RecordOutput(s.option, s.path, s.written, -1, OutputAccess::kReplace);
    }
  }
  s.Close();
  s.committed = s.error.empty();
  return s.committed;
}

// Drops buffered bytes unwritten. What was already flushed to standard output or in place remains,
// as does a committed file.
void OutputFile::Abandon() {
  if (!state_) return;
  state_->buffer.clear();
  state_->Close();
}

const std::string& OutputFile::Error() const { return state_->error; }

// Lets the caller mark the output as bad, after which Commit refuses to put it in place.
void OutputFile::Fail(const std::string& reason) {
  if (state_->error.empty()) state_->error = Message(state_->path, reason);
}

// Follows the same choices as Open without creating the output. The answer holds for this moment
// only, so Open can still fail later.
bool CheckOutputTarget(const std::string& path, std::string& error) {
  const auto fail = [&](const std::string& reason) {
    error = Message(path, reason);
    return false;
  };
  const auto [folder, name] = Split(path);
  if (path != "-" && (name.empty() || name == "." || name == "..")) {
    return fail(name.empty() ? "the name ends in '/', so it names a folder, not a file" : std::strerror(EISDIR));
  }
  if (path != "-") {
    if (const int code = sys::CheckPath(path)) return fail(std::strerror(code));
  }
  switch (Classify(path)) {
    case sys::Target::kFolder:
      return fail(std::strerror(EISDIR));
    case sys::Target::kStandardOutput:
      if (const int code = sys::CheckStandardOutput()) return fail(std::strerror(code));
      return true;
    case sys::Target::kInPlace:
      if (const int code = sys::CheckInPlace(path)) return fail(std::strerror(code));
      return true;
    case sys::Target::kNew:
      break;
  }
  bool isFolder = false;
  if (const int code = sys::CheckFolder(folder, isFolder)) {
    return fail(code == ENOENT ? "the folder " + folder + " does not exist" : std::strerror(code));
  }
  if (!isFolder) return fail(folder + " is not a folder");
  // Tests with a fresh name of the kind Open would create.
  if (const int code = sys::CheckWritable(folder, sys::Within(folder, TemporaryName()))) {
    return fail(std::string("the folder ") + folder + " is not writable (" + std::strerror(code) + ")");
  }
  return true;
}

// Leaves the files' handles open.
void RemoveTemporaries() { RemoveEach(false); }

void CloseAndRemoveTemporaries() { RemoveEach(true); }
