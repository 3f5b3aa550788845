// The frame host in-process, with a recording display in place of the window.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "host/frame_host.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Calls {
  int open = 0, close = 0, show = 0, pump = 0;
  const std::uint8_t* pixels = nullptr;
  const std::uint8_t* dac = nullptr;
};

class RecordingView : public LiveView {
 public:
  explicit RecordingView(Calls& calls) : calls_(calls) {}
  void Open() override { ++calls_.open; }
  void Close() override { ++calls_.close; }
  void Show(const std::uint8_t* pixels, const std::uint8_t* dac6) override {
    ++calls_.show;
    calls_.pixels = pixels;
    calls_.dac = dac6;
  }
  void PumpEvents() override { ++calls_.pump; }

 private:
  Calls& calls_;
};

class FrameHostTest : public ::testing::Test {
 protected:
  void SetUp() override { KeyboardClear(); }
  void TearDown() override { KeyboardClear(); }
};

TEST_F(FrameHostTest, ShowsEveryFrameAndEndsAtTheLimit) {
  Calls calls;
  std::vector<std::uint64_t> captured;
  FrameHostConfig config;
  config.frameLimit = 3;
  config.captureFrames = {{2, 3}};
  config.onCapturedFrame = [&](std::uint64_t frame, std::string&) {
    captured.push_back(frame);
    return true;
  };
  FrameHost host(config, std::make_unique<RecordingView>(calls));

  host.ModeSet(kModeGraphics320x200);
  EXPECT_EQ(calls.open, 1);
  for (int frame = 1; frame <= 3; ++frame) {
    host.KeyPoll();
    EXPECT_EQ(KeyboardCount(), frame == 3 ? 1 : 0) << "after frame " << frame;
  }
  host.ModeSet(kModeText80x25);
  EXPECT_EQ(calls.close, 1);
  EXPECT_EQ(calls.open, 1);
  EXPECT_EQ(calls.show, 3);
  EXPECT_EQ(calls.pump, 3);
  EXPECT_EQ(calls.pixels, GraphicsMemory());
  EXPECT_EQ(calls.dac, ColourRegisters());
  EXPECT_EQ(captured, (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(host.FramesShown(), 3u);
  std::string error;
  EXPECT_TRUE(host.Finish(error)) << error;
}

TEST_F(FrameHostTest, KeyAlreadyWaitingIsNotDoubled) {
  FrameHostConfig config;
  config.frameLimit = 1;
  FrameHost host(config, nullptr);
  KeyboardPush(0x01, 0x1b);
  host.KeyPoll();
  EXPECT_EQ(KeyboardCount(), 1);
}

TEST_F(FrameHostTest, AFailedCaptureOrAStopRequestEndsTheRunAtThatPoll) {
  // The capture fails at frame 2: the host returns to the demo with a key
  // waiting, writes nothing more, and Finish reports the failure.
  std::vector<std::uint64_t> dumped;
  FrameHostConfig failing;
  failing.onCapturedFrame = [&](std::uint64_t frame, std::string& error) {
    dumped.push_back(frame);
    error = "cannot write s" + std::to_string(frame);
    return frame != 2;
  };
  FrameHost host(failing, nullptr);
  host.KeyPoll();
  EXPECT_EQ(KeyboardCount(), 0);
  host.KeyPoll();
  EXPECT_EQ(KeyboardCount(), 1);
  host.KeyPoll();
  EXPECT_EQ(dumped, (std::vector<std::uint64_t>{1, 2}));
  std::string error;
  EXPECT_FALSE(host.Finish(error));
  EXPECT_EQ(error, "cannot write s2");

  KeyboardClear();
  volatile std::sig_atomic_t stop = 0;
  FrameHostConfig stopping;
  stopping.stopRequest = &stop;
  FrameHost stopped(stopping, nullptr);
  stopped.KeyPoll();
  EXPECT_EQ(KeyboardCount(), 0);
  stop = SIGINT;
  stopped.KeyPoll();
  EXPECT_EQ(KeyboardCount(), 1);
  EXPECT_TRUE(stopped.Finish(error)) << error;
}

TEST_F(FrameHostTest, PacesFramesAndRestartsAfterAStall) {
  FrameHostConfig config;
  config.framesPerSecond = 100;
  FrameHost host(config, nullptr);

  const auto start = Clock::now();
  for (int i = 0; i < 5; ++i) host.KeyPoll();
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(49));

  // Far behind: the next frames keep the normal spacing instead of catching
  // up in a burst. Timed over three polls from before the first, so that a
  // busy machine delaying this thread cannot shorten what is measured.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const auto resumed = Clock::now();
  for (int i = 0; i < 3; ++i) host.KeyPoll();
  EXPECT_GE(Clock::now() - resumed, std::chrono::milliseconds(19));
}

}  // namespace
