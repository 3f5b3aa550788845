#include "host/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr char kTemporaryStart[] = ".torusdemo-";
constexpr int kRandomLetters = 10;
constexpr int kCreateAttempts = 64;

// The temporaries being written, where a signal handler can find them: the
// folder's descriptor (-1: the slot is free) and the name within it.
struct TemporarySlot {
  std::atomic<int> folder{-1};
  char name[sizeof kTemporaryStart + kRandomLetters] = {};
};
TemporarySlot temporaries[8];
static_assert(std::atomic<int>::is_always_lock_free);

TemporarySlot* Register(int folder, const std::string& name) {
  for (TemporarySlot& slot : temporaries) {
    if (slot.folder.load() != -1) continue;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.folder.store(folder);
    return &slot;
  }
  return nullptr;  // more at once than the slots: only a signal's clean-up misses it
}

std::string TemporaryName() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[kRandomLetters];
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
    // No entropy yet: the clock still makes the name hard to guess, and
    // O_EXCL keeps a guessed one harmless.
    auto seed = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ std::uint64_t(getpid());
    for (unsigned char& r : random) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      r = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string name = kTemporaryStart;
  for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

struct SplitPath {
  std::string folder, name;
};

// The folder part and the name part of a path ("a/b" -> "a", "b"; "b" -> ".", "b").
SplitPath Split(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {std::string(1, '.'), path};
  return {slash == 0 ? std::string(1, '/') : path.substr(0, slash), path.substr(slash + 1)};
}

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// An open descriptor named through /proc (/dev/stdout, /dev/fd/1): replacing
// the name would not reach the file behind it, so that file is written.
bool NamesADescriptor(const std::string& path) {
  char link[64];
  const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
  if (n > 0) {
    link[n] = '\0';
    if (StartsWith(link, "/proc/")) return true;
  }
  char* real = realpath(Split(path).folder.c_str(), nullptr);
  const bool inProc = real && (std::strcmp(real, "/proc") == 0 || StartsWith(real, "/proc/"));
  std::free(real);
  return inProc;
}

enum class Target { kNew, kInPlace, kStandardOutput, kFolder };

// How `path` is written.
Target Classify(const std::string& path) {
  if (path == "-") return Target::kStandardOutput;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Target::kNew;
  if (S_ISDIR(st.st_mode)) return Target::kFolder;
  if (!S_ISREG(st.st_mode)) return Target::kInPlace;
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && NamesADescriptor(path)) return Target::kInPlace;
  return Target::kNew;
}

std::string Message(const std::string& path, const std::string& reason) {
  return "cannot write " + (path == "-" ? std::string("standard output") : path) + ": " + reason;
}

}  // namespace

struct OutputFile::State {
  std::string path;
  std::string name;       // the target's name in its folder
  std::string temporary;  // empty when written in place
  int folder = -1;
  int fd = -1;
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
      const ssize_t n = write(fd, buffer.data() + done, buffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return FailWith(n < 0 ? errno : EIO);
      done += std::size_t(n);
    }
    buffer.clear();
    return error.empty();
  }

  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
    RemoveTemporary();
    if (folder >= 0) close(folder);
    folder = -1;
  }

  void RemoveTemporary() {
    if (temporary.empty()) return;
    unlinkat(folder, temporary.c_str(), 0);
    Forget();
  }

  void Forget() {
    if (slot) slot->folder.store(-1);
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
  s.name = name;
  if (s.name.empty() || s.name == "." || s.name == "..") return s.FailWith(EISDIR);
  switch (Classify(path)) {
    case Target::kFolder:
      return s.FailWith(EISDIR);
    case Target::kStandardOutput:
      s.fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
      return s.fd >= 0 || s.FailWith(errno);
    case Target::kInPlace:
      s.fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_APPEND | O_CLOEXEC);
      return s.fd >= 0 || s.FailWith(errno);
    case Target::kNew:
      break;
  }
  s.folder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (s.folder < 0) return s.FailWith(errno);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string name = TemporaryName();
    s.fd = openat(s.folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (s.fd >= 0) {
      s.temporary = name;
      s.slot = Register(s.folder, name);
      return true;
    }
    if (errno != EEXIST) break;
  }
  const int code = errno;
  s.Close();
  return s.FailWith(code);
}

bool OutputFile::Write(const void* data, std::size_t size) {
  State& s = *state_;
  if (!s.error.empty() || s.fd < 0) return s.error.empty() ? s.FailWith(EBADF) : false;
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
  if (s.fd < 0 && s.error.empty()) s.FailWith(EBADF);
  if (s.error.empty()) s.Flush();
  // A full disk or a network file system may only tell at close.
  if (s.fd >= 0 && close(s.fd) != 0 && s.error.empty()) s.FailWith(errno);
  s.fd = -1;
  if (s.error.empty() && !s.temporary.empty()) {
    if (renameat(s.folder, s.temporary.c_str(), s.folder, s.name.c_str()) != 0) {
      s.FailWith(errno);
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
  switch (Classify(path)) {
    case Target::kFolder:
      return fail(std::strerror(EISDIR));
    case Target::kStandardOutput:
      if (fcntl(STDOUT_FILENO, F_GETFL) < 0) return fail(std::strerror(errno));
      return true;
    case Target::kInPlace:
      if (access(path.c_str(), W_OK) != 0) return fail(std::strerror(errno));
      return true;
    case Target::kNew:
      break;
  }
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    const int code = errno;
    return fail(code == ENOENT ? "the folder " + folder + " does not exist" : std::strerror(code));
  }
  if (!S_ISDIR(st.st_mode)) return fail(folder + " is not a folder");
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    return fail(std::string("the folder ") + folder + " is not writable (" + std::strerror(errno) + ")");
  }
  return true;
}

void RemoveTemporaries() {
  for (TemporarySlot& slot : temporaries) {
    const int folder = slot.folder.load();
    if (folder >= 0) unlinkat(folder, slot.name, 0);
  }
}
