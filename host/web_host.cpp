#include "host/web_host.h"

#include <emscripten.h>

#include "host/colour.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

// Enter, the key a frame limit presses.
constexpr std::uint8_t kEnterScanCode = 0x1c;
constexpr std::uint8_t kEnterCharacter = 0x0d;

// The page's side of the host, handed to the module as `Module.page`.
EM_JS(void, PageModeSet, (int mode), { Module.page.modeSet(mode); });

EM_JS(void, PageShow, (double frame, const void* picture, const void* pixels, const void* dac), {
  Module.page.show(frame, HEAPU8.subarray(picture, picture + 256000), HEAPU8.subarray(pixels, pixels + 64000),
                   HEAPU8.subarray(dac, dac + 768));
});

// Resolves at the page's next tick: the next animation frame due at `fps`, or
// at once after other tasks had their turn when `fps` is 0; never while the
// tab is hidden.
EM_ASYNC_JS(void, PageWaitForTick, (int fps), { await Module.page.nextTick(fps); });

// The next keystroke typed on the page as scan code << 8 | character, or -1.
EM_JS(int, PageTakeKey, (), { return Module.page.takeKey(); });

}  // namespace

WebHost::WebHost(WebHostConfig config) : config_(config), picture_(kScreenWidth * kScreenHeight) {}

void WebHost::ModeSet(std::uint8_t mode) { PageModeSet(mode); }

void WebHost::KeyPoll() {
  ++frames_;
  Present();
  PageWaitForTick(config_.framesPerSecond);
  // Keys typed during the wait count at this poll, so the demo ends at once.
  for (int key = PageTakeKey(); key >= 0; key = PageTakeKey()) {
    KeyboardPush(std::uint8_t(key >> 8), std::uint8_t(key));
  }
  // The demo sees the key at this very poll, so frame `frameLimit` is its last.
  if (config_.frameLimit != 0 && frames_ >= config_.frameLimit && KeyboardCount() == 0) {
    KeyboardPush(kEnterScanCode, kEnterCharacter);
  }
}

// The frame in colours for the canvas, with the graphics memory and the
// colour registers as they are for the page's frame hook.
void WebHost::Present() {
  const std::uint8_t* dac = ColourRegisters();
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t red = Dac6To8(dac[3 * i]), green = Dac6To8(dac[3 * i + 1]), blue = Dac6To8(dac[3 * i + 2]);
    palette_[i] = 0xff000000u | blue << 16 | green << 8 | red;  // bytes R, G, B, A in memory
  }
  const std::uint8_t* pixels = GraphicsMemory();
  for (int p = 0; p < kScreenWidth * kScreenHeight; ++p) picture_[p] = palette_[pixels[p]];
  PageShow(double(frames_), picture_.data(), pixels, dac);
}
