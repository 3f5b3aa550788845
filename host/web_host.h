// The page's host: the machine shown on a web page, in WebAssembly. The demo
// runs on the browser's one thread; at each key poll the host hands the frame
// to the page (host/web/page.js) and waits for the page's next tick, which
// Asyncify makes possible by unwinding the demo's stack and rewinding it
// afterwards. Keys typed meanwhile go into the keyboard buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/host.h"

struct WebHostConfig {
  std::uint64_t frameLimit = 0;  // 0: no limit
  int framesPerSecond = 70;      // by the page's animation clock; 0: as fast as the browser allows
  // No picture: the page shows its text screen, and the demo hands control
  // back to the page only a few dozen times a second, as fast as it can.
  bool headless = false;
  // Called at each key poll with the number of the frame just shown; false
  // ends the run after that frame.
  std::function<bool(std::uint64_t frame)> onShownFrame;
};

// Shows `line` below the text the program wrote, in place of the one shown
// there before; "" takes it away. For a progress line.
void ShowPageStatus(const std::string& line);

class WebHost : public Host {
 public:
  explicit WebHost(WebHostConfig config) : config_(std::move(config)) {}
  void ModeSet(std::uint8_t mode) override;
  void KeyPoll() override;

 private:
  void Present();

  WebHostConfig config_;
  std::uint64_t frames_ = 0;
  double yielded_ = 0;  // when a headless run last let the page run, in ms
  std::uint32_t palette_[256];  // RGBA bytes of each colour register, as the canvas takes them
};
