// torusdemo on X servers of other kinds: one that shares no memory, one that
// goes away, one with a window manager for full screen; and no display at all.
#include <gtest/gtest.h>

#include "tests/window_fixture.h"

namespace {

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
