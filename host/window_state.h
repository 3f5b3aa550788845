// What the window holds between frames: SDL's window and the way its picture
// is drawn, and what it shows now. Shared by the window's files: its making
// (window.cpp), its picture (window_picture.cpp) and its events
// (window_events.cpp).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/sharp_scaler.h"
#include "host/window.h"
#if TORUS_X11_IMAGE
#include "host/x11_image.h"
#endif
#include "platform/video.h"

struct WindowView::State {
  WindowOptions options;
  SDL_Window* window = nullptr;
  // With an accelerated renderer the GPU scales: the frame, then the frame at
  // whole factors, then smoothly to the window. Without one (SDL would pick
  // its software renderer) the CPU draws straight into the window surface.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame = nullptr;
  SDL_Texture* sharp = nullptr;
  int sharpW = 0, sharpH = 0;
  SharpScaler scaler;
  SDL_Surface* picture = nullptr;  // for window surfaces of another pixel format
#if TORUS_X11_IMAGE
  // On an X server the CPU's picture goes through an image of our own rather
  // than SDL's window surface.
  std::unique_ptr<X11Image> image;
#endif
  // What the window shows, so that a frame redraws only what changed: the
  // frame, at this palette, drawn through this surface (or image) at this
  // size. `redraw` when it holds something else (new, black or exposed).
  std::uint8_t shown[kScreenWidth * kScreenHeight] = {};
  std::uint32_t shownPalette[256] = {};
  const void* shownThrough = nullptr;
  // A frame's changed areas, the parts of the picture they reach, and those
  // parts in the window: kept from frame to frame with their room.
  std::vector<Rect> areas, parts;
  std::vector<SDL_Rect> updates;
  int shownW = 0, shownH = 0;
  bool redraw = true;
  std::uint8_t dac6[256 * 3] = {};
  std::uint32_t palette[256] = {};  // 0xffRRGGBB of the colour registers
  bool paletteValid = false;

  ~State();

  int AspectW() const { return options.squarePixels ? 8 : 4; }
  int AspectH() const { return options.squarePixels ? 5 : 3; }

  // The window's making (window.cpp): its size before it is shown, and the
  // way its picture is drawn.
  void WindowSize(int& w, int& h) const;
  bool MakeRenderer(std::string& reason);

  // The picture (window_picture.cpp).
  void UpdatePalette(const std::uint8_t* dac);
  void Show(const std::uint8_t* pixels);
  void ShowBlack();

  // The events (window_events.cpp).
  void ToggleFullscreen();

 private:
  bool AreasToDraw(const std::uint8_t* pixels, const void* through, int w, int h, bool& whole);
  void Drawn(const std::uint8_t* pixels, const void* through, int w, int h, bool whole);
  void ShowOnSurface(const std::uint8_t* pixels);
#if TORUS_X11_IMAGE
  bool ShowOnX(const std::uint8_t* pixels);
#endif
  bool EnsureSharp(int w, int h);
  SDL_Texture* UploadAndScale(const std::uint8_t* pixels, int w, int h);
  void ShowOnGpu(const std::uint8_t* pixels);
};
