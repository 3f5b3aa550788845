// Runs a program as a real child process and collects what it left behind:
// exit code (or 128 + signal), standard output and standard error.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/scratch_dir.h"

extern char** environ;

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Where a child's standard output or error goes.
enum class Stream {
  kCaptured,    // a pipe the parent reads into ProcessResult
  kBrokenPipe,  // a pipe whose reading end is already closed
  kClosed,      // no descriptor at all
  kFile,        // the file `path` names, opened for writing
};

struct StreamChoice {
  Stream kind = Stream::kCaptured;
  std::string path;
};

struct ProcessOptions {
  StreamChoice out, err;
  std::vector<std::string> environment;  // "NAME=value" set, "NAME" removed, in the parent's
};

// A program running as a real child process. argv[0] is the program's path;
// no shell is involved. Standard input is /dev/null, so a program waiting for
// input sees its end at once.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {}) {
    int pipes[2][2] = {{-1, -1}, {-1, -1}};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const StreamChoice* streams[2] = {&options.out, &options.err};
    for (int i = 0; i < 2; ++i) {
      const int fd = i + 1;
      switch (streams[i]->kind) {
        case Stream::kCaptured:
        case Stream::kBrokenPipe:
          if (pipe2(pipes[i], O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
          posix_spawn_file_actions_adddup2(&actions, pipes[i][1], fd);
          if (streams[i]->kind == Stream::kBrokenPipe) {
            close(pipes[i][0]);
            pipes[i][0] = -1;
          }
          break;
        case Stream::kClosed:
          posix_spawn_file_actions_addclose(&actions, fd);
          break;
        case Stream::kFile:
          posix_spawn_file_actions_addopen(&actions, fd, streams[i]->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          break;
      }
    }
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& change : options.environment) {
        const std::size_t name = change.find('=') == std::string::npos ? change.size() : change.find('=');
        replaced = replaced || (entry.compare(0, name, change, 0, name) == 0 && entry[name] == '=');
      }
      if (!replaced) environment.push_back(entry);
    }
    for (const std::string& change : options.environment) {
      if (change.find('=') != std::string::npos) environment.push_back(change);
    }
    std::vector<std::string> command = argv;
#ifdef TORUSDEMO_EMULATOR
    // A cross-built program of ours runs under the emulator that runs the tests.
    if (argv[0] == TORUSDEMO_BINARY || argv[0] == TORUSDEMO_PROBE) {
      const std::vector<std::string> emulator = TORUSDEMO_EMULATOR;  // the emulator and its arguments
      command.insert(command.begin(), emulator.begin(), emulator.end());
    }
#endif
    std::vector<char*> args, env;
    for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 2; ++i) {
      if (pipes[i][1] >= 0) close(pipes[i][1]);
      fds_[i] = pipes[i][0];
    }
    if (spawned != 0) {
      for (int fd : fds_) {
        if (fd >= 0) close(fd);
      }
      throw std::runtime_error("cannot start " + argv[0]);
    }
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Signal(int signal) const { kill(pid_, signal); }

  // Reads the captured streams to their end and waits for the exit.
  ProcessResult Wait() {
    // Both pipes are drained together, so a child filling one never blocks.
    ProcessResult result;
    pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = (fds_[0] >= 0) + (fds_[1] >= 0);
    while (open > 0) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[65536];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, std::size_t(n));
        } else if (n == 0 || errno != EINTR) {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        }
      }
    }
    fds_[0] = fds_[1] = -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    return result;
  }

 private:
  pid_t pid_ = -1;
  int fds_[2] = {-1, -1};
};

inline ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {}) {
  return ChildProcess(argv, options).Wait();
}
