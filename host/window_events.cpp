// The window's events: keys for the keyboard buffer, Alt+Enter for full
// screen, closing the window as Esc, and what makes the next frame draw all.
#include <SDL.h>

#include "host/keystrokes.h"
#include "host/window_state.h"
#include "platform/keyboard.h"

void WindowView::State::ToggleFullscreen() {
  const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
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
