// The videos --video writes, chosen by the file name: what each holds, and
// the sizes each can take. Plain data, without FFmpeg, so that the command
// line is checked before any library is loaded.
#pragma once

#include <optional>
#include <string>

enum class VideoFormat {
  kArchive,  // .mkv: lossless RGB, every pixel exact
  kShare,    // .mp4: H.264 in 4:2:0, which browsers and video sites play
  kWeb,      // .webm: VP9 in 4:2:0
  kStream,   // "-": the archive's Matroska on standard output
};

// The default size: each of the 320x200 pixels exactly 5x6, which is 4:3.
inline constexpr int kDefaultVideoWidth = 1600;
inline constexpr int kDefaultVideoHeight = 1200;
// Large enough for 8K; small enough that no codec's limit is near.
inline constexpr int kMaxVideoSide = 8192;
inline constexpr int kMinVideoSide = 16;

// The names --video takes, for messages.
inline constexpr char kVideoNames[] = ".mkv (lossless), .mp4 (H.264), .webm (VP9), or - (lossless Matroska on standard output)";

inline std::optional<VideoFormat> VideoFormatOf(const std::string& path) {
  if (path == "-") return VideoFormat::kStream;
  const auto endsWith = [&](const char* end) {
    const std::string e = end;
    if (path.size() <= e.size()) return false;
    for (std::size_t i = 0; i < e.size(); ++i) {
      char c = path[path.size() - e.size() + i];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (c != e[i]) return false;
    }
    return true;
  };
  if (endsWith(".mkv")) return VideoFormat::kArchive;
  if (endsWith(".mp4")) return VideoFormat::kShare;
  if (endsWith(".webm")) return VideoFormat::kWeb;
  return std::nullopt;
}

// Why `width` x `height` cannot be written in `format`; empty when it can.
// H.264 halves the colour's resolution both ways (4:2:0) and takes only even
// sizes then; VP9 rounds the half up, and the lossless RGB takes any size.
inline std::string VideoSizeProblem(VideoFormat format, int width, int height) {
  if (format == VideoFormat::kShare && (width % 2 != 0 || height % 2 != 0)) {
    return "an .mp4 video (H.264, colour at half the resolution) needs an even width and height";
  }
  return "";
}
