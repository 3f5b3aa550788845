#include "host/web_host.h"

#include <SDL.h>  // only the key names: Emscripten ships SDL's headers
#include <emscripten.h>

#include "host/colour.h"
#include "host/keystrokes.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

// Enter, the key a frame limit presses.
constexpr std::uint8_t kEnterScanCode = 0x1c;
constexpr std::uint8_t kEnterCharacter = 0x0d;
// How long a headless run computes frames before the page has its turn.
constexpr double kHeadlessSliceMs = 50;

// The page's side of the host, handed to the module as `Module.page`.
EM_JS(void, PageModeSet, (int mode), { Module.page.modeSet(mode); });

// The frame: its colours as RGBA bytes (256 x 4), the graphics memory (64000
// palette indices) and the colour registers (768 6-bit values).
EM_JS(void, PageShow, (double frame, const void* colours, const void* pixels, const void* dac), {
  Module.page.show(frame, HEAPU8.subarray(colours, colours + 1024), HEAPU8.subarray(pixels, pixels + 64000),
                   HEAPU8.subarray(dac, dac + 768));
});

EM_JS(void, PageStatus, (const char* line), { Module.page.status(UTF8ToString(line)); });

// Resolves at the page's next tick: the next animation frame due at `fps`, or
// at once after other tasks had their turn when `fps` is 0; never while the
// tab is hidden.
EM_ASYNC_JS(void, PageWaitForTick, (int fps), { await Module.page.nextTick(fps); });

// The next key pressed on the page, or -1: the USB HID usage naming its
// position (what SDL calls a scancode) in bits 0-15, and above them the
// modifier state as kPageShift and the others.
EM_JS(int, PageTakeKey, (), { return Module.page.takeKey(); });
constexpr int kPageShift = 1 << 16, kPageControl = 2 << 16, kPageAlt = 4 << 16, kPageCapsLock = 8 << 16,
              kPageNumLock = 16 << 16;

// The key as the window's translation takes it, with SDL's modifier bits.
bool KeystrokeForPageKey(int key, PcKeystroke& out) {
  std::uint16_t modifiers = 0;
  if (key & kPageShift) modifiers |= KMOD_LSHIFT;
  if (key & kPageControl) modifiers |= KMOD_LCTRL;
  if (key & kPageAlt) modifiers |= KMOD_LALT;
  if (key & kPageCapsLock) modifiers |= KMOD_CAPS;
  if (key & kPageNumLock) modifiers |= KMOD_NUM;
  return PcKeystrokeFor(key & 0xffff, modifiers, out);
}

}  // namespace

void ShowPageStatus(const std::string& line) { PageStatus(line.c_str()); }

void WebHost::ModeSet(std::uint8_t mode) {
  if (!config_.headless) PageModeSet(mode);
}

void WebHost::KeyPoll() {
  ++frames_;
  const bool go = !config_.onShownFrame || config_.onShownFrame(frames_);
  if (!config_.headless) {
    Present();
    PageWaitForTick(config_.framesPerSecond);
  } else if (emscripten_get_now() - yielded_ >= kHeadlessSliceMs) {
    PageWaitForTick(0);
    yielded_ = emscripten_get_now();
  }
  if (!go && KeyboardCount() == 0) KeyboardPush(kEnterScanCode, kEnterCharacter);
  // Keys pressed during the wait count at this poll, so the demo ends at
  // once. Modifiers and lock keys alone never reach the buffer.
  for (int key = PageTakeKey(); key >= 0; key = PageTakeKey()) {
    PcKeystroke stroke;
    if (KeystrokeForPageKey(key, stroke)) KeyboardPush(stroke.scanCode, stroke.character);
  }
  // The demo sees the key at this very poll, so frame `frameLimit` is its last.
  if (config_.frameLimit != 0 && frames_ >= config_.frameLimit && KeyboardCount() == 0) {
    KeyboardPush(kEnterScanCode, kEnterCharacter);
  }
}

// The frame for the page: the colours of the palette for the canvas (the
// page looks the pixels up in them only when it paints), and the graphics
// memory and the colour registers as they are for its frame hook.
void WebHost::Present() {
  const std::uint8_t* dac = ColourRegisters();
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t red = Dac6To8(dac[3 * i]), green = Dac6To8(dac[3 * i + 1]), blue = Dac6To8(dac[3 * i + 2]);
    palette_[i] = 0xff000000u | blue << 16 | green << 8 | red;  // bytes R, G, B, A in memory
  }
  PageShow(double(frames_), palette_, GraphicsMemory(), dac);
}
