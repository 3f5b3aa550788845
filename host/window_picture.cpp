// The window's picture: each frame drawn by the GPU, or by the CPU into the
// window surface or the X image, only where it changed since the last.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "host/colour.h"
#include "host/sharp_scaler.h"
#include "host/window_state.h"
#include "platform/video.h"

namespace {

// The black bars of a `w` x `h` window around the picture `r`; some may be
// empty.
std::array<SDL_Rect, 4> Bars(int w, int h, const Rect& r) {
  return {{{0, 0, w, r.y}, {0, r.y + r.h, w, h - r.y - r.h}, {0, r.y, r.x, r.h}, {r.x + r.w, r.y, w - r.x - r.w, r.h}}};
}

}  // namespace

void WindowView::State::UpdatePalette(const std::uint8_t* dac) {
  if (paletteValid && std::memcmp(dac6, dac, sizeof dac6) == 0) return;
  std::memcpy(dac6, dac, sizeof dac6);
  Dac6ToPixels(dac, palette);
  paletteValid = true;
}

void WindowView::State::Show(const std::uint8_t* pixels) {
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
bool WindowView::State::AreasToDraw(const std::uint8_t* pixels, const void* through, int w, int h, bool& whole) {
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
void WindowView::State::Drawn(const std::uint8_t* pixels, const void* through, int w, int h, bool whole) {
  // Outside the areas the frame shown is this one already.
  CopyAreas(shown, pixels, areas);
  if (whole) std::memcpy(shownPalette, palette, sizeof palette);
  shownThrough = through;
  shownW = w;
  shownH = h;
  redraw = false;
}

// The picture goes straight into the window surface when that holds
// 0xffRRGGBB pixels as they are. Only the part that the frame's changes
// reach is drawn and sent to the display (the torus moves, the text stays).
void WindowView::State::ShowOnSurface(const std::uint8_t* pixels) {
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
bool WindowView::State::ShowOnX(const std::uint8_t* pixels) {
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
bool WindowView::State::EnsureSharp(int w, int h) {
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

SDL_Texture* WindowView::State::UploadAndScale(const std::uint8_t* pixels, int w, int h) {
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

void WindowView::State::ShowOnGpu(const std::uint8_t* pixels) {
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

void WindowView::State::ShowBlack() {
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
