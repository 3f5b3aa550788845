#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "host/colour.h"
#include "host/keystrokes.h"
#include "host/sharp_scaler.h"
#if TORUS_X11_IMAGE
#include "host/x11_image.h"
#endif
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

// True when the user's SDL_VIDEODRIVER, a comma-separated list, names `driver`.
bool DriverRequested(const char* requested, std::string_view driver) {
  std::string_view list = requested ? requested : "";
  while (!list.empty()) {
    const auto comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    if (item.size() == driver.size() &&
        SDL_strncasecmp(item.data(), driver.data(), driver.size()) == 0) {
      return true;
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// Why SDL fell back to a driver without a display: the display the
// environment names could not be reached, or none is named at all.
std::string UnreachableDisplay(std::string_view fallback) {
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* named = SDL_getenv(variable);
    if (named && *named) return "the display " + std::string(named) + " (named by " + variable + ") cannot be reached";
  }
  return "no display found: DISPLAY and WAYLAND_DISPLAY are not set (SDL chose its \"" + std::string(fallback) +
         "\" video driver)";
}

// Without XDG_RUNTIME_DIR (and no WAYLAND_DISPLAY path) the Wayland client
// cannot connect and says so on stderr; SDL then tries every other driver.
void SkipUnreachableWayland(const char* requested) {
  if (requested && *requested) return;
  const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if ((runtime && *runtime) || (wayland && wayland[0] == '/')) return;
  std::string list;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string_view name = SDL_GetVideoDriver(i);
    if (name == "wayland") continue;
    if (!list.empty()) list += ',';
    list += name;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, list.c_str());
}

// OpenGL drawn by one of Mesa's software rasterizers (a machine without a
// graphics driver) costs many times the CPU of drawing into the window
// surface; unless SDL_RENDER_DRIVER asks for it, the window draws itself then.
// Called while the renderer's context is current.
bool UnaskedSoftwareOpenGl(const SDL_RendererInfo& info) {
  const std::string_view name = info.name;
  if (name.rfind("opengl", 0) != 0 || SDL_GetHint(SDL_HINT_RENDER_DRIVER)) return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1f01;
  const auto* renderer = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  if (!renderer) return false;
  const std::string_view r = renderer;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (r.find(software) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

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

  ~State() {
#if TORUS_X11_IMAGE
    image.reset();
#endif
    if (picture) SDL_FreeSurface(picture);
    if (sharp) SDL_DestroyTexture(sharp);
    if (frame) SDL_DestroyTexture(frame);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  int AspectW() const { return options.squarePixels ? 8 : 4; }
  int AspectH() const { return options.squarePixels ? 5 : 3; }

  void UpdatePalette(const std::uint8_t* dac) {
    if (paletteValid && std::memcmp(dac6, dac, sizeof dac6) == 0) return;
    std::memcpy(dac6, dac, sizeof dac6);
    Dac6ToPixels(dac, palette);
    paletteValid = true;
  }

  void Show(const std::uint8_t* pixels) {
    if (renderer) {
      ShowOnGpu(pixels);
      return;
    }
#if TORUS_X11_IMAGE
    if (image) {
      if (ShowOnX(pixels)) return;
      image.reset();  // the server shares no more memory: SDL's surface from now on
      redraw = true;
    }
#endif
    ShowOnSurface(pixels);
  }

  // The areas of the frame to draw into a picture `through` something at
  // `w` x `h`: all of it when the window shows something else (`whole`).
  // False when there is nothing to draw.
  bool AreasToDraw(const std::uint8_t* pixels, const void* through, int w, int h, bool& whole) {
    whole = redraw || through != shownThrough || w != shownW || h != shownH ||
            std::memcmp(palette, shownPalette, sizeof palette) != 0;
    if (whole) {
      areas.assign(1, {0, 0, kScreenWidth, kScreenHeight});
      return true;
    }
    ChangedAreas(shown, pixels, areas);
    return !areas.empty();  // else the same frame again
  }

  // The window shows the frame now, drawn by AreasToDraw's areas.
  void Drawn(const std::uint8_t* pixels, const void* through, int w, int h, bool whole) {
    // Outside the areas the frame shown is this one already.
    CopyAreas(shown, pixels, areas);
    if (whole) std::memcpy(shownPalette, palette, sizeof palette);
    shownThrough = through;
    shownW = w;
    shownH = h;
    redraw = false;
  }

  // The black bars of a `w` x `h` window around the picture `r`; some may be
  // empty.
  static std::array<SDL_Rect, 4> Bars(int w, int h, const Rect& r) {
    return {{{0, 0, w, r.y}, {0, r.y + r.h, w, h - r.y - r.h}, {0, r.y, r.x, r.h}, {r.x + r.w, r.y, w - r.x - r.w, r.h}}};
  }

  // The picture goes straight into the window surface when that holds
  // 0xffRRGGBB pixels as they are. Only the part that the frame's changes
  // reach is drawn and sent to the display (the torus moves, the text stays).
  void ShowOnSurface(const std::uint8_t* pixels) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    bool whole = false;
    if (!AreasToDraw(pixels, surface, surface->w, surface->h, whole)) return;
    const Rect r = Letterbox(surface->w, surface->h, AspectW(), AspectH());
    scaler.Resize(r.w, r.h);
    // The parts of the picture drawn, in window coordinates: each is sent to
    // the display on its own, so that the torus's ring goes without its hole
    // and corners.
    updates.clear();
    const auto drawn = [&] {
      for (const Rect& part : parts) updates.push_back({r.x + part.x, r.y + part.y, part.w, part.h});
    };
    const Uint32 format = surface->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
      if (SDL_LockSurface(surface) != 0) return;
      auto* origin = static_cast<std::uint8_t*>(surface->pixels) + r.y * surface->pitch + r.x * 4;
      scaler.ScaleAreas(pixels, palette, origin, surface->pitch, areas, parts);
      drawn();
      SDL_UnlockSurface(surface);
    } else {
      if (!picture || picture->w != r.w || picture->h != r.h) {
        if (picture) SDL_FreeSurface(picture);
        picture = SDL_CreateRGBSurfaceWithFormat(0, r.w, r.h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!picture) return;
        areas.assign(1, {0, 0, kScreenWidth, kScreenHeight});
      }
      scaler.ScaleAreas(pixels, palette, picture->pixels, picture->pitch, areas, parts);
      drawn();
      for (const SDL_Rect& update : updates) {
        SDL_Rect source{update.x - r.x, update.y - r.y, update.w, update.h};
        SDL_Rect dest = update;
        SDL_BlitSurface(picture, &source, surface, &dest);
      }
    }
    Drawn(pixels, surface, surface->w, surface->h, whole);
    if (whole) {
      for (const SDL_Rect& bar : Bars(surface->w, surface->h, r)) {
        if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, SDL_MapRGB(surface->format, 0, 0, 0));
      }
      SDL_UpdateWindowSurface(window);
    } else if (!updates.empty()) {
      SDL_UpdateWindowSurfaceRects(window, updates.data(), int(updates.size()));
    }
  }

#if TORUS_X11_IMAGE
  // The same through the X image: the parts drawn are packed into it and each
  // is sent to its place in the window. False when the image has no room.
  bool ShowOnX(const std::uint8_t* pixels) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0) return true;
    const Rect r = Letterbox(w, h, AspectW(), AspectH());
    // As large as the window, the room holds the whole picture.
    const std::size_t room = std::size_t(w) * std::size_t(h);
    std::uint32_t* out = image->Room(room);
    if (!out) return false;
    bool whole = false;
    if (!AreasToDraw(pixels, image.get(), w, h, whole)) return true;
    scaler.Resize(r.w, r.h);
    if (!scaler.ScaleAreasPacked(pixels, palette, out, room, areas, parts)) {
      // Parts that overlap much may take more room than the picture.
      whole = true;
      areas.assign(1, {0, 0, kScreenWidth, kScreenHeight});
      scaler.ScaleAreasPacked(pixels, palette, out, room, areas, parts);
    }
    if (whole) {
      for (const SDL_Rect& bar : Bars(w, h, r)) image->Fill(bar.x, bar.y, bar.w, bar.h);
    }
    std::size_t at = 0;
    for (const Rect& part : parts) {
      image->Put(at, r.x + part.x, r.y + part.y, part.w, part.h);
      at += std::size_t(part.w) * std::size_t(part.h);
    }
    image->Send();
    Drawn(pixels, image.get(), w, h, whole);
    return true;
  }
#endif

  // The intermediate holds the frame at whole factors (nearest), at least as
  // large as the picture, so the smooth step to the window never stretches
  // one row more than another by a whole pixel.
  bool EnsureSharp(int w, int h) {
    const int fx = std::max(1, (w + kScreenWidth - 1) / kScreenWidth);
    const int fy = std::max(1, (h + kScreenHeight - 1) / kScreenHeight);
    if (sharp && sharpW == fx * kScreenWidth && sharpH == fy * kScreenHeight) return true;
    if (sharp) SDL_DestroyTexture(sharp);
    sharpW = fx * kScreenWidth;
    sharpH = fy * kScreenHeight;
    sharp = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sharpW,
                              sharpH);
    if (!sharp) return false;
    SDL_SetTextureScaleMode(sharp, SDL_ScaleModeLinear);
    return true;
  }

  SDL_Texture* UploadAndScale(const std::uint8_t* pixels, int w, int h) {
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame, nullptr, &target, &pitch) != 0) return nullptr;
    for (int y = 0; y < kScreenHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target) + y * pitch);
      const std::uint8_t* src = pixels + y * kScreenWidth;
      for (int x = 0; x < kScreenWidth; ++x) row[x] = palette[src[x]];
    }
    SDL_UnlockTexture(frame);
    if (w % kScreenWidth == 0 && h % kScreenHeight == 0) return frame;  // nearest is even already
    if (!EnsureSharp(w, h) || SDL_SetRenderTarget(renderer, sharp) != 0) return frame;
    SDL_RenderCopy(renderer, frame, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    return sharp;
  }

  void ShowOnGpu(const std::uint8_t* pixels) {
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    const Rect r = Letterbox(outW, outH, AspectW(), AspectH());
    SDL_Texture* source = UploadAndScale(pixels, r.w, r.h);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect dest{r.x, r.y, r.w, r.h};
    if (source) SDL_RenderCopy(renderer, source, nullptr, &dest);
    SDL_RenderPresent(renderer);
  }

  void ShowBlack() {
    if (renderer) {
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
      SDL_RenderPresent(renderer);
      return;
    }
    redraw = true;
#if TORUS_X11_IMAGE
    if (image) {
      int w = 0, h = 0;
      SDL_GetWindowSize(window, &w, &h);
      image->Fill(0, 0, w, h);
      image->Send();
      return;
    }
#endif
    if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      SDL_UpdateWindowSurface(window);
    }
  }

  void ToggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  void WindowSize(int& w, int& h) const {
    const int baseW = kScreenWidth;
    const int baseH = options.squarePixels ? kScreenHeight : kScreenHeight * 6 / 5;
    int scale = options.scale;
    if (scale <= 0) {
      // Fit comfortably: at most three quarters of the usable desktop.
      SDL_Rect usable{0, 0, 1024, 768};
      SDL_GetDisplayUsableBounds(0, &usable);
      scale = std::max(1, std::min(usable.w * 3 / 4 / baseW, usable.h * 3 / 4 / baseH));
    }
    w = scale * baseW;
    h = scale * baseH;
  }

  bool MakeRenderer(std::string& reason) {
    // The window surface goes to the X server directly rather than through
    // an OpenGL texture of its own.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // No SDL_RENDERER_PRESENTVSYNC: the frame host holds the pace.
    renderer = SDL_CreateRenderer(window, -1, 0);
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0) {
      reason = SDL_GetError();
      return false;
    }
    if ((info.flags & SDL_RENDERER_SOFTWARE) || UnaskedSoftwareOpenGl(info)) {
      // SDL's software renderer would scale into a copy of its own first.
      SDL_DestroyRenderer(renderer);
      renderer = nullptr;
#if TORUS_X11_IMAGE
      image = X11Image::Create(window);
      if (image) return true;
#endif
      if (!SDL_GetWindowSurface(window)) {
        reason = SDL_GetError();
        return false;
      }
      return true;
    }
    frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              kScreenWidth, kScreenHeight);
    if (!frame) {
      reason = SDL_GetError();
      return false;
    }
    SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
    return true;
  }
};

std::unique_ptr<WindowView> WindowView::Create(const WindowOptions& options,
                                                     std::string& reason) {
  const char* requested = SDL_getenv("SDL_VIDEODRIVER");
  SkipUnreachableWayland(requested);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    reason = SDL_GetError();
    SDL_Quit();
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->options = options;
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view name = driver ? driver : "";
  if ((name == "offscreen" || name == "dummy") && !DriverRequested(requested, name)) {
    reason = UnreachableDisplay(name);
    return nullptr;
  }
  int w = 0, h = 0;
  state->WindowSize(w, h);
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  state->window =
      SDL_CreateWindow("torusdemo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!state->window) {
    reason = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(state->window, kScreenWidth,
                           options.squarePixels ? kScreenHeight : kScreenHeight * 6 / 5);
  if (!state->MakeRenderer(reason)) return nullptr;
  SDL_StopTextInput();  // key presses are all it reads; no input method needed
  return std::unique_ptr<WindowView>(new WindowView(std::move(state)));
}

WindowView::WindowView(std::unique_ptr<State> state) : state_(std::move(state)) {}
WindowView::~WindowView() = default;

void WindowView::Open() {
  SDL_ShowWindow(state_->window);
  SDL_RaiseWindow(state_->window);
  // Mode 13h starts with cleared graphics memory: black until the first frame.
  state_->ShowBlack();
}

void WindowView::Close() { SDL_HideWindow(state_->window); }

void WindowView::Show(const std::uint8_t* pixels, const std::uint8_t* dac6) {
  state_->UpdatePalette(dac6);
  state_->Show(pixels);
}

void WindowView::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) {
      KeyboardPush(0x01, 0x1b);  // closing the window ends the demo as Esc would
    } else if (event.type == SDL_WINDOWEVENT) {
      state_->redraw = true;  // exposed, resized or shown again: the next frame draws all of it
    } else if (event.type == SDL_KEYDOWN) {
      const SDL_Keysym& key = event.key.keysym;
      const bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
      if (enter && (key.mod & KMOD_ALT)) {  // Alt+Enter belongs to the window
        if (!event.key.repeat) state_->ToggleFullscreen();
        continue;
      }
      PcKeystroke stroke;
      if (PcKeystrokeFor(key.scancode, key.mod, stroke)) {
        KeyboardPush(stroke.scanCode, stroke.character);
      }
    }
  }
}
