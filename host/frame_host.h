// The host the launcher installs: counts frames at the key poll, writes the
// requested captures, feeds an optional live display, holds the frame pace and
// ends the run after a frame limit as if a key had been pressed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"

// A live view of the machine: the window.
class LiveView {
 public:
  virtual ~LiveView() = default;
  virtual void Open() = 0;   // graphics mode was set
  virtual void Close() = 0;  // text mode was set
  // Shows 320x200 palette indices with the 6-bit colour registers.
  virtual void Show(const std::uint8_t* pixels, const std::uint8_t* dac6) = 0;
  // Handles pending events; key presses go into the keyboard buffer.
  virtual void PumpEvents() = 0;
};

// Which frames to capture: inclusive ranges; empty means every frame.
struct FrameRange {
  std::uint64_t first, last;
};

struct FrameHostConfig {
  std::uint64_t frameLimit = 0;  // 0: no limit
  int framesPerSecond = 0;       // 0: as fast as the machine allows
  std::string capturePattern;    // printf pattern with one integer field, or empty
  std::vector<FrameRange> captureFrames;
  std::string gifPath;           // empty: no GIF
  int gifFramesPerSecond = 70;
  // Called after each captured frame with its number (the scene-state dump).
  std::function<bool(std::uint64_t frame, std::string& error)> onCapturedFrame;
};

// `pattern` with its one integer field (%d or %i, with flags, width or
// precision; %% stays a literal percent) replaced by `frame`.
std::string FramePath(const std::string& pattern, std::uint64_t frame);

class FrameHost : public Host {
 public:
  FrameHost(FrameHostConfig config, std::unique_ptr<LiveView> display);
  ~FrameHost() override;
  void ModeSet(std::uint8_t mode) override;
  void KeyPoll() override;
  // Writes what is pending (the GIF); false with `error` on failure.
  bool Finish(std::string& error);
  std::uint64_t FramesShown() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
