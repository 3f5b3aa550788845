// The host: whatever shows the machine to the user (a window, or frame files
// when headless). The PC services call it at the two moments the outside world
// can see: a video mode switch, and the once-per-frame keyboard poll.
#pragma once

#include <cstdint>

class Host {
 public:
  virtual ~Host() = default;
  // The video BIOS has switched to `mode` (13h graphics, 03h text).
  virtual void ModeSet(std::uint8_t mode) = 0;
  // The program asks whether a key waits. The graphics memory holds the frame
  // just shown; the host presents it, paces, and may put keys in the buffer.
  virtual void KeyPoll() = 0;
};

// Installs the host (nullptr: none, the machine runs unseen).
void SetHost(Host* host);
Host* CurrentHost();
