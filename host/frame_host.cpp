#include "host/frame_host.h"

#include <chrono>
#include <thread>

#include "host/frame_pattern.h"
#include "host/gif_file.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "host/png_file.h"
#include "platform/video.h"

namespace {

using Clock = std::chrono::steady_clock;

// Enter, the key a frame limit presses.
constexpr std::uint8_t kEnterScanCode = 0x1c;
constexpr std::uint8_t kEnterCharacter = 0x0d;

bool Selected(const std::vector<FrameRange>& ranges, std::uint64_t frame) {
  if (ranges.empty()) return true;
  for (const FrameRange& range : ranges) {
    if (frame >= range.first && frame <= range.last) return true;
  }
  return false;
}

}  // namespace

struct FrameHost::State {
  FrameHostConfig config;
  std::unique_ptr<LiveView> display;
  std::unique_ptr<GifRecorder> gif;
  std::unique_ptr<FrameRecorder> video;
  std::uint64_t frames = 0;
  std::uint64_t captured = 0;
  std::string failure;  // the first failed capture; nothing is written after it
  // Pacing: frame k after `epoch` is due at epoch + k / fps.
  bool pacing = false;
  Clock::time_point epoch;
  std::uint64_t pacedFrames = 0;
  bool finished = false;

  bool Capture();
  void HoldPace();
};

// Writes this frame's captures; false with `failure` set when one failed.
bool FrameHost::State::Capture() {
  const std::uint8_t* pixels = GraphicsMemory();
  const std::uint8_t* dac6 = ColourRegisters();
  ++captured;
  std::string error;
  const bool written =
      (config.capturePattern.empty() ||
       WriteIndexedPng(FramePath(config.capturePattern, frames), "--capture", pixels, dac6, error)) &&
      (!config.onCapturedFrame || config.onCapturedFrame(frames, error)) && (!gif || gif->AddFrame(pixels, dac6, error)) &&
      (!video || video->AddFrame(pixels, dac6, error));
  if (!written) failure = error.empty() ? "a capture failed" : error;
  return written;
}

void FrameHost::State::HoldPace() {
  const int fps = config.framesPerSecond;
  if (fps <= 0) return;
  const Clock::time_point now = Clock::now();
  if (!pacing) {
    pacing = true;
    epoch = now;
    pacedFrames = 0;
  }
  ++pacedFrames;
  // Computed from the epoch each time, so the rounding of 1/fps never drifts.
  const auto due = [&](std::uint64_t k) {
    const std::chrono::nanoseconds offset(k * 1'000'000'000ull / unsigned(fps));
    return epoch + std::chrono::duration_cast<Clock::duration>(offset);
  };
  const Clock::time_point deadline = due(pacedFrames);
  if (now > due(pacedFrames + 1)) {
    // More than a frame behind: start again from now rather than rush the
    // missed frames out in a burst.
    epoch = now;
    pacedFrames = 0;
    return;
  }
  // One sleep may end early where the system's timer is coarser than the
  // clock (Windows counts whole milliseconds).
  bool slept = false;
  while (Clock::now() < deadline) {
    std::this_thread::sleep_until(deadline);
    slept = true;
  }
  // The sleep has left little of the demo's memory in the caches.
  if (slept) HeapWarmUp();
}

FrameHost::FrameHost(FrameHostConfig config, std::unique_ptr<LiveView> display, std::unique_ptr<FrameRecorder> video)
    : state_(std::make_unique<State>()) {
  state_->config = std::move(config);
  state_->display = std::move(display);
  state_->video = std::move(video);
  if (!state_->config.gifPath.empty()) {
    state_->gif = std::make_unique<GifRecorder>(state_->config.gifPath, "--gif", state_->config.framesPerSecond);
  }
}

FrameHost::~FrameHost() = default;

void FrameHost::ModeSet(std::uint8_t mode) {
  if (!state_->display) return;
  if (mode == kModeGraphics320x200) {
    state_->display->Open();
  } else if (mode == kModeText80x25) {
    state_->display->Close();
  }
}

void FrameHost::KeyPoll() {
  State& s = *state_;
  ++s.frames;
  bool end = false;
  if (s.failure.empty() && Selected(s.config.captureFrames, s.frames) && !s.Capture()) {
    s.gif.reset();  // a GIF missing frames is no GIF: its temporary goes now
    s.video.reset();  // nor is such a video
    end = true;
  }
  if (s.display) {
    s.display->Show(GraphicsMemory(), ColourRegisters());
    s.display->PumpEvents();
  }
  if (s.config.onShownFrame && !s.config.onShownFrame(s.frames)) end = true;
  end = end || (s.config.frameLimit != 0 && s.frames >= s.config.frameLimit) ||
        (s.config.stopRequest && *s.config.stopRequest);
  // The demo sees the key at this very poll, so this frame is its last.
  if (end && KeyboardCount() == 0) KeyboardPush(kEnterScanCode, kEnterCharacter);
  s.HoldPace();
}

bool FrameHost::Finish(std::string& error) {
  State& s = *state_;
  if (!s.failure.empty()) {
    error = s.failure;
    return false;
  }
  if (s.finished) return true;
  s.finished = true;
  if ((s.gif && !s.gif->Finish(s.failure)) || (s.video && !s.video->Finish(s.failure))) {
    error = s.failure;
    return false;
  }
  return true;
}

std::uint64_t FrameHost::FramesShown() const { return state_->frames; }
std::uint64_t FrameHost::FramesCaptured() const { return state_->captured; }
