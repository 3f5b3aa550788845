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
#if TORUS_VIDEO
#include "tests/video_reader.h"
#endif

// Xlib last: its macros (None, Bool, Status...) must not meet other headers.
#include <X11/Xlib.h>
#include <X11/Xatom.h>

namespace {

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

// True once a window manager has announced itself on the display's root window.
bool WindowManagerRunning(const std::string& display) {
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

class WindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { screen_.Start(""); }
  static void TearDownTestSuite() { screen_.Stop(); }

  void SetUp() override {
    if (FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    if (FindProgram("xdotool").empty() || FindProgram("xwd").empty()) GTEST_SKIP() << "xdotool or xwd missing";
    const VirtualDisplay& screen = Screen();
    ASSERT_FALSE(screen.display.empty()) << "the virtual display did not start: " << screen.failure;
    display_ = screen.display;
    dir_ = screen.dir;
  }

  virtual const VirtualDisplay& Screen() const { return screen_; }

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

  std::string Log() const {
    std::ifstream in(dir_ + "/demo.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The X tools run on the virtual display.
  ProcessResult Tool(std::vector<std::string> argv) const {
    argv[0] = FindProgram(argv[0]);
    setenv("DISPLAY", display_.c_str(), 1);
    ProcessResult result = RunProcess(argv);
    unsetenv("DISPLAY");
    return result;
  }

  // The window draws on the CPU unless `renderDriver` asks for another of
  // SDL's renderers.
  void StartDemo(const std::vector<std::string>& options = {}, const std::string& renderDriver = "software") {
    std::vector<std::string> argv{TORUSDEMO_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    std::map<std::string, std::string> env{{"DISPLAY", display_}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_RENDER_DRIVER", renderDriver}};
    if (renderDriver != "software") {
      // Mesa's driver is unloaded before a leak-checking build looks, and
      // leaves allocations that no longer have a name to suppress.
      const char* lsan = std::getenv("LSAN_OPTIONS");
      env["LSAN_OPTIONS"] = (lsan && *lsan ? std::string(lsan) + ":" : "") + "detect_leaks=0";
    }
    demo_ = Spawn(argv, Environment(env), dir_ + "/demo.log");
    ASSERT_GT(demo_, 0);
  }

  // Gives the window the keyboard. Without a window manager Wine hands a
  // window the keys only once a click has activated it; the demo ignores the
  // mouse.
  void Focus(unsigned long window) const {
    ASSERT_EQ(Tool({"xdotool", "windowfocus", "--sync", std::to_string(window)}).exitCode, 0);
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", std::to_string(window), "1", "1", "click", "1"}).exitCode, 0);
  }

  // Polls until the demo's window is mapped, or the demo ends.
  unsigned long FindWindow() {
    const auto deadline = Clock::now() + kStartWait;
    while (Clock::now() < deadline) {
      const ProcessResult r = Tool({"xdotool", "search", "--onlyvisible", "--name", "^torusdemo$"});
      if (r.exitCode == 0 && !r.out.empty()) return std::stoul(r.out);
      if (WaitDemo(0ms) != -1) break;
      std::this_thread::sleep_for(20ms);
    }
    return 0;
  }

  // Where the window is on the screen, as "x,y wxh".
  std::string Geometry(unsigned long window) const {
    const ProcessResult r = Tool({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
    std::map<std::string, std::string> v;
    for (std::size_t start = 0; start < r.out.size();) {
      const std::size_t end = std::min(r.out.find('\n', start), r.out.size());
      const std::string line = r.out.substr(start, end - start);
      if (const auto eq = line.find('='); eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
      start = end + 1;
    }
    return v["X"] + "," + v["Y"] + " " + v["WIDTH"] + "x" + v["HEIGHT"];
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

  // Runs the demo (drawn by `renderDriver`) in a window of 1100x750, a size
  // of no whole factor either way (blended rows and columns, and bars), and
  // returns its picture there, between bars of 50; then closes it.
  void ShotAt1100x750(const std::string& renderDriver, Screenshot& shot) {
    StartDemo({}, renderDriver);
    const unsigned long window = FindWindow();
    ASSERT_NE(window, 0u) << Log();
    ASSERT_GT(WaitForFrame(window).width, 0) << Log();
    ASSERT_EQ(Tool({"xdotool", "windowmove", std::to_string(window), "0", "0"}).exitCode, 0);
    ASSERT_EQ(Tool({"xdotool", "windowsize", std::to_string(window), "1100", "750"}).exitCode, 0);
    shot = WaitForScreen(window, [](const Screenshot& s) {
      return s.width == 1100 && s.height == 750 && Letterboxed(s, 50, 0, 1000, 750);
    });
    ASSERT_GT(shot.width, 0) << "no 1000x750 picture between bars\n" << Log();
    ASSERT_TRUE(AskWindowToClose(display_, window));
    ASSERT_EQ(WaitDemo(kExitWait), 0) << Log();
  }

  // The largest difference of a channel between two such pictures of the
  // text, frame columns 216 on, which stands still; where it is in `x`, `y`.
  static int TextDifference(const Screenshot& a, const Screenshot& b, int& x, int& y) {
    int worst = 0;
    for (int py = 0; py < 750; ++py) {
      for (int px = 50 + 1000 * 216 / 320; px < 1050; ++px) {
        for (int c = 0; c < 3; ++c) {
          const int d = std::abs(a.At(px, py)[c] - b.At(px, py)[c]);
          if (d > worst) worst = d, x = px, y = py;
        }
      }
    }
    return worst;
  }

  static double Share(const Screenshot& s, int x0, int y0, int x1, int y1, int r, int g, int b) {
    long count = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) count += s.Is(x, y, r, g, b);
    }
    return double(count) / double(std::max(1, (x1 - x0) * (y1 - y0)));
  }

  // True when the rectangle is black, and a picture of the background at
  // (x, y, w, h) borders it on both ends of the rectangle's long side.
  static bool Letterboxed(const Screenshot& s, int x, int y, int w, int h) {
    if (s.width == 0) return false;
    const auto black = [&](int x0, int y0, int x1, int y1) { return x1 <= x0 || y1 <= y0 || Share(s, x0, y0, x1, y1, 0, 0, 0) == 1; };
    return black(0, 0, s.width, y) && black(0, y + h, s.width, s.height) && black(0, y, x, y + h) &&
           black(x + w, y, s.width, y + h) && s.Is(x, y, 0, 0, 61) && s.Is(x + w - 1, y + h - 1, 0, 0, 61) &&
           Share(s, x, y, x + w, y + h, 0, 0, 61) > 0.5;
  }

  static inline VirtualDisplay screen_;
  std::string display_, dir_;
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

  Focus(window);
  ASSERT_EQ(Tool({"xdotool", "key", "space"}).exitCode, 0);
  EXPECT_EQ(WaitDemo(kExitWait), 0) << Log();
}

TEST_F(WindowTest, ShiftOrAltEnterDoNotEndItClosingTheWindowDoes) {
  StartDemo();
  const unsigned long window = FindWindow();
  ASSERT_NE(window, 0u) << Log();
  ASSERT_GT(WaitForFrame(window).width, 0) << Log();
  Focus(window);
  // A modifier alone, and the window's own Alt+Enter, leave the keyboard
  // buffer empty: some 35 frames later it still runs.
  ASSERT_EQ(Tool({"xdotool", "key", "Shift_L"}).exitCode, 0);
  EXPECT_EQ(WaitDemo(500ms), -1) << Log();
  ASSERT_EQ(Tool({"xdotool", "key", "alt+Return"}).exitCode, 0);
  EXPECT_EQ(WaitDemo(500ms), -1) << Log();
  ASSERT_TRUE(AskWindowToClose(display_, window));
  EXPECT_EQ(WaitDemo(kExitWait), 0) << Log();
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
    EXPECT_EQ(WaitDemo(kExitWait), 128 + signal) << Log();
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

#if TORUS_VIDEO
// The video of a windowed run holds the frames the window showed: those of a
// headless run, pixel for pixel.
TEST_F(WindowTest, TheVideoRecordsWhatTheWindowShows) {
  const std::string shown = dir_ + "/shown.mkv", headless = dir_ + "/headless.mkv";
  StartDemo({"--frames", "20", "--video-size", "320x240", "--video", shown});
  EXPECT_EQ(WaitDemo(20s), 0) << Log();
  ASSERT_EQ(RunProcess({TORUSDEMO_BINARY, "--headless", "--frames", "20", "--video-size", "320x240", "--video",
                        headless}).exitCode,
            0);
  const DecodedVideo a = DecodeVideo(shown), b = DecodeVideo(headless);
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.frames.size(), 20u);
  EXPECT_TRUE(a.frames == b.frames);
  fs::remove(shown);
  fs::remove(headless);
}
#endif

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
    return s.width == 1200 && s.height == 600 && Letterboxed(s, 200, 0, 800, 600);
  };
  EXPECT_GT(WaitForScreen(window, letterboxed).width, 0) << "no 800x600 picture between bars\n" << Log();
}

// The accelerated renderer (here Mesa's software OpenGL) scales on its own
// path: in a window whose size is no whole multiple either way, its picture
// must match the CPU's. The text, on the right, stands still between frames.
TEST_F(WindowTest, TheOpenGlRendererScalesAsTheCpuDoes) {
  Screenshot shots[2];
  const char* drivers[] = {"software", "opengl"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(drivers[i]);
    ShotAt1100x750(drivers[i], shots[i]);
    if (HasFatalFailure()) return;
  }
  // Each picture's blends of the text's edges agree to the rounding of their
  // weights.
  int x = 0, y = 0;
  EXPECT_LE(TextDifference(shots[0], shots[1], x, y), 2) << "at " << x << "," << y;
}

// A server that shares no memory with its clients (one on another machine,
// say) gets the picture the CPU draws another way: the same picture.
class NoSharedMemoryTest : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    unshared_.Start("", {"-extension", "MIT-SHM"});
  }
  static void TearDownTestSuite() {
    unshared_.Stop();
    WindowTest::TearDownTestSuite();
  }
  const VirtualDisplay& Screen() const override { return unshared_; }

  static inline VirtualDisplay unshared_;
};

TEST_F(NoSharedMemoryTest, TheWindowShowsThePictureOfASharingServer) {
  Screenshot shots[2];
  const VirtualDisplay* screens[] = {&screen_, &unshared_};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "shared memory" : "no shared memory");
    ASSERT_FALSE(screens[i]->display.empty());
    display_ = screens[i]->display;
    dir_ = screens[i]->dir;
    ShotAt1100x750("software", shots[i]);
    if (HasFatalFailure()) return;
  }
  int x = 0, y = 0;
  EXPECT_EQ(TextDifference(shots[0], shots[1], x, y), 0) << "at " << x << "," << y;
}

// The display going away mid-run (its server ends) ends the run with 1, as
// any failed display does, and leaves no temporary of the recording behind.
class LostDisplayTest : public WindowTest {
 protected:
  static void SetUpTestSuite() { lost_.Start(""); }
  static void TearDownTestSuite() { lost_.Stop(); }
  const VirtualDisplay& Screen() const override { return lost_; }

  static inline VirtualDisplay lost_;
};

TEST_F(LostDisplayTest, EndsWithOneAndNoTemporaryBehind) {
  const std::string gif = dir_ + "/lost.gif";
  StartDemo({"--gif", gif});
  const unsigned long window = FindWindow();
  ASSERT_NE(window, 0u) << Log();
  ASSERT_GT(WaitForFrame(window).width, 0) << Log();
  kill(lost_.xvfb, SIGTERM);
  WaitExit(lost_.xvfb, 5s);
  lost_.xvfb = -1;
  EXPECT_EQ(WaitDemo(kExitWait), 1) << Log();
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename().string().rfind(".torusdemo-", 0), 0u) << entry.path();
  }
  EXPECT_FALSE(fs::exists(gif));
}

// The same X server with a window manager (Openbox), which is what full
// screen needs: SDL asks it through _NET_WM_STATE_FULLSCREEN.
class WindowManagerTest : public WindowTest {
 protected:
  static void SetUpTestSuite() { managed_.Start("openbox"); }
  static void TearDownTestSuite() { managed_.Stop(); }

  void SetUp() override {
    if (FindProgram("openbox").empty()) GTEST_SKIP() << "openbox is not installed";
    WindowTest::SetUp();
  }
  const VirtualDisplay& Screen() const override { return managed_; }

  static inline VirtualDisplay managed_;
};

TEST_F(WindowManagerTest, FullScreenKeepsFourToThreeAndAltEnterLeavesIt) {
  StartDemo({"--fullscreen"});
  const unsigned long window = FindWindow();
  ASSERT_NE(window, 0u) << Log();
  // The window covers the screen, 1280x1024: a 1280x960 picture between bars
  // of 32 rows.
  const auto fullScreen = [](const Screenshot& s) {
    return s.width == 1280 && s.height == 1024 && Letterboxed(s, 0, 32, 1280, 960);
  };
  EXPECT_GT(WaitForScreen(window, fullScreen).width, 0) << "no full screen picture\n" << Log();
  EXPECT_EQ(Geometry(window), "0,0 1280x1024");

  ASSERT_EQ(Tool({"xdotool", "windowfocus", "--sync", std::to_string(window)}).exitCode, 0);
  ASSERT_EQ(Tool({"xdotool", "key", "alt+Return"}).exitCode, 0);
  // Back to the window's own size, inside the screen.
  const auto windowed = [](const Screenshot& s) { return s.width == 960 && s.height == 720 && Letterboxed(s, 0, 0, 960, 720); };
  EXPECT_GT(WaitForScreen(window, windowed).width, 0) << "no 960x720 window after Alt+Enter\n" << Log();
  EXPECT_NE(Geometry(window).rfind("0,0 ", 0), 0u) << Geometry(window);

  ASSERT_EQ(Tool({"xdotool", "key", "alt+Return"}).exitCode, 0);
  EXPECT_GT(WaitForScreen(window, fullScreen).width, 0) << "Alt+Enter did not return to full screen\n" << Log();
  ASSERT_EQ(Tool({"xdotool", "key", "space"}).exitCode, 0);
  EXPECT_EQ(WaitDemo(kExitWait), 0) << Log();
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
