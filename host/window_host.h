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

class WindowDisplay : public Display {
 public:
  // Starts SDL video and makes the (hidden) window, so that every failure is
  // known before the demo runs. Fails when there is no real display: SDL
  // could not start, or it fell back to its "offscreen" or "dummy" driver
  // without SDL_VIDEODRIVER asking for it. Returns nullptr with `reason` then.
  static std::unique_ptr<WindowDisplay> Create(const WindowOptions& options, std::string& reason);
  ~WindowDisplay() override;
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;

  void Open() override;
  void Close() override;
  void Show(const std::uint8_t* pixels, const std::uint8_t* dac6) override;
  void PumpEvents() override;

 private:
  struct State;
  explicit WindowDisplay(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// A keystroke as the BIOS keyboard buffer holds it.
struct PcKeystroke {
  std::uint8_t scanCode;
  std::uint8_t character;
};

// The keystroke for a key, named by its position (SDL scancode), with the
// modifier state: set-1 scan code and character (US layout). False for keys
// the keyboard buffer never sees: modifiers alone, the lock keys, Print Screen
// and Pause.
bool PcKeystrokeFor(int sdlScancode, std::uint16_t sdlKeymod, PcKeystroke& out);

// The picture at any size, drawn on the CPU (used with SDL's software
// renderer): the frame enlarged by whole factors with nearest neighbours, then
// smoothly (linear) to the size, so that no row of the frame is drawn visibly
// taller than another.
class SharpScaler {
 public:
  void Resize(int width, int height);
  int Width() const { return int(columns_.size()); }
  int Height() const { return int(rows_.size()); }
  // Writes the picture of 320x200 palette indices, `palette` holding
  // 0xffRRGGBB per index, as rows `pitch` bytes apart.
  void Scale(const std::uint8_t* pixels, const std::uint32_t* palette, void* out, int pitch);

 private:
  // An output row (or column) blends two neighbouring frame rows; `weight` of
  // 256 is all of `b`.
  struct Tap {
    std::uint16_t a, b, weight;
  };
  static std::vector<Tap> Taps(int size, int frameSize);
  void Widen(const std::uint32_t* line, std::uint32_t* out) const;

  std::vector<Tap> columns_, rows_;
  int columnFactor_ = 0;              // whole factor when every column is a plain copy, else 0
  std::vector<std::uint32_t> frame_;  // the frame in colours
  std::vector<std::uint32_t> blend_;  // a row blended from two frame rows
};
