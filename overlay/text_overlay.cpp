#include "overlay/text_overlay.h"

#include "platform/video.h"
#include "scene/scene_state.h"

namespace {

constexpr std::uint8_t kForeground = 100;
constexpr std::uint8_t kBackground = 15;  // the colour every frame is cleared to

constexpr ShortString Text(const char* s) {
  ShortString r{};
  while (s[r.length]) {
    r.text[r.length] = s[r.length];
    ++r.length;
  }
  return r;
}

struct OverlayLine {
  std::int16_t x, y;
  ShortString text;
};

// Every line ends at column 307; the handles are indented one cell under "GREETS:".
constexpr OverlayLine kOverlay[] = {
    {260, 40, Text("ZORVEK")},   {252, 100, Text("GREETS:")}, {252, 120, Text(" TAMBIQ")},
    {252, 130, Text(" HOLDUX")}, {252, 140, Text(" PERIWO")}, {252, 150, Text(" GASKEM")},
    {252, 160, Text(" VOMREL")},
};

}  // namespace

void GetRomFont() { FontPtr = VideoBiosFont(0x01); }

void DrawChar(std::int16_t x, std::int16_t y, std::uint8_t code) {
  if (x < 0 || x > 312 || y < 0 || y > 192) return;  // a cell reaching outside the frame is refused
  // Opaque cells: all 64 pixels are written, glyph bits in the foreground.
  for (int r = 0; r < 8; ++r) {
    const std::uint8_t g = FontPtr[8 * code + r];
    std::uint8_t* pixel = ScreenBuffer + (y + r) * 320 + x;
    for (int k = 0; k < 8; ++k) pixel[k] = (g & BitMask[k]) ? kForeground : kBackground;
  }
}

void DrawText(std::int16_t x, std::int16_t y, const ShortString& s) {
  for (int k = 1; k <= s.length; ++k) DrawChar(std::int16_t(x + 8 * (k - 1)), y, std::uint8_t(s.text[k - 1]));
}

void DrawOverlay() {
  for (const OverlayLine& line : kOverlay) DrawText(line.x, line.y, line.text);
}
