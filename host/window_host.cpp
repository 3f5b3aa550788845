#include "host/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "host/colour.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

// ---- Keystrokes ---------------------------------------------------------

struct KeyEntry {
  std::uint8_t scan;
  char plain, shifted;  // 0: no character
};

// Set-1 scan codes of the main block, indexed by SDL (USB HID) scancode from
// SDL_SCANCODE_A (4) to SDL_SCANCODE_SLASH (56).
constexpr KeyEntry kMainBlock[] = {
    {0x1e, 'a', 'A'}, {0x30, 'b', 'B'}, {0x2e, 'c', 'C'}, {0x20, 'd', 'D'}, {0x12, 'e', 'E'},
    {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'}, {0x17, 'i', 'I'}, {0x24, 'j', 'J'},
    {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x32, 'm', 'M'}, {0x31, 'n', 'N'}, {0x18, 'o', 'O'},
    {0x19, 'p', 'P'}, {0x10, 'q', 'Q'}, {0x13, 'r', 'R'}, {0x1f, 's', 'S'}, {0x14, 't', 'T'},
    {0x16, 'u', 'U'}, {0x2f, 'v', 'V'}, {0x11, 'w', 'W'}, {0x2d, 'x', 'X'}, {0x15, 'y', 'Y'},
    {0x2c, 'z', 'Z'}, {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'},
    {0x06, '5', '%'}, {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0a, '9', '('},
    {0x0b, '0', ')'}, {0x1c, '\r', '\r'}, {0x01, 0x1b, 0x1b}, {0x0e, '\b', '\b'},
    {0x0f, '\t', 0}, {0x39, ' ', ' '}, {0x0c, '-', '_'}, {0x0d, '=', '+'}, {0x1a, '[', '{'},
    {0x1b, ']', '}'}, {0x2b, '\\', '|'}, {0x2b, '\\', '|'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'},
};
static_assert(std::size(kMainBlock) == SDL_SCANCODE_SLASH - SDL_SCANCODE_A + 1);

// The grey navigation block, SDL_SCANCODE_INSERT (73) to SDL_SCANCODE_UP (82).
constexpr std::uint8_t kNavigation[] = {0x52, 0x47, 0x49, 0x53, 0x4f, 0x51, 0x4d, 0x4b, 0x50, 0x48};

// Keypad 1..9, 0 and the point, SDL_SCANCODE_KP_1 (89) to SDL_SCANCODE_KP_PERIOD (99).
constexpr std::uint8_t kKeypadScan[] = {0x4f, 0x50, 0x51, 0x4b, 0x4c, 0x4d, 0x47, 0x48, 0x49, 0x52, 0x53};
constexpr char kKeypadChar[] = "1234567890.";

bool IsModifierOrLock(int sc) {
  return (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI) || sc == SDL_SCANCODE_MODE ||
         sc == SDL_SCANCODE_CAPSLOCK || sc == SDL_SCANCODE_NUMLOCKCLEAR ||
         sc == SDL_SCANCODE_SCROLLLOCK;
}

// ---- Scaling ------------------------------------------------------------

struct Rect {
  int x, y, w, h;
};

// The largest area of the output with the picture's proportions, centred.
Rect Letterbox(int outW, int outH, int aspectW, int aspectH) {
  Rect r{0, 0, outW, outH};
  if (std::int64_t(outW) * aspectH > std::int64_t(outH) * aspectW) {
    r.w = int((std::int64_t(outH) * aspectW * 2 + aspectH) / (2 * aspectH));
  } else {
    r.h = int((std::int64_t(outW) * aspectH * 2 + aspectW) / (2 * aspectW));
  }
  r.w = std::max(r.w, 1);
  r.h = std::max(r.h, 1);
  r.x = (outW - r.w) / 2;
  r.y = (outH - r.h) / 2;
  return r;
}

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

bool PcKeystrokeFor(int sc, std::uint16_t mod, PcKeystroke& out) {
  if (IsModifierOrLock(sc) || sc == SDL_SCANCODE_PRINTSCREEN || sc == SDL_SCANCODE_PAUSE) {
    return false;
  }
  const bool shift = mod & KMOD_SHIFT;
  const bool ctrl = mod & KMOD_CTRL;
  const bool alt = mod & KMOD_ALT;
  out = {0, 0};
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_SLASH) {
    const KeyEntry& k = kMainBlock[sc - SDL_SCANCODE_A];
    const bool letter = sc <= SDL_SCANCODE_Z;
    const bool upper = letter ? shift != bool(mod & KMOD_CAPS) : shift;
    out.scanCode = k.scan;
    if (alt) {
      out.character = 0;  // Alt combinations carry the scan code alone
    } else if (ctrl) {
      out.character = letter ? std::uint8_t(k.plain - 'a' + 1) : 0;
    } else {
      out.character = std::uint8_t(upper ? k.shifted : k.plain);
    }
  } else if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
    out.scanCode = std::uint8_t(0x3b + (sc - SDL_SCANCODE_F1));
  } else if (sc == SDL_SCANCODE_F11 || sc == SDL_SCANCODE_F12) {
    out.scanCode = sc == SDL_SCANCODE_F11 ? 0x85 : 0x86;  // the enhanced BIOS's codes
  } else if (sc >= SDL_SCANCODE_INSERT && sc <= SDL_SCANCODE_UP) {
    out = {kNavigation[sc - SDL_SCANCODE_INSERT], 0xe0};  // grey keys: E0h marks them
  } else if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_PERIOD) {
    const int i = sc - SDL_SCANCODE_KP_1;
    const bool digits = (mod & KMOD_NUM) && !shift;
    out = {kKeypadScan[i], std::uint8_t(digits && !alt && !ctrl ? kKeypadChar[i] : 0)};
  } else if (sc == SDL_SCANCODE_KP_DIVIDE) {
    out = {0xe0, '/'};
  } else if (sc == SDL_SCANCODE_KP_MULTIPLY) {
    out = {0x37, '*'};
  } else if (sc == SDL_SCANCODE_KP_MINUS) {
    out = {0x4a, '-'};
  } else if (sc == SDL_SCANCODE_KP_PLUS) {
    out = {0x4e, '+'};
  } else if (sc == SDL_SCANCODE_KP_ENTER) {
    out = {0xe0, '\r'};
  } else if (sc == SDL_SCANCODE_NONUSBACKSLASH) {
    out = {0x56, std::uint8_t(shift ? '|' : '\\')};
  }
  // Any other key still reaches the buffer, as a keystroke without a code.
  return true;
}

std::vector<SharpScaler::Tap> SharpScaler::Taps(int size, int frameSize) {
  const int factor = std::max(1, (size + frameSize - 1) / frameSize);
  const int middle = factor * frameSize;  // the whole-factor enlargement
  std::vector<Tap> taps(std::size_t(std::max(size, 0)));
  for (int i = 0; i < size; ++i) {
    // Output pixel i's centre in the enlargement, less half a pixel, as the
    // fraction num / den; linear filtering blends the two pixels around it.
    const std::int64_t den = 2 * std::int64_t(size);
    const std::int64_t num = std::max<std::int64_t>(0, (2 * std::int64_t(i) + 1) * middle - size);
    const int i0 = int(num / den);
    const int i1 = std::min(i0 + 1, middle - 1);
    auto weight = std::uint16_t((num % den * 256 + den / 2) / den);
    Tap tap{std::uint16_t(i0 / factor), std::uint16_t(i1 / factor), weight};
    if (tap.a == tap.b) tap.weight = 0;
    if (tap.weight == 256) tap = {tap.b, tap.b, 0};
    taps[std::size_t(i)] = tap;
  }
  return taps;
}

void SharpScaler::Resize(int width, int height) {
  if (width == Width() && height == Height()) return;
  columns_ = Taps(width, kScreenWidth);
  rows_ = Taps(height, kScreenHeight);
  columnFactor_ = width % kScreenWidth == 0 ? width / kScreenWidth : 0;
  frame_.assign(kScreenWidth * kScreenHeight, 0);
  blend_.assign(kScreenWidth, 0);
}

namespace {

std::uint32_t Blend(std::uint32_t a, std::uint32_t b, unsigned weight) {
  // Red and blue, then green, each weighted in place; the weights sum to 256,
  // so no channel spills into its neighbour.
  const unsigned keep = 256 - weight;
  const std::uint32_t rb = ((a & 0xff00ffu) * keep + (b & 0xff00ffu) * weight) >> 8 & 0xff00ffu;
  const std::uint32_t g = ((a & 0xff00u) * keep + (b & 0xff00u) * weight) >> 8 & 0xff00u;
  return 0xff000000u | rb | g;
}

template <int kFactor>
void Repeat(const std::uint32_t* line, std::uint32_t* out) {
  for (int x = 0; x < kScreenWidth; ++x, out += kFactor) {
    const std::uint32_t colour = line[x];
#pragma GCC unroll 8
    for (int k = 0; k < kFactor; ++k) out[k] = colour;
  }
}

}  // namespace

// One row of 320 colours at the output width. Whole factors get loops of a
// fixed length, which the compiler unrolls: this runs for most rows of every
// frame.
void SharpScaler::Widen(const std::uint32_t* line, std::uint32_t* out) const {
  switch (columnFactor_) {
    case 1: return Repeat<1>(line, out);
    case 2: return Repeat<2>(line, out);
    case 3: return Repeat<3>(line, out);
    case 4: return Repeat<4>(line, out);
    case 5: return Repeat<5>(line, out);
    case 6: return Repeat<6>(line, out);
    default: break;
  }
  for (const Tap& t : columns_) *out++ = t.weight ? Blend(line[t.a], line[t.b], t.weight) : line[t.a];
}

void SharpScaler::Scale(const std::uint8_t* pixels, const std::uint32_t* palette, void* out,
                        int pitch) {
  for (std::size_t i = 0; i < frame_.size(); ++i) frame_[i] = palette[pixels[i]];
  auto* base = static_cast<std::uint8_t*>(out);
  const std::size_t rowBytes = columns_.size() * sizeof(std::uint32_t);
  for (std::size_t y = 0; y < rows_.size(); ++y) {
    auto* dst = reinterpret_cast<std::uint32_t*>(base + y * std::size_t(pitch));
    const Tap& t = rows_[y];
    if (y > 0) {
      const Tap& above = rows_[y - 1];
      if (above.a == t.a && above.b == t.b && above.weight == t.weight) {
        std::memcpy(dst, base + (y - 1) * std::size_t(pitch), rowBytes);  // the same row again
        continue;
      }
    }
    const std::uint32_t* a = &frame_[std::size_t(t.a) * kScreenWidth];
    if (t.weight == 0) {
      Widen(a, dst);
      continue;
    }
    const std::uint32_t* b = &frame_[std::size_t(t.b) * kScreenWidth];
    for (int x = 0; x < kScreenWidth; ++x) blend_[std::size_t(x)] = Blend(a[x], b[x], t.weight);
    Widen(blend_.data(), dst);
  }
}

struct WindowDisplay::State {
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
  std::uint8_t dac6[256 * 3] = {};
  std::uint32_t palette[256] = {};  // 0xffRRGGBB of the colour registers
  bool paletteValid = false;

  ~State() {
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
    for (int i = 0; i < 256; ++i) {
      palette[i] = 0xff000000u | std::uint32_t(Dac6To8(dac[i * 3])) << 16 |
                   std::uint32_t(Dac6To8(dac[i * 3 + 1])) << 8 | Dac6To8(dac[i * 3 + 2]);
    }
    paletteValid = true;
  }

  void Show(const std::uint8_t* pixels) {
    if (renderer) {
      ShowOnGpu(pixels);
    } else {
      ShowOnSurface(pixels);
    }
  }

  // The picture goes straight into the window surface when that holds
  // 0xffRRGGBB pixels as they are; one copy of each frame is all.
  void ShowOnSurface(const std::uint8_t* pixels) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    const Rect r = Letterbox(surface->w, surface->h, AspectW(), AspectH());
    FillBars(surface, r);
    scaler.Resize(r.w, r.h);
    const Uint32 format = surface->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
      if (SDL_LockSurface(surface) != 0) return;
      auto* origin = static_cast<std::uint8_t*>(surface->pixels) + r.y * surface->pitch + r.x * 4;
      scaler.Scale(pixels, palette, origin, surface->pitch);
      SDL_UnlockSurface(surface);
    } else {
      if (!picture || picture->w != r.w || picture->h != r.h) {
        if (picture) SDL_FreeSurface(picture);
        picture = SDL_CreateRGBSurfaceWithFormat(0, r.w, r.h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!picture) return;
      }
      scaler.Scale(pixels, palette, picture->pixels, picture->pitch);
      SDL_Rect dest{r.x, r.y, r.w, r.h};
      SDL_BlitSurface(picture, nullptr, surface, &dest);
    }
    SDL_UpdateWindowSurface(window);
  }

  static void FillBars(SDL_Surface* surface, const Rect& r) {
    const SDL_Rect bars[] = {
        {0, 0, surface->w, r.y},
        {0, r.y + r.h, surface->w, surface->h - r.y - r.h},
        {0, r.y, r.x, r.h},
        {r.x + r.w, r.y, surface->w - r.x - r.w, r.h},
    };
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, SDL_MapRGB(surface->format, 0, 0, 0));
    }
  }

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
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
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

// SDL (before 2.32) unloads libdbus at SDL_Quit without shutting it down, so
// a leak-checking build would report the library's own allocations as lost.
// Only the sanitizers' run-time library looks this hook up.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

std::unique_ptr<WindowDisplay> WindowDisplay::Create(const WindowOptions& options,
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
    reason = "no display found (SDL chose its \"" + std::string(name) + "\" video driver)";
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
  return std::unique_ptr<WindowDisplay>(new WindowDisplay(std::move(state)));
}

WindowDisplay::WindowDisplay(std::unique_ptr<State> state) : state_(std::move(state)) {}
WindowDisplay::~WindowDisplay() = default;

void WindowDisplay::Open() {
  SDL_ShowWindow(state_->window);
  SDL_RaiseWindow(state_->window);
  // Mode 13h starts with cleared graphics memory: black until the first frame.
  state_->ShowBlack();
}

void WindowDisplay::Close() { SDL_HideWindow(state_->window); }

void WindowDisplay::Show(const std::uint8_t* pixels, const std::uint8_t* dac6) {
  state_->UpdatePalette(dac6);
  state_->Show(pixels);
}

void WindowDisplay::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) {
      KeyboardPush(0x01, 0x1b);  // closing the window ends the demo as Esc would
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
