// The host the launcher installs: counts frames at the key poll, writes the
// requested captures, feeds an optional live display, holds the frame pace and
// ends the run as if a key had been pressed after a frame limit, on a request
// to stop, or when a capture could not be written.
#pragma once

#include <csignal>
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

// A recording of the captured frames made outside this library: the video.
class FrameRecorder {
 public:
  virtual ~FrameRecorder() = default;
  // Adds one 320x200 frame of palette indices with its 6-bit colour registers.
  virtual bool AddFrame(const std::uint8_t* pixels, const std::uint8_t* dac6, std::string& error) = 0;
  // Completes the recording and puts it in place. False with `error` on failure.
  virtual bool Finish(std::string& error) = 0;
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
  std::string gifPath;           // empty: no GIF; timed by GifFramesPerSecond(framesPerSecond)
  // Nonzero (set by a signal handler): end the run after the frame in progress.
  const volatile std::sig_atomic_t* stopRequest = nullptr;
  // Called after each captured frame with its number (the scene-state dump).
  std::function<bool(std::uint64_t frame, std::string& error)> onCapturedFrame;
  // Called at each key poll with the number of the frame just shown (the
  // verification, the progress line); false ends the run after that frame.
  std::function<bool(std::uint64_t frame)> onShownFrame;
};

class FrameHost : public Host {
 public:
  // `video`, when given, receives the captured frames after the GIF.
  FrameHost(FrameHostConfig config, std::unique_ptr<LiveView> display, std::unique_ptr<FrameRecorder> video = nullptr);
  ~FrameHost() override;
  void ModeSet(std::uint8_t mode) override;
  void KeyPoll() override;
  // Writes what is pending (the GIF, the video). False with `error` when that or any
  // capture failed; after a failed capture nothing more is written.
  bool Finish(std::string& error);
  std::uint64_t FramesShown() const;
  std::uint64_t FramesCaptured() const;  // frames selected for the captures, dumps, GIF and video

 private:
  struct State;
  std::unique_ptr<State> state_;
};
