// The video's entry points under plain C names, so that the launcher can find
// them in the video module it loads.
#include "host/video_file.h"

extern "C" FrameRecorder* TorusCreateVideoRecorder(const VideoOptions* options, std::string* reason) {
  return VideoRecorder::Create(*options, *reason).release();
}

extern "C" void TorusVideoFormats(std::string* formats) { *formats = VideoFormatsAvailable(); }
