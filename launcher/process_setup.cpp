/*
 * Prepares process-wide state that later code relies on.
 */
#include "launcher/process_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

// POSIX systems pass the bytes as they are; file names are bytes, too.
std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

void TreatWriteSignalsAsErrors() {
  // With the signal ignored, the write returns an error (EPIPE here, EFBIG below) that the caller
  // can report.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void GuardStandardDescriptors() {
  // Upwards, since open returns the lowest free number, normally fd itself.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
