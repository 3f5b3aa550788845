// The window's making: SDL's video started on a real display, the window at
// its size, and the way its picture is drawn; and its life from there.
#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <string_view>

#include "host/window_state.h"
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

WindowView::State::~State() {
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

void WindowView::State::WindowSize(int& w, int& h) const {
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

bool WindowView::State::MakeRenderer(std::string& reason) {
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
