// An animated, looping GIF of the frames shown (giflib).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class GifRecorder {
 public:
  // Frames are delayed to follow `framesPerSecond` (GIF counts hundredths of a
  // second; delays alternate where the pace does not divide 100).
  GifRecorder(std::string path, int framesPerSecond);
  ~GifRecorder();
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // Adds one 320x200 frame with its 6-bit colour registers.
  bool AddFrame(const std::uint8_t* pixels, const std::uint8_t* dac6, std::string& error);
  // Writes the file (temporary name, then rename). False with `error` on failure.
  bool Finish(std::string& error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
