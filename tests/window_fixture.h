// The window tests' fixture: the demo started in a window on the shared virtual
// display, found there, photographed and driven.
#pragma once

#include "tests/virtual_display.h"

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
