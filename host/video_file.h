// A video of the captured frames through FFmpeg's libraries: the picture at
// 4:3 (or with square pixels) scaled sharply to the video's size between black
// bars, one video frame for each frame shown, timed at exactly the frame rate.
// The format follows the file's name (host/video_format.h). The file is
// written through OutputFile like every other output.
#pragma once

#include <memory>
#include <string>

#include "host/frame_host.h"
#include "host/video_format.h"

struct VideoOptions {
  std::string path;  // "-": standard output
  int width = kDefaultVideoWidth;
  int height = kDefaultVideoHeight;
  int framesPerSecond = 70;
  bool squarePixels = false;  // the picture at 8:5, each pixel square
};

class VideoRecorder : public FrameRecorder {
 public:
  // Finds and opens the encoder, so that a missing codec is known before
  // frame 1; the file itself is made at the first frame. Returns nullptr with
  // `reason` when the video cannot be made.
  static std::unique_ptr<VideoRecorder> Create(const VideoOptions& options, std::string& reason);
  ~VideoRecorder() override;
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  bool AddFrame(const std::uint8_t* pixels, const std::uint8_t* dac6, std::string& error) override;
  bool Finish(std::string& error) override;

 private:
  struct State;
  explicit VideoRecorder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The names this build's libraries can write, as "--video" lists them, with
// each one's codec: ".mkv (FFV1), .mp4 (H.264), ...". "none" when none.
std::string VideoFormatsAvailable();
