// torusdemo in a real window on a virtual X server (Xvfb), driven by xdotool
// and photographed with xwd; and torusdemo where there is no display at all.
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

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string FindProgram(const std::string& name) {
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
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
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
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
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
int WaitExit(pid_t pid, std::chrono::milliseconds timeout) {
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
bool ParseXwd(const std::string& data, Screenshot& shot) {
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
bool AskWindowToClose(const std::string& display, unsigned long window) {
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

class WindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty() || FindProgram("xdotool").empty() || FindProgram("xwd").empty()) return;
    char pattern[] = "/tmp/torus_window_XXXXXX";
    dir_ = mkdtemp(pattern);
    // Xvfb picks a free display number itself and writes it to the pipe.
    int fds[2];
    if (pipe(fds) != 0) return;
    xvfb_ = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", "-noreset"},
                  Environment({}), dir_ + "/xvfb.log");  // the pipe is inherited as it is
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }

  static void TearDownTestSuite() {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      WaitExit(xvfb_, 5s);
      xvfb_ = -1;
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void SetUp() override {
    if (FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    if (FindProgram("xdotool").empty() || FindProgram("xwd").empty()) GTEST_SKIP() << "xdotool or xwd missing";
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
  }

  void TearDown() override {
    if (demo_ > 0 && WaitDemo(0ms) == -1) {
      kill(demo_, SIGKILL);
      WaitDemo(5s);
    }
  }

  int WaitDemo(std::chrono::milliseconds timeout) {
    const int code = WaitExit(demo_, timeout);
    if (code != -1) demo_ = -1;
    return code;
  }

  static std::string Log() {
    std::ifstream in(dir_ + "/demo.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The X tools run on the virtual display.
  static ProcessResult Tool(std::vector<std::string> argv) {
    argv[0] = FindProgram(argv[0]);
    setenv("DISPLAY", display_.c_str(), 1);
    ProcessResult result = RunProcess(argv);
    unsetenv("DISPLAY");
    return result;
  }

  void StartDemo(const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {TORUSDEMO_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    demo_ = Spawn(argv,
                  Environment({{"DISPLAY", display_}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_RENDER_DRIVER", "software"}}),
                  dir_ + "/demo.log");
    ASSERT_GT(demo_, 0);
  }

  // Polls until the demo's window is mapped.
  unsigned long FindWindow() {
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      const ProcessResult r = Tool({"xdotool", "search", "--onlyvisible", "--name", "^torusdemo$"});
      if (r.exitCode == 0 && !r.out.empty()) return std::stoul(r.out);
      if (WaitDemo(0ms) != -1) break;
      std::this_thread::sleep_for(20ms);
    }
    return 0;
  }

  // Polls screenshots until one passes `ready`; by default, until a frame is
  // shown (the background is much of it). An empty screenshot on time-out.
  template <typename Ready>
  Screenshot WaitForScreen(unsigned long window, Ready ready) {
    Screenshot shot;
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      const ProcessResult r = Tool({"xwd", "-id", std::to_string(window), "-silent"});
      if (r.exitCode == 0 && ParseXwd(r.out, shot) && ready(shot)) return shot;
      std::this_thread::sleep_for(20ms);
    }
    return {};
  }
  Screenshot WaitForFrame(unsigned long window) {
    return WaitForScreen(window, [](const Screenshot& s) { return Share(s, 0, 0, s.width, s.height, 0, 0, 61) > 0.5; });
  }

  static double Share(const Screenshot& s, int x0, int y0, int x1, int y1, int r, int g, int b) {
    long count = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) count += s.Is(x, y, r, g, b);
    }
    return double(count) / double(std::max(1, (x1 - x0) * (y1 - y0)));
  }

  static inline pid_t xvfb_ = -1;
  static inline std::string display_, dir_;
  pid_t demo_ = -1;
};

TEST_F(WindowTest, ShowsTheFrameAtFourToThreeAndEndsOnAKey) {
  StartDemo();
  const unsigned long window = FindWindow();
  ASSERT_NE(window, 0u) << Log();
  const Screenshot shot = WaitForFrame(window);
  ASSERT_GT(shot.width, 0) << "no frame shown\n" << Log();
  const int w = shot.width, h = shot.height;
  // 960x720 fits a 1280x1024 desktop comfortably; the picture fills it at 4:3.
  EXPECT_EQ(w * 3, h * 4) << w << "x" << h;
  EXPECT_TRUE(shot.Is(0, 0, 0, 0, 61) && shot.Is(w - 1, h - 1, 0, 0, 61)) << "no bars";
  // Entry 15, (0,0,15) in 6 bits, is the background.
  EXPECT_GT(Share(shot, 0, 0, w, h, 0, 0, 61), 0.6);
  // Entry 100, (36,8,0), writes the signature in the upper right.
  EXPECT_GT(Share(shot, w * 3 / 4, h / 6, w, h / 4, 146, 32, 0), 0.05);
  // The torus's ramps fill much of the left half: neither background nor text.
  const double left = 1 - Share(shot, 0, 0, w / 2, h, 0, 0, 61) - Share(shot, 0, 0, w / 2, h, 146, 32, 0);
  EXPECT_GT(left, 0.2);

  ASSERT_EQ(Tool({"xdotool", "windowfocus", "--sync", std::to_string(window)}).exitCode, 0);
  ASSERT_EQ(Tool({"xdotool", "key", "space"}).exitCode, 0);
  EXPECT_EQ(WaitDemo(2s), 0) << Log();
}

TEST_F(WindowTest, ShiftOrAltEnterDoNotEndItClosingTheWindowDoes) {
  StartDemo();
  const unsigned long window = FindWindow();
  ASSERT_NE(window, 0u) << Log();
  ASSERT_GT(WaitForFrame(window).width, 0) << Log();
  ASSERT_EQ(Tool({"xdotool", "windowfocus", "--sync", std::to_string(window)}).exitCode, 0);
  // A modifier alone, and the window's own Alt+Enter, leave the keyboard
  // buffer empty: some 35 frames later it still runs.
  ASSERT_EQ(Tool({"xdotool", "key", "Shift_L"}).exitCode, 0);
  EXPECT_EQ(WaitDemo(500ms), -1) << Log();
  ASSERT_EQ(Tool({"xdotool", "key", "alt+Return"}).exitCode, 0);
  EXPECT_EQ(WaitDemo(500ms), -1) << Log();
  ASSERT_TRUE(AskWindowToClose(display_, window));
  EXPECT_EQ(WaitDemo(2s), 0) << Log();
}

TEST_F(WindowTest, AStopSignalEndsTheRunAsAKeyWithTheGifComplete) {
  for (const int signal : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string gif = dir_ + "/stopped.gif";
    StartDemo({"--gif", gif});
    const unsigned long window = FindWindow();
    ASSERT_NE(window, 0u) << Log();
    ASSERT_GT(WaitForFrame(window).width, 0) << Log();
    kill(demo_, signal);
    EXPECT_EQ(WaitDemo(2s), 128 + signal) << Log();
    std::ifstream in(gif, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(bytes.size(), 6u);
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    EXPECT_EQ(bytes.back(), ';');  // the trailer: the file is whole
    for (const auto& entry : fs::directory_iterator(dir_)) {
      EXPECT_NE(entry.path().filename().string().rfind(".torusdemo-", 0), 0u) << entry.path();
    }
    fs::remove(gif);
  }
}

TEST_F(WindowTest, AResizedWindowKeepsFourToThreeBetweenBlackBars) {
  StartDemo();
  const unsigned long window = FindWindow();
  ASSERT_NE(window, 0u) << Log();
  ASSERT_GT(WaitForFrame(window).width, 0) << Log();
  // No window manager runs here, so the size is set directly; the window
  // moves first so that all of it stays on the screen for xwd.
  ASSERT_EQ(Tool({"xdotool", "windowmove", std::to_string(window), "0", "0"}).exitCode, 0);
  ASSERT_EQ(Tool({"xdotool", "windowsize", std::to_string(window), "1200", "600"}).exitCode, 0);
  // The picture is 800x600 in the middle: bars of 200 on either side. Until a
  // frame is drawn at the new size the window may show anything.
  const auto letterboxed = [](const Screenshot& s) {
    if (s.width != 1200 || s.height != 600) return false;
    for (const int y : {0, 300, 599}) {
      for (const int x : {0, 199, 1000, 1199}) {
        if (!s.Is(x, y, 0, 0, 0)) return false;
      }
    }
    return s.Is(200, 0, 0, 0, 61) && s.Is(999, 599, 0, 0, 61) && Share(s, 200, 0, 1000, 600, 0, 0, 61) > 0.5;
  };
  EXPECT_GT(WaitForScreen(window, letterboxed).width, 0) << "no 800x600 picture between bars\n" << Log();
}

TEST(NoDisplay, OneLineExitOneAndNoFiles) {
  char pattern[] = "/tmp/torus_nodisplay_XXXXXX";
  const std::string dir = mkdtemp(pattern);
  // Without XDG_RUNTIME_DIR no Wayland compositor can be reached either.
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"};
  std::map<std::string, std::string> saved;
  for (const char* name : names) {
    if (const char* value = std::getenv(name)) saved[name] = value;
    unsetenv(name);
  }
  const ProcessResult r =
      RunProcess({TORUSDEMO_BINARY, "--capture", dir + "/f%d.png", "--gif", dir + "/a.gif", "--frames", "3"});
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);

  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  const std::string head = "torusdemo: cannot open a window: ";
  const std::string tail = "; use --headless to render without a display\n";
  EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
  EXPECT_TRUE(r.err.size() > head.size() + tail.size() &&
              r.err.compare(r.err.size() - tail.size(), tail.size(), tail) == 0)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

}  // namespace
