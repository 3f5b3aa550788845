// Opens the video recorder: from the video module where the build makes one,
// so that FFmpeg's libraries are loaded only when a video is asked for.
#pragma once

#include <memory>
#include <string>

#include "host/video_file.h"

// Whether this build records videos at all (not on Windows, nor without
// FFmpeg's libraries).
bool VideoBuilt();

// nullptr with `reason` when the video cannot be made.
std::unique_ptr<FrameRecorder> OpenVideoRecorder(const VideoOptions& options, std::string& reason);

// What --version says of videos: the names and codecs this build can write.
std::string VideoFormats();
