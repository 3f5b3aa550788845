#include "host/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
  // Beside the target, so that the rename stays on one file system.
  temporary = target + ".tmp-XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return -1;
  // mkstemp makes the file private; give it the permissions a plain create would.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0) {
    const int saved = errno;
    close(fd);
    unlink(temporary.c_str());
    errno = saved;
    return -1;
  }
  return fd;
}

bool ReplaceWithTemporary(const std::string& temporary, const std::string& target) {
  return std::rename(temporary.c_str(), target.c_str()) == 0;
}

void RemoveTemporary(const std::string& temporary) { unlink(temporary.c_str()); }
