// The window's picture on an X server, sent through memory shared with the
// server (MIT-SHM). SDL's window surface is such an image of the whole
// window, which each update sends from the place it shows and then waits for
// the server's reply. Here the parts a frame draws are packed one after
// another (a wide window's rows lie a page apart, and writes that skip from
// row to row go at half the speed of writes that run on), each is sent to its
// place, and the memory is written again only once the server has read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct SDL_Window;

class X11Image {
 public:
  // Null unless the window is on SDL's x11 driver, on a server that shares
  // memory, with a 24-bit 0xRRGGBB visual: otherwise SDL's window
  // surface remains the way.
  static std::unique_ptr<X11Image> Create(SDL_Window* window);
  ~X11Image();
  X11Image(const X11Image&) = delete;
  X11Image& operator=(const X11Image&) = delete;

  // Room for `pixels` 0xffRRGGBB pixels, free to be written: the server has
  // read all that was sent from it. Its contents are undefined. Null when
  // the server cannot share that much; the image is of no more use then.
  std::uint32_t* Room(std::size_t pixels);
  // Sends `w` x `h` pixels of the room, row after row from the pixel `at`,
  // to the window at (`x`, `y`); at the latest with Send().
  void Put(std::size_t at, int x, int y, int w, int h);
  // Fills that rectangle of the window with black.
  void Fill(int x, int y, int w, int h);
  // Sends all that was asked, without waiting for the server.
  void Send();

 private:
  struct State;
  explicit X11Image(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};
