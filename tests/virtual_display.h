// A virtual X server (Xvfb) with its window manager for the window tests, and
// what they use around it: programs found and started, screenshots read.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/process.h"

// Xlib last: its macros (None, Bool, Status...) must not meet other headers.
#include <X11/Xlib.h>
#include <X11/Xatom.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a closing window may take to end its program: under Wine the
// window's teardown alone takes some 2 s.
constexpr auto kExitWait = 6s;

// How long each step of a start may take: the X server, its window manager,
// the demo's window. A first start on a new, busy machine of two cores builds
// caches; a step that fails for good ends its wait as soon as its process
// ends.
constexpr auto kStartWait = 30s;

inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// The environment with some variables set (non-empty value) or removed (empty).
inline std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!changes.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (!value.empty()) env.push_back(name + "=" + value);
  }
  return env;
}

// Starts a program in the background, its output going to `logPath`.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& logPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit code once the process ends within `timeout`; -1 if it is still running.
inline int WaitExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 && errno != EINTR) return -2;  // not (or no longer) our child
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(10ms);
  }
}

struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* At(int x, int y) const { return &rgb[std::size_t((y * width + x) * 3)]; }
  bool Is(int x, int y, int r, int g, int b) const {
    const std::uint8_t* p = At(x, y);
    return p[0] == r && p[1] == g && p[2] == b;
  }
};

// An XWD dump of a TrueColor window, 32 bits a pixel (Xvfb at depth 24).
inline bool ParseXwd(const std::string& data, Screenshot& shot) {
  const auto field = [&](std::size_t i) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(data.data()) + i * 4;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
  };
  if (data.size() < 100) return false;
  const std::uint32_t headerSize = field(0), width = field(4), height = field(5);
  const std::uint32_t lsbFirst = field(7) == 0, bitsPerPixel = field(11), bytesPerLine = field(12);
  const std::uint32_t masks[3] = {field(14), field(15), field(16)};
  const std::size_t start = headerSize + std::size_t(field(19)) * 12;  // after the colour entries
  if (field(1) != 7 || field(2) != 2 || bitsPerPixel != 32 || data.size() < start + bytesPerLine * height) {
    return false;
  }
  shot.width = int(width);
  shot.height = int(height);
  shot.rgb.resize(std::size_t(width * height * 3));
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto* b = reinterpret_cast<const std::uint8_t*>(data.data()) + start + y * bytesPerLine + x * 4;
      const std::uint32_t pixel = lsbFirst ? b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24
                                           : std::uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
      for (int c = 0; c < 3; ++c) {
        shot.rgb[std::size_t((y * width + x) * 3 + c)] = std::uint8_t((pixel & masks[c]) >> __builtin_ctz(masks[c]));
      }
    }
  }
  return true;
}

// Asks the window to close as a window manager's close button does.
inline bool AskWindowToClose(const std::string& display, unsigned long window) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", 0);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", 0));
  event.xclient.data.l[1] = CurrentTime;
  const int sent = XSendEvent(x, window, 0, NoEventMask, &event);
  XCloseDisplay(x);
  return sent != 0;
}

// True once a window manager has announced itself on the display's root window.
inline bool WindowManagerRunning(const std::string& display) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", 0);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, 0, XA_WINDOW, &type, &format, &count,
                                        &after, &data) == Success &&
                     count == 1;
  if (data) XFree(data);
  XCloseDisplay(x);
  return found;
}

// A virtual X server of 1280x1024, with a window manager if asked, for the
// tests of one suite; `serverOptions` go to the server. `display` stays empty
// when either does not start, and `failure` then says why.
struct VirtualDisplay {
  pid_t xvfb = -1, manager = -1;
  std::string display, dir, failure;

  void Start(const std::string& windowManager, const std::vector<std::string>& serverOptions = {}) {
    const std::string xvfbPath = FindProgram("Xvfb");
    if (xvfbPath.empty() || FindProgram("xdotool").empty() || FindProgram("xwd").empty()) return;
    char pattern[] = "/tmp/torus_window_XXXXXX";
    dir = mkdtemp(pattern);
    const std::string number = StartServer(xvfbPath, serverOptions);
    if (number.empty()) return Fail("Xvfb gave no display number", "xvfb.log");
    if (!windowManager.empty()) {
      const std::string wm = FindProgram(windowManager);
      if (wm.empty()) return;
      manager = Spawn({wm}, Environment({{"DISPLAY", ":" + number}}), dir + "/wm.log");
      // The manager first announces itself on the root window; from then on
      // the server hands it each window to map, which it does once it runs.
      const auto deadline = Clock::now() + kStartWait;
      while (!WindowManagerRunning(":" + number)) {
        if (Clock::now() >= deadline || ManagerEnded()) return Fail(windowManager + " did not announce itself", "wm.log");
        std::this_thread::sleep_for(20ms);
      }
      if (!ManagerMaps(":" + number)) return Fail(windowManager + " mapped no window", "wm.log");
    }
    display = ":" + number;
  }

  // Xvfb picks a free display number itself and writes it to a pipe once it
  // takes connections; the pipe ends early if the server does.
  std::string StartServer(const std::string& path, const std::vector<std::string>& options) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    std::vector<std::string> argv{path, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                  "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), options.begin(), options.end());
    xvfb = Spawn(argv, Environment({}), dir + "/xvfb.log");  // the pipe is inherited as it is
    close(fds[1]);
    std::string number;
    bool whole = false;
    const auto deadline = Clock::now() + kStartWait;
    while (!whole && Clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1) break;  // the server ended
      whole = c == '\n';
      if (!whole) number += c;
    }
    close(fds[0]);
    return whole ? number : "";
  }

  // True once the manager has ended (and is reaped).
  bool ManagerEnded() {
    if (manager > 0 && waitpid(manager, nullptr, WNOHANG) == manager) manager = -1;
    return manager <= 0;
  }

  // True once the manager maps a window of ours, as it must map the demo's.
  // A request that reaches it while it still starts can go unanswered for
  // good (Openbox, on a first start that builds its font cache), so the
  // window asks again until it is mapped.
  bool ManagerMaps(const std::string& on) {
    ::Display* x = XOpenDisplay(on.c_str());
    if (!x) return false;
    const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 64, 64, 0, 0, 0);
    XSelectInput(x, window, StructureNotifyMask);
    const auto deadline = Clock::now() + kStartWait;
    bool mapped = false;
    while (!mapped && Clock::now() < deadline && !ManagerEnded()) {
      XMapWindow(x, window);
      XFlush(x);
      const auto again = Clock::now() + 200ms;
      XEvent event;
      while (!(mapped = XCheckTypedWindowEvent(x, window, MapNotify, &event)) && Clock::now() < again) {
        std::this_thread::sleep_for(5ms);
      }
    }
    XDestroyWindow(x, window);
    XCloseDisplay(x);
    return mapped;
  }

  void Fail(const std::string& what, const std::string& log) {
    std::ifstream in(dir + "/" + log);
    failure = what + "; " + log + ":\n" + std::string(std::istreambuf_iterator<char>(in), {});
  }

  void Stop() {
    for (pid_t* pid : {&manager, &xvfb}) {
      if (*pid > 0) {
        kill(*pid, SIGTERM);
        WaitExit(*pid, 5s);
        *pid = -1;
      }
    }
    if (!dir.empty()) fs::remove_all(dir);
    dir.clear();
    display.clear();
    failure.clear();
  }
};
