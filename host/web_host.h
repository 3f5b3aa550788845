// The page's host: the machine shown on a web page, in WebAssembly. The demo
// runs on the browser's one thread; at each key poll the host hands the frame
// to the page (host/web/page.js) and waits for the page's next tick, which
// Asyncify makes possible by unwinding the demo's stack and rewinding it
// afterwards. Keys typed meanwhile go into the keyboard buffer.
#pragma once

#include <cstdint>

#include "platform/host.h"

struct WebHostConfig {
  std::uint64_t frameLimit = 0;  // 0: no limit
  int framesPerSecond = 70;      // by the page's animation clock; 0: as fast as the browser allows
};

class WebHost : public Host {
 public:
  explicit WebHost(WebHostConfig config) : config_(config) {}
  void ModeSet(std::uint8_t mode) override;
  void KeyPoll() override;

 private:
  void Present();

  WebHostConfig config_;
  std::uint64_t frames_ = 0;
  std::uint32_t palette_[256];  // RGBA bytes of each colour register, as the canvas takes them
};
