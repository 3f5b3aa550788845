// torusdemo in a real window on a virtual X server (Xvfb), driven by xdotool
// and photographed with xwd.
#include <gtest/gtest.h>

#include "tests/window_fixture.h"
#if TORUS_VIDEO
#include "tests/video_reader.h"
#endif

namespace {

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
}  // namespace
