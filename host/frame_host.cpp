#include "host/frame_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/gif_file.h"
#include "platform/keyboard.h"
#include "host/png_file.h"
#include "platform/video.h"

namespace {

using Clock = std::chrono::steady_clock;

// Enter, the key a frame limit presses.
constexpr std::uint8_t kEnterScanCode = 0x1c;
constexpr std::uint8_t kEnterCharacter = 0x0d;

[[noreturn]] void Fail(const std::string& error) {
  std::fprintf(stderr, "torusdemo: %s\n", error.c_str());
  std::exit(1);
}

bool Selected(const std::vector<FrameRange>& ranges, std::uint64_t frame) {
  if (ranges.empty()) return true;
  for (const FrameRange& range : ranges) {
    if (frame >= range.first && frame <= range.last) return true;
  }
  return false;
}

}  // namespace

std::string FramePath(const std::string& pattern, std::uint64_t frame) {
  // Widen the field to long long so that any frame number fits.
  std::string format;
  format.reserve(pattern.size() + 2);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    format += pattern[i];
    if (pattern[i] != '%') continue;
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      format += pattern[++i];
      continue;
    }
    std::size_t j = i + 1;
    while (j < pattern.size() && pattern[j] != 'd' && pattern[j] != 'i') format += pattern[j++];
    format += "ll";
    i = j - 1;
  }
  const auto value = static_cast<long long>(frame);
  const int length = std::snprintf(nullptr, 0, format.c_str(), value);
  if (length < 0) return pattern;
  std::string path(std::size_t(length) + 1, '\0');
  std::snprintf(path.data(), path.size(), format.c_str(), value);
  path.resize(std::size_t(length));
  return path;
}

struct FrameHost::State {
  FrameHostConfig config;
  std::unique_ptr<LiveView> display;
  std::unique_ptr<GifRecorder> gif;
  std::uint64_t frames = 0;
  // Pacing: frame k after `epoch` is due at epoch + k / fps.
  bool pacing = false;
  Clock::time_point epoch;
  std::uint64_t pacedFrames = 0;
  bool finished = false;

  void Capture();
  void HoldPace();
};

void FrameHost::State::Capture() {
  const std::uint8_t* pixels = GraphicsMemory();
  const std::uint8_t* dac6 = ColourRegisters();
  std::string error;
  if (!config.capturePattern.empty() &&
      !WriteIndexedPng(FramePath(config.capturePattern, frames), pixels, dac6, error)) {
    Fail(error);
  }
  if (config.onCapturedFrame && !config.onCapturedFrame(frames, error)) Fail(error);
  if (gif && !gif->AddFrame(pixels, dac6, error)) Fail(error);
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
  std::this_thread::sleep_until(deadline);
}

FrameHost::FrameHost(FrameHostConfig config, std::unique_ptr<LiveView> display)
    : state_(std::make_unique<State>()) {
  state_->config = std::move(config);
  state_->display = std::move(display);
  if (!state_->config.gifPath.empty()) {
    state_->gif = std::make_unique<GifRecorder>(state_->config.gifPath, state_->config.gifFramesPerSecond);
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
  if (Selected(s.config.captureFrames, s.frames)) s.Capture();
  if (s.display) {
    s.display->Show(GraphicsMemory(), ColourRegisters());
    s.display->PumpEvents();
  }
  // The demo sees the key at this very poll, so frame `frameLimit` is its last.
  if (s.config.frameLimit != 0 && s.frames >= s.config.frameLimit && KeyboardCount() == 0) {
    KeyboardPush(kEnterScanCode, kEnterCharacter);
  }
  s.HoldPace();
}

bool FrameHost::Finish(std::string& error) {
  if (state_->finished) return true;
  state_->finished = true;
  return !state_->gif || state_->gif->Finish(error);
}

std::uint64_t FrameHost::FramesShown() const { return state_->frames; }
