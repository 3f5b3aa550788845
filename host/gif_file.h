// An animated, looping GIF of the frames shown (giflib).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The pace a GIF is timed by: `pace` frames a second, or for 0 ("as fast as
// the machine allows", which a GIF cannot say) the mode's refresh rate.
int GifFramesPerSecond(int pace);

class GifRecorder {
 public:
  // Frames are delayed to follow `framesPerSecond` (GIF counts hundredths of a
  // second; delays alternate where the pace does not divide 100), as
  // GifFramesPerSecond says. `option` names the output (OutputFile::Open).
  GifRecorder(std::string path, std::string option, int framesPerSecond);
  ~GifRecorder();
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // Adds one 320x200 frame with its 6-bit colour registers.
  bool AddFrame(const std::uint8_t* pixels, const std::uint8_t* dac6, std::string& error);
  // Completes the file and puts it in place (OutputFile). False with `error` on failure.
  bool Finish(std::string& error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
