// The system calls under OutputFile on POSIX: temporaries are made with
// openat(O_CREAT | O_EXCL | O_NOFOLLOW) in the target's folder, held open by
// descriptor, and renamed over the target with renameat.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "host/output_file_system.h"

namespace output_system {

namespace {

bool StartsWith(const char* text, const char* start) { return std::strncmp(text, start, std::strlen(start)) == 0; }

// An open descriptor named through /proc (/dev/stdout, /dev/fd/1): replacing
// the name would not reach the file behind it, so that file is written.
bool NamesADescriptor(const std::string& path, const std::string& folder) {
  char link[64];
  const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
  if (n > 0) {
    link[n] = '\0';
    if (StartsWith(link, "/proc/")) return true;
  }
  char* real = realpath(folder.c_str(), nullptr);
  const bool inProc = real && (std::strcmp(real, "/proc") == 0 || StartsWith(real, "/proc/"));
  std::free(real);
  return inProc;
}

int Result(bool succeeded) { return succeeded ? 0 : errno; }

// Gives the new file `fd` the owner, group and mode bits of `old`, as far as
// this process may. The owner goes first, as a change of owner clears the
// set-ID bits; those bits stay off where the owner or group could not follow.
// A failure leaves the mode the file was made with, never a wider one.
void KeepOwnerAndMode(int fd, const struct stat& old) {
  struct stat now {};
  if (fstat(fd, &now) != 0) return;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0 &&
      now.st_gid != old.st_gid) {
    fchown(fd, uid_t(-1), old.st_gid);  // another's file: its group may still be ours
  }
  if (fstat(fd, &now) != 0) return;
  mode_t mode = old.st_mode & 07777;
  if (now.st_uid != old.st_uid) mode &= mode_t(~S_ISUID);
  if (now.st_gid != old.st_gid) mode &= mode_t(~S_ISGID);
  if ((now.st_mode & 07777) != mode) fchmod(fd, mode);
}

}  // namespace

const char kSeparators[] = "/";
const bool kDriveLetters = false;

int CheckPath(const std::string&) { return 0; }

Target Classify(const std::string& path, const std::string& folder) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Target::kNew;
  if (S_ISDIR(st.st_mode)) return Target::kFolder;
  if (!S_ISREG(st.st_mode)) return Target::kInPlace;
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && NamesADescriptor(path, folder)) {
    return Target::kInPlace;
  }
  return Target::kNew;
}

int OpenStandardOutput(Handle& file, bool& owned) {
  file = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  owned = true;
  return Result(file >= 0);
}

int OpenInPlace(const std::string& path, Handle& file) {
  file = open(path.c_str(), O_WRONLY | O_NOCTTY | O_APPEND | O_CLOEXEC);
  return Result(file >= 0);
}

int OpenFolder(const std::string& folder, Handle& handle) {
  handle = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return Result(handle >= 0);
}

void CloseFolder(Handle folder) { close(int(folder)); }

std::string Within(const std::string&, const std::string& name) { return name; }

namespace {
sigset_t heldFrom;  // the mask before HoldSignals
}  // namespace

void HoldSignals() {
  sigset_t all;
  sigfillset(&all);
  // Faults the process itself raises are never held: held, they would end it.
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) sigdelset(&all, fault);
  pthread_sigmask(SIG_BLOCK, &all, &heldFrom);
}

void ReleaseSignals() { pthread_sigmask(SIG_SETMASK, &heldFrom, nullptr); }

int CreateNew(Handle folder, const std::string& name, const std::string& replaced, Handle& file) {
  // The file replaced sets the mode from the start (the umask can only narrow
  // it), so the temporary is never open to more readers than the old file was.
  struct stat old {};
  const bool replacing =
      fstatat(int(folder), replaced.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = replacing ? old.st_mode & 0777 : 0666;
  file = openat(int(folder), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (file < 0) return errno;
  if (replacing) KeepOwnerAndMode(int(file), old);
  return 0;
}

int WriteSome(Handle file, const char* data, std::size_t size, std::size_t& written) {
  for (;;) {
    const ssize_t n = write(int(file), data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    written = std::size_t(n);
    return 0;
  }
}

int Seek(Handle file, std::uint64_t offset) {
  if (offset > std::uint64_t(std::numeric_limits<off_t>::max())) return EOVERFLOW;
  return Result(lseek(int(file), off_t(offset), SEEK_SET) >= 0);
}

int Close(Handle file) { return Result(close(int(file)) == 0); }

int Replace(Handle folder, const std::string& temporary, const std::string& name, const std::string&) {
  return Result(renameat(int(folder), temporary.c_str(), int(folder), name.c_str()) == 0);
}

void Remove(Handle folder, const char* name) { unlinkat(int(folder), name, 0); }

namespace {

FileIdentity IdentityOf(const struct stat& st) { return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), true}; }

}  // namespace

FileIdentity Identify(Handle file) {
  struct stat st {};
  return fstat(int(file), &st) == 0 ? IdentityOf(st) : FileIdentity{};
}

FileIdentity IdentifyEntry(Handle folder, const std::string& name) {
  struct stat st {};
  const int at = folder == kNoHandle ? AT_FDCWD : int(folder);
  return fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? IdentityOf(st) : FileIdentity{};
}

int CheckStandardOutput() { return Result(fcntl(STDOUT_FILENO, F_GETFL) >= 0); }

int CheckInPlace(const std::string& path) { return Result(access(path.c_str(), W_OK) == 0); }

int CheckFolder(const std::string& folder, bool& isFolder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return errno;
  isFolder = S_ISDIR(st.st_mode);
  return 0;
}

int CheckWritable(const std::string& folder, const std::string&) {
  return Result(access(folder.c_str(), W_OK | X_OK) == 0);
}

void RandomBytes(unsigned char* bytes, std::size_t size) {
  if (getrandom(bytes, size, GRND_NONBLOCK) == ssize_t(size)) return;
  // No entropy yet: the clock still makes the name hard to guess, and O_EXCL
  // keeps a guessed one harmless.
  auto seed = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ std::uint64_t(getpid());
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    bytes[i] = static_cast<unsigned char>(seed >> 56);
  }
}

}  // namespace output_system
