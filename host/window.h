// The live view: an SDL2 window showing the 320x200 graphics mode at 4:3,
// with the keyboard feeding the BIOS keyboard buffer. The frame pace is held
// by FrameHost, never by vsync.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/frame_host.h"

struct WindowOptions {
  int scale = 0;              // window size in multiples of 320x240 (320x200); 0: fit the desktop
  bool fullscreen = false;
  bool squarePixels = false;  // show 320x200 as it is, without the 4:3 stretch
};

class WindowView : public LiveView {
 public:
  // Starts SDL video and makes the (hidden) window, so that every failure is
  // known before the demo runs. Fails when there is no real display: SDL
  // could not start, or it fell back to its "offscreen" or "dummy" driver
  // without SDL_VIDEODRIVER asking for it. Returns nullptr with `reason` then.
  static std::unique_ptr<WindowView> Create(const WindowOptions& options, std::string& reason);
  ~WindowView() override;
  WindowView(const WindowView&) = delete;
  WindowView& operator=(const WindowView&) = delete;

  void Open() override;
  void Close() override;
  void Show(const std::uint8_t* pixels, const std::uint8_t* dac6) override;
  void PumpEvents() override;

 private:
  struct State;
  explicit WindowView(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};
